#include "GeoFixture.h"

#include "config/Settings.h"

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace Testing {

namespace {

QString literal(const QString& text) {
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

QString customerRow(int code, const QString& street, const QString& number,
                    const QString& district, const QString& state, const QString& type,
                    const QString& latitude, const QString& longitude) {
    return QStringLiteral("INSERT INTO CADASTRO (CODCAD, NOME, ENDERECO, NUMERO, BAIRRO, UF, "
                          "TIPO, LATITUDE, LONGITUDE) VALUES (%1, 'Cliente %1', %2, %3, %4, %5, "
                          "%6, %7, %8);\n")
        .arg(code)
        .arg(literal(street), literal(number), literal(district), literal(state), literal(type),
             latitude.isEmpty() ? QStringLiteral("NULL") : latitude,
             longitude.isEmpty() ? QStringLiteral("NULL") : longitude);
}

RecordingRun::RecordingRun() {
    FPausas = {std::chrono::milliseconds(5), std::chrono::milliseconds(10),
               std::chrono::milliseconds(20)};
}

void RecordingRun::pClienteTratado(const TTentativaLatLong& tentativa) {
    tried.push_back(tentativa);
    if (afterEach)
        afterEach(tentativa);
}

GeoTest::GeoTest()
    : sandbox(GeoSandbox::Options{GeoKey,
                                  {QStringLiteral("Beco Perdido")},
                                  {{QStringLiteral("Rua do Equador"), {0.0, -49.5}}},
                                  0,
                                  {}}) {
    sandbox.serve(server);
    folder.writeConfig("[API]\nTEMPO_CONEXAO=2\nTEMPO_LIMITE=5\n");
    Settings::write(QStringLiteral("GEOLOCALIZACAO"), QStringLiteral("URL"),
                    QString::fromStdString(server.baseUrl()));
    Settings::write(QStringLiteral("GEOLOCALIZACAO"), QStringLiteral("CHAVE"), GeoKey);
    http = std::make_unique<TdmHTTP>();
    dmHTTP = http.get();
}

GeoTest::~GeoTest() {
    dmLatLong = nullptr;
    dm.reset();
    module.reset();
    database.reset();
    dmHTTP = nullptr;
    http.reset();
    server.stop();
}

void GeoTest::useDatabase(const QString& script) {
    dmLatLong = nullptr;
    dm.reset();
    module.reset();
    database.reset();
    database = std::make_unique<FirebirdDatabase>(script);
    module = std::make_unique<ConnectedModule>(*database);
    dm = std::make_unique<TdmLatLong>();
    dmLatLong = dm.get();
}

Database::Value GeoTest::scalar(const QString& sql, const Database::Params& params) const {
    Database::Connection connection;
    database->configure(connection);
    Database::Query query(connection, sql);
    query.open(params);
    const Database::Value value = query.eof() ? Database::Value() : query.field(0);
    query.close();
    return value;
}

QString GeoTest::coordinates(int code) const {
    Database::Connection connection;
    database->configure(connection);
    Database::Query query(connection,
                          QStringLiteral("SELECT LATITUDE, LONGITUDE FROM CADASTRO WHERE CODCAD = ?"));
    query.open({code});
    const auto text = [](const Database::Value& v) {
        return v.isNull() ? QStringLiteral("null") : v.asString();
    };
    const QString result = text(query.field(0)) + u' ' + text(query.field(1));
    query.close();
    return result;
}

QStringList GeoTest::addresses() const {
    QStringList list;
    for (const GeoSandbox::Query& query : sandbox.queries())
        list << query.address;
    return list;
}

} // namespace Testing
