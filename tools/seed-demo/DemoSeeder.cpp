/*
 * Builds a demo Firebird file in two stages: createFirebirdDatabase makes it from the DDL of
 * schemaSql, then fill inserts vehicles, routes, customers and orders in one transaction. The rows
 * refer to each other by literal numbers (a customer's route, an order's customer), so changing an
 * ID means changing the rows that use it. Order dates are counted back from the day the caller
 * passes in. If anything fails once creation has begun, the file is removed and the exception
 * passed on.
 */
#include "DemoSeeder.h"

#include "Schema.h"
#include "database/Connection.h"
#include "platform/Failure.h"

#include <QFile>

namespace Fixtures {

namespace {

using Database::Decimal;
using Database::Statement;
using Database::Value;

// A null text gives an empty Value, so missing coordinates are not stored as zero. The text goes
// to Decimal without passing through a double, so no binary rounding comes in here.
Value coordinate(const char* text) {
    return text ? Value(Decimal::fromString(QString::fromLatin1(text))) : Value();
}

void fill(Database::Connection& connection, QDate today) {
    // One commit at the end covers all four tables; an exception on the way skips it.
    Database::TransactionScope transaction(connection);

    Statement vehicle(connection, QStringLiteral("INSERT INTO VEICULOS (ID, PLACA) VALUES (?, ?)"));
    vehicle.execute({1, "ABC1D23"});
    vehicle.execute({2, "QRT-4567"});
    vehicle.execute({3, "MNO2E45"}); // a vehicle of no route

    Statement route(
        connection,
        QStringLiteral("INSERT INTO CAD_ROTA (ID, DESCRICAO, ID_VEICULO) VALUES (?, ?, ?)"));
    route.execute({1, "Rota Centro", 1});
    route.execute({2, "Rota Zona Norte - Santana", 2});
    // Routes 1 and 2 point at vehicles inserted above; this one gets an empty ID_VEICULO.
    route.execute({3, "Rota Interior (sem veículo)", Value()});

    // The fields follow the column order of the INSERT below, except that ENDCOMPL has no field.
    struct Customer {
        int code;
        const char* name;
        const char* fantasy;
        const char* kind; // TP_JUR
        const char* document;
        const char* registration;
        // Place within the route: "CL" rows count from 1 in each route (customers 5, 6 and 9 are
        // 1, 2 and 3 of route 3), while the "FO" and "TR" rows carry 0.
        int sequence;
        const char* street;
        const char* number;
        const char* district;
        const char* city;
        const char* state;
        const char* zip;
        // Null together with longitude when the customer has no coordinates; no row sets just one
        // of them.
        const char* latitude;
        const char* longitude;
        int route;
        const char* type; // TIPO
    };
    static const Customer customers[] = {
        {1, "José da Conceição Ltda", "Empório Conceição", "J", "12.345.678/0001-90",
         "123.456.789.112", 1, "Avenida Paulista", "1578", "Bela Vista", "São Paulo", "SP",
         "01310-200", "-23.561414000000", "-46.655881000000", 1, "CL"},
        {2, "Padaria São João", "Pão de Açúcar do João", "J", "98.765.432/0001-10",
         "987.654.321.000", 2, "Rua Augusta", "900", "Consolação", "São Paulo", "SP", "01304-001",
         nullptr, nullptr, 1, "CL"},
        {3, "Açougue Irmãos Araújo", "Araújo Carnes", "J", "11.222.333/0001-81", "ISENTO", 1,
         "Rua Voluntários da Pátria", "2100", "Santana", "São Paulo", "SP", "02011-000", nullptr,
         nullptr, 2, "CL"},
        {4, "Maria Antônia Gonçalves", "", "F", "123.456.789-09", "", 2, "Rua Dr. César", "45",
         "Santana", "São Paulo", "SP", "02013-001", "-23.500125000000", "-46.625871000000", 2,
         "CL"},
        {5, "Mercearia Ômega & Cia", "Ômega", "J", "22.333.444/0001-05", "110.042.490.114", 1,
         "Rua XV de Novembro", "10", "Centro", "Jundiaí", "SP", "13201-005", nullptr, nullptr, 3,
         "CL"},
        {6, "Farmácia Pérola do Oeste", "Pérola", "J", "33.444.555/0001-20", "407.123.456.789", 2,
         "Avenida São Paulo", "", "", "Itu", "SP", "13300-000", nullptr, nullptr, 3, "CL"},
        {7, "Distribuidora Irmãos Müller", "Müller", "J", "44.555.666/0001-33", "206.987.654.321",
         0, "Rodovia Anhanguera km 20", "S/N", "Perus", "São Paulo", "SP", "05275-000", nullptr,
         nullptr, 1, "FO"},
        {8, "Transportes Ágil", "Ágil", "J", "55.666.777/0001-46", "", 0, "Rua da Mooca", "300",
         "Mooca", "São Paulo", "SP", "03104-002", nullptr, nullptr, 2, "TR"},
        {9, "Quitanda Dona Benta", "Dona Benta", "F", "987.654.321-00", "", 3,
         "Travessa Sem Saída", "7 A", "Jardim Esperança", "Cabreúva", "SP", "13315-000",
         nullptr, nullptr, 3, "CL"},
    };
    // The placeholders are positional: the eighteen values passed in the loop must follow this
    // column list, with the constant "" falling on ENDCOMPL.
    Statement customer(
        connection,
        QStringLiteral("INSERT INTO CADASTRO (CODCAD, NOME, FANTASIA, TP_JUR, CNPJ, IE, "
                       "SEQU_ROTA, ENDERECO, NUMERO, BAIRRO, CIDADE, UF, CEP, ENDCOMPL, "
                       "LATITUDE, LONGITUDE, ROTA, TIPO) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const Customer& c : customers) {
        customer.execute({c.code, c.name, c.fantasy, c.kind, c.document, c.registration, c.sequence,
                          c.street, c.number, c.district, c.city, c.state, c.zip, "",
                          coordinate(c.latitude), coordinate(c.longitude), c.route, c.type});
    }

    struct Order {
        const char* number;
        int customer;
        // Written to NOM_CLI as it stands, with no lookup by customer code, so renaming a customer
        // above means renaming it here too.
        const char* name;
        int daysAgo;
        const char* total;
    };
    // Customer 1 has two orders today, and customer 2 has one today and one from the day before.
    // Customers 7, 8 and 9 have none.
    static const Order orders[] = {
        {"000101", 1, "José da Conceição Ltda", 0, "1520.75"},
        {"000102", 2, "Padaria São João", 0, "389.90"},
        {"000103", 1, "José da Conceição Ltda", 0, "77.00"},
        {"000104", 3, "Açougue Irmãos Araújo", 0, "2310.40"},
        {"000105", 4, "Maria Antônia Gonçalves", 0, "54.35"},
        {"000106", 5, "Mercearia Ômega & Cia", 0, "980.00"},
        {"000107", 6, "Farmácia Pérola do Oeste", 0, "412.18"},
        {"000090", 2, "Padaria São João", 1, "199.99"},
    };
    Statement order(
        connection,
        QStringLiteral("INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, DOC, "
                       "NR_INTEG, VLR_TOT_NF, COD_VIAGEM) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const Order& o : orders) {
        // With today on the 15th, order 000090 (daysAgo 1) gets the 14th and the DOC "NF-000090".
        // NR_INTEG and COD_VIAGEM are left empty.
        order.execute({o.number, o.customer, o.name, today.addDays(-o.daysAgo),
                       QString(QStringLiteral("NF-") + QString::fromLatin1(o.number)), Value(),
                       Decimal::fromString(QString::fromLatin1(o.total)), Value()});
    }
    transaction.commit();
}

} // namespace

void seedDemoDatabase(const QString& path, QDate today) {
    // This test must stay outside the try block: the handler below removes path, which would
    // delete a database that was there before.
    if (QFile::exists(path))
        throw Platform::Failure(QStringLiteral("O arquivo ") % path %
                                QStringLiteral(" já existe; o banco de demonstração não foi "
                                               "criado."));
    try {
        Database::createFirebirdDatabase(path, QStringLiteral("SYSDBA"), QString(), schemaSql());
        Database::Connection connection;
        connection.setDriver(Database::Driver::Firebird);
        connection.setParam(QStringLiteral("DATABASE"), path);
        connection.setParam(QStringLiteral("USER_NAME"), QStringLiteral("SYSDBA"));
        connection.setParam(QStringLiteral("SQLDialect"), QStringLiteral("3"));
        connection.setParam(QStringLiteral("ServerCharSet"), QStringLiteral("WIN1252"));
        fill(connection, today);
        // Closing inside the try block means that an error here removes the file too.
        connection.close();
    } catch (...) {
        // Unwinding has destroyed the connection by now, so it is gone before the file is removed.
        // The bare throw then passes on the original exception with its type.
        QFile::remove(path);
        throw;
    }
}

} // namespace Fixtures
