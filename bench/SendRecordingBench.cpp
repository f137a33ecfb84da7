// What the user waits for once the trip service has answered a trip of 5,000 orders, on an
// embedded Firebird file: the answer read, checked against the posted orders and recorded in one
// transaction (5,000 orders attached, the trip marked sent, one commit); and the journal's three
// writes of that send ("enviando" before the post, the answer kept, then "gravada"), each
// synchronous on disk.
#include "Schema.h"
#include "database/Connection.h"
#include "database/uDmConexao.h"
#include "trips/SendJournal.h"
#include "trips/Viagem.Model.Principal.h"
#include "trips/ViagemTitulo.Controller.Dao.h"
#include "trips/http.controller.Motorista.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The inserted orders, the answer, the result check and the item rate all take their size from
// here, so they stay in step when it changes. The benchmark's name spells the figure out
// separately.
constexpr int kOrders = 5000;
const QDate day(2024, 3, 15);

// Pads the index to six digits, so 42 gives "P000042". The database rows, the posted list and the
// answer all get their numbers from here, and the orders can be matched on that text alone.
QString orderNumber(int i) {
    return QStringLiteral("P%1").arg(i, 6, 10, QChar('0'));
}

struct Environment {
    // Declared first, so it is destroyed last: the directory holds the database file and must
    // outlast the modules that have it open.
    QTemporaryDir folder;
    std::unique_ptr<TDmConexao> conexao;
    std::unique_ptr<TdmViagem> viagem;
    QString answer;     // the service's answer: every order "Processado" but one in a hundred
    QStringList posted; // the orders of the posted document

    Environment() {
        const QString path = folder.filePath(QStringLiteral("bench.fdb"));
        Database::createFirebirdDatabase(path, QStringLiteral("SYSDBA"), QString(),
                                         Fixtures::schemaSql());
        conexao = std::make_unique<TDmConexao>();
        // The global is set before TdmViagem is built and cleared after it is destroyed, so the
        // trip module never exists without it.
        DmConexao = conexao.get();
        // Nothing catches this exception, so a failed connection ends the program before anything
        // is timed.
        if (!conexao->ConectaLocal(path))
            throw std::runtime_error(conexao->FBConnection.lastError().toStdString());
        fill(conexao->FBConnection);
        viagem = std::make_unique<TdmViagem>();
        dmViagem = viagem.get();
        // The search window's trip list stays open during a send, and is read again after it.
        viagem->cdsPesqViagem->setParams({Database::Value(day)});
        viagem->cdsPesqViagem->open();

        answer = QStringLiteral("[");
        // Orders 99, 199 and so on up to 4999 get "Sem coordenadas", 50 refusals in all. A comma
        // follows each object except the last, which gets the closing bracket.
        for (int i = 0; i < kOrders; ++i) {
            posted << orderNumber(i);
            answer += QStringLiteral(
                          R"({"TripVehicleIntegrationCode":"ABC1D23","ResultDescription":"%1",)"
                          R"("ServiceOrderNumber":"%2","TripAppIntegrationCode":"APP-1",)"
                          R"("TripCode":"1"})")
                          .arg(i % 100 == 99 ? QStringLiteral("Sem coordenadas")
                                             : QStringLiteral("Processado"),
                               orderNumber(i)) +
                      (i + 1 < kOrders ? QStringLiteral(",") : QStringLiteral("]"));
        }
    }

    // Takes down in reverse order of building: the trip module, then the connection. The folder
    // goes after this body has run, once the database is no longer in use.
    ~Environment() {
        viagem.reset();
        conexao.reset();
        DmConexao = nullptr;
    }

