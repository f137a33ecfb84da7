// The geolocation run over 1,000 customers against the sandbox geocoder, end to end (query,
// 1,000 lookups, 1,000 customers written each in a transaction of its own), against the floor
// measured in the same run: the same 1,000 requests on one kept-alive libcurl handle plus 1,000
// single-row updates on bare fbclient, each committed on its own as the run must. Both report
// the connections the geocoder saw, which must be one.
#include "GeoSandbox.h"
#include "Schema.h"
#include "config/Settings.h"
#include "database/Connection.h"
#include "database/uDmConexao.h"
#include "geolocation/Cadastro.Controller.LatLongDao.h"
#include "geolocation/Cadastro.Model.LatLong.h"
#include "httpserver/LocalServer.h"
#include "platform/ExecutablePath.h"
#include "platform/MessageService.h"
#include "web/uDmHttp.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <firebird/Interface.h>

#include <cstring>
#include <vector>

using namespace Firebird;

namespace {

// The number of rows inserted, of requests the floor sends and of updates a run must report.
constexpr int Customers = 1000;
// Stored in the settings, given to the sandbox geocoder and put in the floor's URLs, so all three
// must use this one value.
const QString Key = QStringLiteral("AIzaSyBench-Corvana_0123456789abcdefghij");

// The run's latitude box, which a user would close at once.
class NoBoxes : public Platform::MessageService {
public:
    // Installs itself for its lifetime and removes itself at the end, so it has to outlive every
    // run that may show a message.
    NoBoxes() { install(this); }
    ~NoBoxes() override { install(nullptr); }
    // Returns at once instead of waiting for a user, so no time spent on a box enters the
    // measurement.
    bool show(Platform::MessageKind, const QString&, const QString&) override {
        ++shown;
        return true;
    }
    int shown = 0;
};

// The address parts of an inserted row, kept in memory so that the floor can build its requests
// without a query.
struct Customer {
    int code;
    QString street, number, district, state;
};

struct Setup {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("bench.fdb"));
    std::vector<Customer> customers;

    Setup() {
        // The protected key is stored under a user folder of the benchmark's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
        // Must come before Settings::write below, so that the settings land in the temporary
        // folder.
        Platform::setExecutableDirectoryForTests(folder.path());
        Database::createFirebirdDatabase(path, QStringLiteral("SYSDBA"), QString(),
                                         Fixtures::schemaSql());
        Database::Connection connection;
        configure(connection);
        Database::TransactionScope transaction(connection);
        Database::Statement insert(
            connection, QStringLiteral("INSERT INTO CADASTRO (CODCAD, NOME, ENDERECO, NUMERO, "
                                       "BAIRRO, UF, TIPO) VALUES (?, ?, ?, ?, ?, ?, 'CL')"));
        for (int i = 1; i <= Customers; ++i) {
            // Customer 1 lives at "Rua São João 1", number 2, "Vila Nova 1"; customer 1000 has
            // number 101 and district 1 again. The street carries the index, so no two addresses
            // are the same and each lookup asks for a different one.
            Customer c{i, QStringLiteral("Rua São João %1").arg(i), QString::number(i % 900 + 1),
                       QStringLiteral("Vila Nova %1").arg(i % 37), QStringLiteral("SP")};
            // The coordinates are left out of the insert and start as NULL, the state
            // clearCoordinates restores later.
            insert.execute({c.code, QStringLiteral("Cliente %1").arg(i), c.street, c.number,
                            c.district, c.state});
            customers.push_back(c);
        }
        transaction.commit();
        Settings::write(QStringLiteral("GEOLOCALIZACAO"), QStringLiteral("CHAVE"), Key);
    }

    void configure(Database::Connection& connection) const {
        connection.setParam(QStringLiteral("DATABASE"), path);
        connection.setParam(QStringLiteral("USER_NAME"), QStringLiteral("SYSDBA"));
        connection.setParam(QStringLiteral("ServerCharSet"), QStringLiteral("WIN1252"));
        connection.setParam(QStringLiteral("SQLDialect"), QStringLiteral("3"));
    }

    // Puts every customer back to having no coordinates, so each iteration has the full set to do.
    // It uses a connection of its own and closes it before the timed part resumes.
    void clearCoordinates() const {
        Database::Connection connection;
        configure(connection);
        connection.execute(QStringLiteral("UPDATE CADASTRO SET LATITUDE = NULL, LONGITUDE = NULL"));
        connection.close();
    }
};

