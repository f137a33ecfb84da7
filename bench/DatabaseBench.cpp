// Our data-access layer against the same work written directly on fbclient's object API, on an
// embedded Firebird file: opening a cached result set of 10,000 rows, and 1,000 single-row
// parameterised updates (one transaction, statement prepared once).
#include "database/ClientDataSet.h"
#include "database/Connection.h"
#include "platform/Win1252.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <firebird/Interface.h>

#include <cstring>
#include <vector>

using namespace Firebird;

namespace {

// Both read benchmarks check their result against this count. It must stay at least updateCount,
// because the updates address IDs 1 to updateCount and expect a row for each.
constexpr int rowCount = 10000;
constexpr int updateCount = 1000;
// The bare loop reads these columns by position, 0 to 5, into BareRow. A change to the list or its
// order has to be carried into the arrays of six and the copies there.
const char* const selectAll = "SELECT ID, NOME, VALOR, DIA, COORD, FIXO FROM BENCH";
const char* const updateOne = "UPDATE BENCH SET VALOR = ? WHERE ID = ?";

struct BenchDatabase {
    // Declared before path, whose initialiser asks it for a file name. The directory and the
    // database in it are removed when the object is destroyed.
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("bench.fdb"));

    BenchDatabase() {
        Database::createFirebirdDatabase(
            path, QStringLiteral("SYSDBA"), QString(),
            QStringLiteral("CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), "
                           "VALOR NUMERIC(15,2), DIA DATE, COORD NUMERIC(18,12), FIXO CHAR(6))"));
        Database::Connection connection;
        configure(connection);
        // One transaction and one statement serve all the inserts, so filling the table does not
        // pay for a prepare or a commit per row.
        Database::TransactionScope transaction(connection);
        Database::Statement insert(connection,
                                   QStringLiteral("INSERT INTO BENCH VALUES (?, ?, ?, ?, ?, ?)"));
        for (int i = 1; i <= rowCount; ++i) {
            // Row 1 gets 1.37, 2 January 2024 and -23.550519900001. The dates repeat every 365
            // rows, row 365 being back on 1 January. The accents and the dash in the name give the
            // WIN1252 conversion something to do, and the two letters in a CHAR(6) come back
            // padded with blanks.
            insert.execute({i, QStringLiteral("Cliente de número %1 — São João").arg(i),
                            Database::Decimal{qint64(i) * 137, 2},
                            QDate(2024, 1, 1).addDays(i % 365),
                            Database::Decimal{-23550519900000 - i, 12}, QStringLiteral("AB")});
        }
        transaction.commit();
    }

    // User, character set and dialect match what Bare puts in its parameter block, so both sides
    // work under the same connection settings.
    void configure(Database::Connection& connection) const {
        connection.setParam(QStringLiteral("DATABASE"), path);
        connection.setParam(QStringLiteral("USER_NAME"), QStringLiteral("SYSDBA"));
        connection.setParam(QStringLiteral("ServerCharSet"), QStringLiteral("WIN1252"));
        connection.setParam(QStringLiteral("SQLDialect"), QStringLiteral("3"));
        connection.setKeepConnection(true);
    }
};

// Built on the first call and shared from then on. Bare takes the file's path from here too.
BenchDatabase& database() {
    static BenchDatabase instance;
    return instance;
}

// ---- our layer ------------------------------------------------------------------------------

void OpenCachedDataSet_Ours(benchmark::State& state) {
    Database::Connection connection;
    database().configure(connection);
    // Connected ahead of the loop, so attaching is not measured; an iteration covers open, the
    // count check and close.
    connection.open();
    Database::ClientDataSet dataSet(&connection);
    dataSet.setCommandText(QString::fromLatin1(selectAll));
    for (auto _ : state) {
        dataSet.open();
        if (dataSet.recordCount() != rowCount)
            state.SkipWithError("wrong row count");
        dataSet.close();
    }
}

void Updates_Ours(benchmark::State& state) {
    Database::Connection connection;
    database().configure(connection);
    connection.open();
    // Prepared once for the whole benchmark and executed again under each new transaction.
    Database::Statement update(connection, QString::fromLatin1(updateOne));
    qint64 round = 0;
    for (auto _ : state) {
        // The round number makes every update change its row: row 7 gets 1.07 in the first round
        // and 2.07 in the second.
        ++round;
        // The scope lies inside the timed loop, so the start and the commit of the transaction
        // count as part of the 1,000 updates.
        Database::TransactionScope transaction(connection);
        for (int i = 1; i <= updateCount; ++i)
            update.execute({Database::Decimal{round * 100 + i, 2}, i});
        transaction.commit();
    }
}

// ---- the same on bare fbclient ----------------------------------------------------------

struct BareRow {
    int id;
    QString name;
    // Value and coord stay as the scaled integers Firebird delivers: 137 here is 1.37, and coord
    // counts units of 10^-12.
    qint64 value;
    // Firebird's own day number, copied without converting it to a calendar date.
    int day;
    qint64 coord;
    QString fixed;
};

// Attaches on construction and detaches on destruction. The members are initialised in the order
// written, and status and provider both need master first.
struct Bare {
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper status{master->getStatus()};
    IProvider* provider = master->getDispatcher();
    IAttachment* attachment = nullptr;
    // The version tag has to come first. The rest asks for a writing, read-committed transaction
    // that reads the latest committed record version and waits on a lock conflict.
    static constexpr unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                            isc_tpb_rec_version, isc_tpb_wait};

    Bare() {
        IXpbBuilder* dpb =
            master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1252");
        dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
        // Limits the attachment to the embedded engine, so no server process or network protocol
        // enters the measurement.
        dpb->insertString(&status, isc_dpb_config, "Providers=Engine12");
        attachment =
            provider->attachDatabase(&status, database().path.toUtf8().constData(),
                                     dpb->getBufferLength(&status), dpb->getBuffer(&status));
        // The builder owns the buffer handed to attachDatabase, so it can go only after that call.
        dpb->dispose();
    }
    ~Bare() {
        // The status goes last because detach still reports through it.
        attachment->detach(&status);
        provider->release();
        status.dispose();
    }
};

