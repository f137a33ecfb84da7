// Building the batch of a route with 1,000 open orders of 1,000 customers on an embedded
// Firebird file, against the bare join query that returns the same rows, in the same run. The
// per-order reading (one customer statement per order) is timed too, for comparison.
#include "Schema.h"
#include "database/Connection.h"
#include "database/uDmConexao.h"
#include "trips/Viagem.Model.Principal.h"
#include "trips/ViagemTitulo.Controller.Dao.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Also the number of customers: fill() gives each order a customer of its own, so reading per
// order cannot gain from repeated ones.
constexpr int kOrders = 1000;
const QDate day(2024, 3, 15);

// One database for the whole run, with the connection module and the trip data module on it.
// The trip list stays open, as in the search window during a send, so the connection does too.
struct Environment {
    QTemporaryDir folder;
    std::unique_ptr<TDmConexao> conexao;
    std::unique_ptr<TdmViagem> viagem;

    Environment() {
        const QString path = folder.filePath(QStringLiteral("bench.fdb"));
        Database::createFirebirdDatabase(path, QStringLiteral("SYSDBA"), QString(),
                                         Fixtures::schemaSql());
        conexao = std::make_unique<TDmConexao>();
        // Set before the trip data module is created and cleared after it is gone.
        DmConexao = conexao.get();
        if (!conexao->ConectaLocal(path))
            throw std::runtime_error(conexao->FBConnection.lastError().toStdString());
        // The trip has to be committed before the list below is opened for that day.
        fill(conexao->FBConnection);
        viagem = std::make_unique<TdmViagem>();
        dmViagem = viagem.get();
        viagem->cdsPesqViagem->setParams({Database::Value(day)});
        viagem->cdsPesqViagem->open();
    }

    // The trip data module goes before the connection it works on. The temporary folder is removed
    // after this body, when the database is closed.
    ~Environment() {
        viagem.reset();
        conexao.reset();
        DmConexao = nullptr;
    }