// Created on the first call; both benchmarks then share the same database and customer list.
Setup& setup() {
    static Setup instance;
    return instance;
}

// A geocoder of its own for each benchmark, so its connections are counted alone.
struct Geocoder {
    // Declared before the server, so it is destroyed after it and is still there for as long as
    // the server can pass it requests.
    GeoSandbox sandbox{GeoSandbox::Options{Key, {}, {}, 0, {}}};
    LocalHttp::Server server;
    Geocoder() {
        sandbox.serve(server);
        // Each Geocoder overwrites the same setting, so the program's client follows the one made
        // last. Create it before the modules that will send requests.
        Settings::write(QStringLiteral("GEOLOCALIZACAO"), QStringLiteral("URL"),
                        QString::fromStdString(server.baseUrl()));
    }
};

void report(benchmark::State& state, const Geocoder& geocoder) {
    state.counters["connections"] = geocoder.server.connections();
    // A rate over the measured time: three iterations give 3,000 customers divided by the seconds
    // they took, without the paused resets.
    state.counters["customers/s"] = benchmark::Counter(
        double(Customers) * double(state.iterations()), benchmark::Counter::kIsRate);
    // A second connection would mean that keep-alive failed somewhere, and the times would then
    // include extra connection set-ups.
    if (geocoder.server.connections() != 1)
        state.SkipWithError("the lookups did not share one connection");
}

void GeolocationRun_1000(benchmark::State& state) {
    Setup& s = setup();
    Geocoder geocoder;
    NoBoxes boxes;
    {
        // The program reaches its modules through global pointers, so locals stand in for them
        // here. The block ends their lives before report, while geocoder and boxes, declared
        // outside, outlive them.
        TDmConexao conexao;
        DmConexao = &conexao;
        if (!conexao.ConectaLocal(s.path)) {
            state.SkipWithError("no connection");
            return;
        }
        TdmHTTP http;
        dmHTTP = &http;
        TdmLatLong latLong;
        dmLatLong = &latLong;
        for (auto _ : state) {
            // Resetting the table is preparation, not part of the run, so the clock stands still
            // meanwhile.
            state.PauseTiming();
            s.clearCoordinates();
            state.ResumeTiming();
            // A new object for each iteration, so its summary counts this run alone.
            TCadastroLatLong run;
            run.pAtualizar();
            // Guards against a fast but incomplete run: a customer skipped or not found would make
            // the time look better than it is.
            if (run.resumo().atualizados != Customers) {
                state.SkipWithError("not every customer was written");
                break;
            }
        }
        // Cleared before the objects they point to are destroyed at the end of the block.
        dmLatLong = nullptr;
        dmHTTP = nullptr;
        DmConexao = nullptr;
    }
    report(state, geocoder);
}

// ---- the floor: bare libcurl and bare fbclient ---------------------------------------------