    // One customer on route 10 owns all the orders. COD_VIAGEM is left out of the order insert, so
    // the orders start unattached, which is the state unsend() brings back.
    static void fill(Database::Connection& db) {
        using Database::Value;
        Database::TransactionScope transaction(db);
        db.execute(QStringLiteral("INSERT INTO VEICULOS (ID, PLACA) VALUES (1, 'ABC1D23')"));
        db.execute(QStringLiteral(
            "INSERT INTO CAD_ROTA (ID, DESCRICAO, ID_VEICULO) VALUES (10, 'ROTA CENTRO', 1)"));
        db.execute(QStringLiteral("INSERT INTO VIAGENS (ID, COD_ROTA, PLACA, DATA, ENVIADO, "
                                  "COD_VIAGEM) VALUES (1, 10, 'ABC1D23', ?, 'N', 1)"),
                   {Value(day)});
        db.execute(QStringLiteral(
            "INSERT INTO CADASTRO (CODCAD, NOME, ROTA) VALUES (100, 'Mercearia', 10)"));
        Database::Statement order(
            db, QStringLiteral("INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, "
                               "VLR_TOT_NF) VALUES (?, 100, 'Mercearia', ?, 10)"));
        for (int i = 0; i < kOrders; ++i)
            order.execute({Value(orderNumber(i)), Value(day)});
        transaction.commit();
    }

    // Restores what fill() left, so each pass records onto open orders and an unsent trip. The
    // updates need no WHERE because the database holds just this one trip and its orders.
    void unsend() {
        Database::TransactionScope transaction(conexao->FBConnection);
        conexao->FBConnection.execute(QStringLiteral("UPDATE PEDIDO SET COD_VIAGEM = NULL"));
        conexao->FBConnection.execute(QStringLiteral("UPDATE VIAGENS SET ENVIADO = 'N'"));
        transaction.commit();
    }
};

std::unique_ptr<Environment> env; // made in main, before any benchmark runs

void BM_RecordAnswerOf5000Orders(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        env->unsend();
        THttpMotorista client;
        // Date, route, plate and trip id repeat the VIAGENS row inserted by fill(). Change them
        // together, or the recording would be aimed at a trip that is not there.
        client.FViagens->Setdata(day);
        client.FViagens->Setrota(10);
        client.FViagens->Setplaca(QStringLiteral("ABC1D23"));
        client.FViagens->Setid_viagem(QStringLiteral("1"));
        // Hashing 5,000 strings is preparation, so the set is built while the clock is stopped.
        client.FPedidosEnviados = QSet<QString>(env->posted.cbegin(), env->posted.cend());
        state.ResumeTiming();

        // The order matters: the first call takes in the answer, and the second records what was
        // read.
        client.FPegarRetorno(env->answer);
        client.pGravarRetorno();

        state.PauseTiming();
        // Refused orders count too: the expected total is 5,000 lines, not the 4,950 marked
        // "Processado".
        if (client.retornomensagem().size() != kOrders)
            state.SkipWithError("wrong number of lines");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}
// Wall-clock time is used because waiting for the disk at commit costs the user time but hardly
// any CPU time.
BENCHMARK(BM_RecordAnswerOf5000Orders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JournalWritesOfOneSend(benchmark::State& state) {
    // Opened once, outside the loop, so the timing covers the three writes and not the opening of
    // the file.
    SendJournal journal(env->folder.filePath(QStringLiteral("dados/envios.db")));
    SendJournal::Send send;
    send.banco = QStringLiteral("LOCAL  bench.fdb");
    send.viagem = 1;
    send.data = day;
    send.rota = 10;
    send.placa = QStringLiteral("ABC1D23");
    send.hash = QString(64, QLatin1Char('0'));
    send.quando = QDateTime::currentDateTime();
    send.pedidos = env->posted;
    for (auto _ : state) {
        // begin() returns the id that the two later writes need to find the same entry, so it has
        // to come first. Each pass begins another send with the same contents.
        const qint64 id = journal.begin(send);
        journal.answered(id, env->answer);
        journal.recorded(id);
    }
}
BENCHMARK(BM_JournalWritesOfOneSend)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Built after the command line is parsed and before the benchmarks run, since they use env
    // without checking it for null.
    env = std::make_unique<Environment>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Released here so the database closes while the application object still exists. Left to
    // static destruction, it would happen after main had returned.
    env.reset();
    return 0;
}