    // Every row is made to match the join: customers on route 10, orders dated on the chosen day
    // and COD_VIAGEM left NULL. A change here that breaks one of these conditions makes the row
    // checks fail.
    static void fill(Database::Connection& db) {
        using Database::Value;
        Database::TransactionScope transaction(db);
        db.execute(QStringLiteral("INSERT INTO VEICULOS (ID, PLACA) VALUES (1, 'ABC1D23')"));
        db.execute(QStringLiteral(
            "INSERT INTO CAD_ROTA (ID, DESCRICAO, ID_VEICULO) VALUES (10, 'ROTA CENTRO', 1)"));
        db.execute(QStringLiteral("INSERT INTO VIAGENS (ID, COD_ROTA, PLACA, DATA, ENVIADO, "
                                  "COD_VIAGEM) VALUES (1, 10, 'ABC1D23', ?, 'N', 1)"),
                   {Value(day)});
        // This statement and the next are created once and executed a thousand times, with just
        // the values changing.
        Database::Statement customer(
            db, QStringLiteral("INSERT INTO CADASTRO (CODCAD, NOME, IE, FANTASIA, TP_JUR, CNPJ, "
                               "SEQU_ROTA, ENDERECO, UF, CIDADE, BAIRRO, ENDCOMPL, NUMERO, CEP, "
                               "LATITUDE, LONGITUDE, ROTA) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'SP', 'São Paulo', ?, ?, ?, ?, "
                               "?, ?, 10)"));
        Database::Statement order(
            db, QStringLiteral("INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, DOC, "
                               "NR_INTEG, VLR_TOT_NF) VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < kOrders; ++i) {
            const int code = 5000 + i;
            const QString name = QStringLiteral("Mercearia São José %1 Ltda").arg(code);
            // The values vary with i so that rows differ. Customer 950 gets the IE "150.950.118",
            // since 950 % 900 is 50, and customer 7 the CNPJ "12.345.007/0001-90". Type "F" goes
            // to multiples of 3, 334 customers in all. Decimal takes an integer and its number of
            // decimal places, so the first latitude is -23.55052.
            customer.execute({Value(code), Value(name),
                              Value(QStringLiteral("%1.%2.118").arg(100 + i % 900).arg(i)),
                              Value(QStringLiteral("Mercearia")), Value(i % 3 ? "J" : "F"),
                              Value(QStringLiteral("12.345.%1/0001-90").arg(i, 3, 10, QChar('0'))),
                              Value(i), Value(QStringLiteral("Rua Sete de Setembro, %1").arg(i)),
                              Value(QStringLiteral("Centro")),
                              Value(QStringLiteral("Sala %1").arg(i)), Value(QString::number(i)),
                              Value(QStringLiteral("01310-100")),
                              Value(Database::Decimal{-23550520000000 - i, 12}),
                              Value(Database::Decimal{-46633309000000 + i, 12})});
            // Order 7 is "P000007" at 150.07. Prices run from 150.00 to 159.99.
            order.execute({Value(QStringLiteral("P%1").arg(i, 6, 10, QChar('0'))), Value(code),
                           Value(name), Value(day), Value(QStringLiteral("D%1").arg(i)),
                           Value(QStringLiteral("I%1").arg(i)),
                           Value(Database::Decimal{15000 + i, 2})});
        }
        transaction.commit();
    }
};

std::unique_ptr<Environment> env; // made in main, before any benchmark runs

// Valid between the creation of env in main and its reset there. It does not check for null.
Environment& environment() {
    return *env;
}

// Matches the trip row that fill() inserted, with departure on the following day. The batch and
// the per-order benchmark both use it, so they read the same orders.
void setRouteOfTheDay(TViagemTituloDao& dao) {
    dao.Setdata(day);
    dao.Setdata_saida(day.addDays(1));
    dao.Setrota(10);
    dao.Setplaca(QStringLiteral("ABC1D23"));
}

void BM_MontarLista(benchmark::State& state) {
    for (auto _ : state) {
        // A new object for each pass, so its list starts empty and the first batch in it is the
        // one just built.
        TViagemTituloDao dao;
        setRouteOfTheDay(dao);
        dao.pMontarLista();
        // Without this check, a batch that lost stops would look like a faster one.
        if (dao.listapedidos.front()->Trips().size() != size_t(kOrders))
            state.SkipWithError("wrong number of stops");
        benchmark::DoNotOptimize(dao.listapedidos.front()->Trips().data());
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}
BENCHMARK(BM_MontarLista)->Unit(benchmark::kMillisecond);

// The one statement that returns every row and column the batch reads, each value fetched:
// prepared for each run, as a batch prepares its statements, or once for all runs.
const QString joinSql = QStringLiteral(
    "SELECT PEDIDO.NR_PEDIDO, PEDIDO.DATA_EMI, PEDIDO.DOC, PEDIDO.NR_INTEG, PEDIDO.COD_CLI, "
    "PEDIDO.VLR_TOT_NF, CADASTRO.ROTA, CAD_ROTA.DESCRICAO, CADASTRO.SEQU_ROTA, "
    "CADASTRO.LATITUDE, CADASTRO.LONGITUDE, CADASTRO.CODCAD, CADASTRO.NOME, CADASTRO.IE, "
    "CADASTRO.TP_JUR, CADASTRO.CNPJ, CADASTRO.ENDERECO, CADASTRO.UF, CADASTRO.CIDADE, "
    "CADASTRO.BAIRRO, CADASTRO.ENDCOMPL, CADASTRO.NUMERO, CADASTRO.CEP "
    "FROM PEDIDO INNER JOIN CADASTRO ON PEDIDO.COD_CLI = CADASTRO.CODCAD "
    "INNER JOIN CAD_ROTA ON CAD_ROTA.ID = CADASTRO.ROTA "
    "WHERE PEDIDO.DATA_EMI = ? AND CADASTRO.ROTA = ? AND PEDIDO.COD_VIAGEM IS NULL");

// Used by both join benchmarks, so they differ only in where the query object is created. The
// parameters follow the order of the question marks: first the date, then the route.
void readJoin(benchmark::State& state, Database::Query& query) {
    query.open({Database::Value(day), Database::Value(10)});
    const int columns = int(query.columns().size());
    int rows = 0;
    for (; !query.eof(); query.next(), ++rows) {
        // Reads each column of the row, because the batch also pays for fetching values and not
        // just for stepping through rows.
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(query.field(c));
    }
    // Closed before the count is checked, so a reused query can be opened again on the next pass
    // whatever the outcome.
    query.close();
    if (rows != kOrders)
        state.SkipWithError("wrong number of rows");
}

void BM_JoinQuery(benchmark::State& state) {
    for (auto _ : state) {
        // Created inside the loop, so its set-up is paid on each pass. The difference from the
        // next benchmark is that cost.
        Database::Query query(environment().conexao->FBConnection, joinSql);
        readJoin(state, query);
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}
BENCHMARK(BM_JoinQuery)->Unit(benchmark::kMillisecond);

void BM_JoinQueryPreparedOnce(benchmark::State& state) {
    // Created outside the loop: what is timed is opening, fetching and closing.
    Database::Query query(environment().conexao->FBConnection, joinSql);
    for (auto _ : state)
        readJoin(state, query);
    state.SetItemsProcessed(state.iterations() * kOrders);
}
BENCHMARK(BM_JoinQueryPreparedOnce)->Unit(benchmark::kMillisecond);

// The orders, then one customer statement per order: what the batch avoids.
void BM_PerOrderReading(benchmark::State& state) {
    for (auto _ : state) {
        TViagemTituloDao dao;
        setRouteOfTheDay(dao);
        // Leaves the day's orders in the shared data module, which is why they are read through
        // dmViagem below and not through dao.
        dao.pAbrirPedidos();
        Database::ClientDataSet& orders = *dmViagem->cdsPedido;
        // Looked up once, so the search by column name is not repeated for each order.
        const int codCli = orders.fieldIndex(QStringLiteral("COD_CLI"));
        for (int row = 0; row < orders.recordCount(); ++row) {
            // Opens the customer in the shared qryCadastro, replacing the one before. Reading a
            // field makes sure the row is really used.
            dao.pAbrirCadastro(int32_t(orders.value(row, codCli).asInt()));
            benchmark::DoNotOptimize(dmViagem->qryCadastro.field(1));
        }
        // Closes the last customer, so the next pass does not start with it open.
        dmViagem->qryCadastro.close();
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}
BENCHMARK(BM_PerOrderReading)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Has to come before the run, because the benchmarks reach the database through env.
    env = std::make_unique<Environment>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closes the database and removes its folder while the application object is still alive.
    env.reset();
    return 0;
}