void OpenCachedDataSet_Fbclient(benchmark::State& state) {
    Bare bare;
    auto& s = bare.status;
    for (auto _ : state) {
        // Transaction, prepare, metadata and cursor are all made anew in each iteration; only the
        // attachment is kept.
        ITransaction* transaction =
            bare.attachment->startTransaction(&s, sizeof Bare::tpb, Bare::tpb);
        IStatement* statement = bare.attachment->prepare(&s, transaction, 0, selectAll, 3,
                                                         IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* out = statement->getOutputMetadata(&s);
        // One message buffer serves every fetch and is overwritten by the next, so each value must
        // be copied out before fetching again.
        std::vector<unsigned char> buffer(out->getMessageLength(&s));
        unsigned offsets[6], nulls[6];
        for (unsigned i = 0; i < 6; ++i) {
            offsets[i] = out->getOffset(&s, i);
            nulls[i] = out->getNullOffset(&s, i);
        }
        // A CHAR column carries no length prefix; its size is the same in every row and is read
        // once from the metadata.
        const unsigned fixedLength = out->getLength(&s, 5);
        IResultSet* cursor = statement->openCursor(&s, transaction, nullptr, nullptr, out, 0);
        std::vector<BareRow> rows;
        const unsigned char* b = buffer.data();
        // Ends at the first result other than a row. Errors do not come this way:
        // ThrowStatusWrapper turns them into exceptions.
        while (cursor->fetchNext(&s, buffer.data()) == IStatus::RESULT_OK) {
            BareRow row{};
            // The null indicator is a 16-bit value beside the data, zero when the column has a
            // value.
            const auto isNull = [&](int i) {
                return *reinterpret_cast<const short*>(b + nulls[i]);
            };
            std::memcpy(&row.id, b + offsets[0], sizeof row.id);
            if (!isNull(1)) {
                // A VARCHAR is a two-byte length followed by its bytes. In WIN1252 a character is
                // one byte, so the name of row 7 has length 30.
                unsigned short length;
                std::memcpy(&length, b + offsets[1], 2);
                row.name = Platform::Win1252::decode(
                    QByteArray(reinterpret_cast<const char*>(b + offsets[1] + 2), length));
            }
            std::memcpy(&row.value, b + offsets[2], sizeof row.value);
            std::memcpy(&row.day, b + offsets[3], sizeof row.day);
            std::memcpy(&row.coord, b + offsets[4], sizeof row.coord);
            // Decoded at full width, so "AB" becomes six characters with its trailing blanks.
            row.fixed = Platform::Win1252::decode(
                QByteArray(reinterpret_cast<const char*>(b + offsets[5]), int(fixedLength)));
            rows.push_back(std::move(row));
        }
        // The cursor lives inside the transaction and is closed before the commit.
        cursor->close(&s);
        out->release();
        statement->free(&s);
        transaction->commit(&s);
        if (rows.size() != rowCount)
            state.SkipWithError("wrong row count");
    }
}

void Updates_Fbclient(benchmark::State& state) {
    Bare bare;
    auto& s = bare.status;
    // Preparing needs a transaction, but the statement outlives it. This one is committed at once,
    // and the timed updates run in others.
    ITransaction* prepareTransaction =
        bare.attachment->startTransaction(&s, sizeof Bare::tpb, Bare::tpb);
    IStatement* statement = bare.attachment->prepare(&s, prepareTransaction, 0, updateOne, 3,
                                                     IStatement::PREPARE_PREFETCH_METADATA);
    prepareTransaction->commit(&s);
    IMessageMetadata* in = statement->getInputMetadata(&s);
    std::vector<unsigned char> buffer(in->getMessageLength(&s));
    const unsigned valueAt = in->getOffset(&s, 0), idAt = in->getOffset(&s, 1);
    // Zeroing also clears the null indicators, so both parameters count as present. The loop then
    // rewrites only the two values.
    std::memset(buffer.data(), 0, buffer.size());
    qint64 round = 0;
    for (auto _ : state) {
        ++round;
        ITransaction* transaction =
            bare.attachment->startTransaction(&s, sizeof Bare::tpb, Bare::tpb);
        for (int i = 1; i <= updateCount; ++i) {
            const qint64 value = round * 100 + i; // NUMERIC(15,2) is an INT64 of cents
            std::memcpy(buffer.data() + valueAt, &value, sizeof value);
            std::memcpy(buffer.data() + idAt, &i, sizeof i);
            statement->execute(&s, transaction, in, buffer.data(), nullptr, nullptr);
            // Our Statement::execute reports the rows affected, so that a write that found no
            // row is noticed; the bare loop asks for the same.
            if (statement->getAffectedRecords(&s) != 1)
                state.SkipWithError("row not updated");
        }
        transaction->commit(&s);
    }
    // Both belong to the attachment, which is still open here; bare detaches when it goes out of
    // scope after this.
    in->release();
    statement->free(&s);
}

BENCHMARK(OpenCachedDataSet_Ours)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(OpenCachedDataSet_Fbclient)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Updates_Ours)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Updates_Fbclient)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Takes the benchmark library's own options out of the argument list before anything runs.
    benchmark::Initialize(&argc, argv);
    database(); // build the file before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