size_t collect(char* data, size_t size, size_t count, void* target) {
    // libcurl may deliver a body in several pieces, so each is appended. Returning anything but
    // the size received would make it abort the transfer.
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

QByteArray component(const QString& part) {
    // Spaces become plus signs, which are then spared from the encoding, and other characters go
    // out as UTF-8 escapes: "Rua São João 1" turns into "Rua+S%C3%A3o+Jo%C3%A3o+1".
    return QUrl::toPercentEncoding(QString(part).replace(u' ', u'+'), QByteArrayLiteral("+"));
}

void Floor_CurlAndFbclient_1000(benchmark::State& state) {
    Setup& s = setup();
    Geocoder geocoder;

    // The requests and the values to write, made before any timing.
    struct Work {
        std::string url;
        int code;
        qint64 latitude, longitude; // NUMERIC(18,12): INT64 of 10^-12 degrees
    };
    std::vector<Work> work;
    for (const Customer& c : s.customers) {
        // The commas between the parts stay unencoded; customer 1 asks for
        // address=Rua+S%C3%A3o+Jo%C3%A3o+1,2,Vila+Nova+1,SP.
        const QByteArray query = "geocode/json?address=" + component(c.street) + ',' +
                                 component(c.number) + ',' + component(c.district) + ',' +
                                 component(c.state) + "&key=" + Key.toUtf8();
        // Computed from the plain, unencoded address, so the floor already knows its values and
        // need not parse them from the answer.
        const auto point = GeoSandbox::coordinatesFor(c.street % u',' % c.number % u',' %
                                                      c.district % u',' % c.state);
        // The units are the scaled integer the column takes: -23.5505199 at scale 12 becomes
        // -23550519900000.
        work.push_back({geocoder.server.baseUrl() + '/' + query.toStdString(), c.code,
                        Database::Decimal::fromDouble(point.first, 12).units,
                        Database::Decimal::fromDouble(point.second, 12).units});
    }

    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    IProvider* provider = master->getDispatcher();
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1252");
    dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
    // Keeps the floor on the embedded engine, without a server process in between.
    dpb->insertString(&status, isc_dpb_config, "Providers=Engine12");
    IAttachment* attachment =
        provider->attachDatabase(&status, s.path.toUtf8().constData(),
                                 dpb->getBufferLength(&status), dpb->getBuffer(&status));
    dpb->dispose();
    static constexpr unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                            isc_tpb_rec_version, isc_tpb_wait};
    ITransaction* prepareTransaction = attachment->startTransaction(&status, sizeof tpb, tpb);
    IStatement* update = attachment->prepare(
        &status, prepareTransaction, 0,
        "UPDATE CADASTRO SET LATITUDE = ?, LONGITUDE = ? WHERE CODCAD = ?", 3,
        IStatement::PREPARE_PREFETCH_METADATA);
    prepareTransaction->commit(&status);
    IMessageMetadata* in = update->getInputMetadata(&status);
    // The zeros also mark all three parameters as not null; the loop fills in only their values.
    std::vector<unsigned char> buffer(in->getMessageLength(&status), 0);
    // Offsets follow the order of the question marks in the statement: latitude, longitude, code.
    const unsigned latAt = in->getOffset(&status, 0), lngAt = in->getOffset(&status, 1),
                   codeAt = in->getOffset(&status, 2);

    // The same request lines and headers as the program's client sends, so the geocoder does
    // the same work for both (it compresses for a client that accepts gzip).
    CURL* handle = curl_easy_init();
    std::string body;
    curl_slist* headers = curl_slist_append(
        nullptr, "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    headers = curl_slist_append(headers, "User-Agent: Mozilla/3.0 (compatible; Indy Library)");
    headers = curl_slist_append(headers, "Content-Type: application/json");
    // libcurl keeps only the pointer to this list, so it may be freed only once the transfers are
    // over.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    // Besides sending the header, this makes libcurl unpack the answer, so the search for "OK"
    // below sees plain text.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "deflate, gzip, identity");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    // An empty string turns proxies off, including any named in the environment, so requests go
    // straight to the local server.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");

    for (auto _ : state) {
        state.PauseTiming();
        s.clearCoordinates();
        state.ResumeTiming();
        for (const Work& w : work) {
            // collect only appends, so without this an earlier answer's "OK" would satisfy the
            // check for a later one.
            body.clear();
            curl_easy_setopt(handle, CURLOPT_URL, w.url.c_str());
            long code = 0;
            // A transfer that succeeds is not enough: the status must be 200 and the body must
            // contain "OK" in quotes.
            if (curl_easy_perform(handle) != CURLE_OK ||
                curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK ||
                code != 200 || body.find("\"OK\"") == std::string::npos) {
                state.SkipWithError("request failed");
                break;
            }
            std::memcpy(buffer.data() + latAt, &w.latitude, sizeof w.latitude);
            std::memcpy(buffer.data() + lngAt, &w.longitude, sizeof w.longitude);
            std::memcpy(buffer.data() + codeAt, &w.code, sizeof w.code);
            // One transaction per customer, so the floor pays for as many commits as there are
            // customers.
            ITransaction* transaction = attachment->startTransaction(&status, sizeof tpb, tpb);
            update->execute(&status, transaction, in, buffer.data(), nullptr, nullptr);
            if (update->getAffectedRecords(&status) != 1)
                state.SkipWithError("row not updated");
            transaction->commit(&status);
        }
    }
    curl_easy_cleanup(handle);
    curl_slist_free_all(headers);
    // The metadata and the statement go before the attachment they came from, and the status last,
    // since the calls before it report through it.
    in->release();
    update->free(&status);
    attachment->detach(&status);
    provider->release();
    status.dispose();
    report(state, geocoder);
}

// Wall-clock time is what counts here, since much of a lookup is waiting for the server, which
// processor time would miss.
BENCHMARK(Floor_CurlAndFbclient_1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(GeolocationRun_1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    setup(); // the database before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
