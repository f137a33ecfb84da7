/*
 * Binds one client dataset to the query for customers without a latitude and reads it again on
 * demand. Construction only sets the command text, the table to update and the required key; the
 * rows come with pReabrirCadastro, which closes and opens the dataset, checks its columns and goes
 * to the first row. A column that is absent or of the wrong type closes the dataset and throws.
 * The constructors leave dmLatLong alone, while the destructor may clear it.
 */
#include "geolocation/Cadastro.Model.LatLong.h"

#include "database/uDmConexao.h"
#include "platform/Failure.h"

TdmLatLong* dmLatLong = nullptr;

// The test on latitude makes a customer drop out of the next opening once its latitude is stored,
// so a repeated run takes up only those still null.
const QString TdmLatLong::qryCadastro =
    QStringLiteral("select  codcad , latitude , longitude , endereco,bairro,numero, uf  from "
                   "cadastro where latitude is null\n and tipo = 'CL'");

namespace {

// Evaluated as the argument of the delegating constructor, so a missing DmConexao throws before
// any member of the module is built.
Database::Connection& moduleConnection() {
    if (DmConexao == nullptr)
        throw Platform::Failure(
            QStringLiteral("O módulo de conexão deve ser criado antes do módulo de geolocalização."));
    return DmConexao->FBConnection;
}

// Each entry is looked up by name, so the check does not depend on a column's position.
struct Campo {
    const char* nome;
    Database::ValueType tipo;
};

// The persistent fields of cdsCadastro, in the order read.
constexpr Campo campos[] = {
    {"CODCAD", Database::ValueType::Integer},  {"LATITUDE", Database::ValueType::Decimal},
    {"LONGITUDE", Database::ValueType::Decimal}, {"ENDERECO", Database::ValueType::Text},
    {"BAIRRO", Database::ValueType::Text},     {"NUMERO", Database::ValueType::Text},
    {"UF", Database::ValueType::Text},
};

} // namespace

TdmLatLong::TdmLatLong(QObject* parent) : TdmLatLong(moduleConnection(), parent) {}

TdmLatLong::TdmLatLong(Database::Connection& connection, QObject* parent)
    : QObject(parent), cdsCadastro(new Database::ClientDataSet(&connection, this)),
      FConexao(&connection) {
    setObjectName(QStringLiteral("dmLatLong"));
    cdsCadastro->setObjectName(QStringLiteral("cdsCadastro"));
    cdsCadastro->setCommandText(qryCadastro);
    cdsCadastro->setUpdateTable(QStringLiteral("CADASTRO"));
    cdsCadastro->setRequired({QStringLiteral("CODCAD")});
}

TdmLatLong::~TdmLatLong() {
    // Compared first, so destroying another instance leaves the global pointing at the one in use.
    if (dmLatLong == this)
        dmLatLong = nullptr;
}

void TdmLatLong::pReabrirCadastro() {
    // Held from the close to the open: a connection that closes with its last dataset would
    // otherwise be closed and opened again at each run, the embedded database file with it.
    const Database::ConnectionUse uso(*FConexao);
    cdsCadastro->close();
    cdsCadastro->open();
    for (const Campo& campo : campos) {
        const QString nome = QLatin1String(campo.nome);
        const int indice = cdsCadastro->fieldIndex(nome);
        if (indice < 0) {
            // Closed before the throw, so rows that failed the check do not stay open for a caller
            // that catches the failure.
            cdsCadastro->close();
            throw Platform::Failure(QStringLiteral("cdsCadastro: campo '") % nome %
                                    QStringLiteral("' não encontrado."));
        }
        const Database::ValueType tipo = cdsCadastro->columns().at(indice).type;
        // An integer key may come as a decimal without fraction from some drivers.
        const bool inteiroComoDecimal = campo.tipo == Database::ValueType::Integer &&
                                        tipo == Database::ValueType::Decimal &&
                                        cdsCadastro->columns().at(indice).scale == 0;
        // The exception works one way: CODCAD as a decimal of scale 0 passes and with scale 2
        // fails, and an integer LATITUDE fails too.
        if (tipo != campo.tipo && !inteiroComoDecimal) {
            cdsCadastro->close();
            throw Platform::Failure(QStringLiteral("cdsCadastro: tipo incorreto do campo '") %
                                    nome % QStringLiteral("'."));
        }
    }
    cdsCadastro->first();
}
