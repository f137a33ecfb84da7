// The data layer's table of cases, run on every backend it has: embedded Firebird, the tests'
// Firebird server on 127.0.0.1, PostgreSQL through psqlODBC (a server of the run's own) and
// SQLite through its ODBC driver.
#include "database/ClientDataSet.h"
#include "platform/Failure.h"
#include "support/FirebirdFixture.h"
#include "support/OdbcBackends.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>
#include <memory>

using namespace Database;

namespace {

const QString testTables = QStringLiteral(
    "CREATE TABLE TIPOS (ID INTEGER NOT NULL PRIMARY KEY, GRANDE BIGINT, COORD NUMERIC(18,12), "
    "DIA DATE, FIXO CHAR(6), TEXTO VARCHAR(40));"
    "CREATE TABLE GRUPO (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));"
    "INSERT INTO GRUPO (ID, NOME) VALUES (1, 'Primeiro');"
    "INSERT INTO TIPOS (ID, GRANDE, COORD, DIA, FIXO, TEXTO) "
    "VALUES (1, 10, -23.550519900000, '2024-05-10', 'AB', 'Conceição');"
    "INSERT INTO TIPOS (ID, GRANDE, COORD, DIA, FIXO, TEXTO) "
    "VALUES (2, NULL, NULL, NULL, NULL, NULL)");

// One backend: how to make a database with the test tables, and what it does by its nature.
class TestDatabase {
public:
    virtual ~TestDatabase() = default;
    virtual void configure(Connection& connection) const = 0;
};

template <typename Database> class Holder : public TestDatabase {
public:
    template <typename... Args> explicit Holder(Args&&... args) : m_db(args...) {}
    void configure(Connection& connection) const override { m_db.configure(connection); }

private:
    Database m_db;
};

struct Backend {
    const char* name;
    std::function<std::unique_ptr<TestDatabase>()> make;
    bool padsFixedText; // CHAR(n) comes back with its blanks
    int exactDigits;    // significant digits a NUMERIC(18,12) keeps
};

const Backend backends[] = {
    {"Firebird", [] { return std::make_unique<Holder<Testing::FirebirdDatabase>>(testTables); },
     true, 18},
    {"FirebirdServer",
     [] {
         return std::make_unique<Holder<Testing::FirebirdDatabase>>(Testing::FirebirdEngine::Server,
                                                                    testTables);
     },
     true, 18},
    {"Postgres",
     [] { return std::make_unique<Holder<Testing::PostgresDatabase>>(false, testTables); }, true,
     18},
    // SQLite keeps a NUMERIC as a double when it fits one: 15 significant digits at most.
    // Debian's build of its driver names the tables of the columns read.
    {"Sqlite", [] { return std::make_unique<Holder<Testing::SqliteDatabase>>(testTables); }, false,
     15},
};

// In the test's line of a run: its name, not its bytes.
void PrintTo(const Backend& backend, std::ostream* out) {
    *out << backend.name;
}

class DataLayer : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        database = GetParam().make();
        database->configure(connection);
        connection.setKeepConnection(true);
    }

    Value scalar(const QString& sql, const Params& params = {}) {
        Connection reader; // another connection: sees only what was committed
        database->configure(reader);
        Query query(reader, sql);
        query.open(params);
        return query.eof() ? Value() : query.field(0);
    }

    // Inserts one row with the value in the column and reads it back through a new query.
    Value roundTrip(const QString& column, const Value& value) {
        connection.execute(QStringLiteral("INSERT INTO TIPOS (ID, ") % column %
                               QStringLiteral(") VALUES (?, ?)"),
                           {++lastId, value});
        Query query(connection, QStringLiteral("SELECT ") % column %
                                    QStringLiteral(" FROM TIPOS WHERE ID = ?"));
        query.open({lastId});
        EXPECT_FALSE(query.eof());
        return query.field(0);
    }

    std::unique_ptr<TestDatabase> database;
    Connection connection;
    int lastId = 100;
};

TEST_P(DataLayer, ValuesComeBackAsTheyWent) {
    for (const qint64 n : {qint64(0), qint64(-2147483648LL), qint64(9007199254740993LL),
                           qint64(-9223372036854775807LL)})
        EXPECT_EQ(roundTrip(QStringLiteral("GRANDE"), n).asInt(), n);

    QStringList numbers{"-23.550519900000", "0.000000000001", "-46.633309000000"};
    if (GetParam().exactDigits >= 18)
        numbers << "999999.999999999999"
                << "-999999.999999999999";
    for (const QString& text : numbers) {
        const Value back = roundTrip(QStringLiteral("COORD"), Decimal::fromString(text));
        EXPECT_EQ(back.asDecimal().rescaled(12).toString(), text) << text.toStdString();
    }

    EXPECT_EQ(roundTrip(QStringLiteral("DIA"), QDate(2024, 2, 29)).asDate(), QDate(2024, 2, 29));
    EXPECT_EQ(roundTrip(QStringLiteral("DIA"), QDate(1999, 12, 31)).asDate(), QDate(1999, 12, 31));
    EXPECT_EQ(roundTrip(QStringLiteral("FIXO"), QStringLiteral("AB")).asString(),
              GetParam().padsFixedText ? QStringLiteral("AB    ") : QStringLiteral("AB"));
    for (const QString& text : {QStringLiteral("São João — ação € 1.234,56"),
                                QStringLiteral("Müller ÆØÅ œ Ÿ"), QString()}) {
        EXPECT_EQ(roundTrip(QStringLiteral("TEXTO"), text).asString(), text);
    }
    for (const char* column : {"GRANDE", "COORD", "DIA", "FIXO", "TEXTO"})
        EXPECT_TRUE(roundTrip(QString::fromLatin1(column), Value()).isNull()) << column;

    // What the seed script stored reads back the same way.
    EXPECT_EQ(scalar(QStringLiteral("SELECT TEXTO FROM TIPOS WHERE ID = 1")).asString(),
              QStringLiteral("Conceição"));
}

TEST_P(DataLayer, ParametersSelectTheRowAndMustAllBeGiven) {
    const QString sql = QStringLiteral(
        "SELECT ID FROM TIPOS WHERE DIA = ? AND TEXTO = ? AND GRANDE = ? AND COORD = ?");
    const Params match{QDate(2024, 5, 10), QStringLiteral("Conceição"), 10,
                       Decimal::fromString("-23.5505199")};
    EXPECT_EQ(scalar(sql, match).asInt(), 1);
    Params other = match;
    other[1] = QStringLiteral("Conceicao");
    EXPECT_TRUE(scalar(sql, other).isNull());
    // A value that would end the statement stays a value.
    other[1] = QStringLiteral("x' OR '1'='1");
    EXPECT_TRUE(scalar(sql, other).isNull());
    EXPECT_THROW(scalar(sql, {QDate(2024, 5, 10)}), Platform::Failure);
}

TEST_P(DataLayer, AMissingColumnOrTableIsNamedWithWhatToDo) {
    if (QLatin1String(GetParam().name) == QLatin1String("Sqlite"))
        GTEST_SKIP() << "SQLite's driver gives every failure the one SQLSTATE HY000";
    // Names as each engine reports them: PostgreSQL folds unquoted names to lower case.
    const bool lower = QLatin1String(GetParam().name) == QLatin1String("Postgres");
    const auto name = [lower](const char* text) {
        return lower ? QString::fromLatin1(text).toLower() : QString::fromLatin1(text);
    };
    const struct {
        const char* sql;
        QString advice;
    } cases[] = {
        {"UPDATE GRUPO SET ENVIADO = ? WHERE ID = ?",
         QStringLiteral("A tabela GRUPO não tem a coluna ") % name("ENVIADO") %
             QStringLiteral(": confira a versão do banco.")},
        {"SELECT G.ID FROM GRUPO G WHERE G.ENVIADO = ? AND G.ID = ?",
         QStringLiteral("A tabela GRUPO não tem a coluna ") % name("ENVIADO") %
             QStringLiteral(": confira a versão do banco.")},
        {"SELECT ID FROM ROTEIROS WHERE ID = ? AND COD_ROTA = ?",
         QStringLiteral("O banco não tem a tabela ") % name("ROTEIROS") %
             QStringLiteral(": confira a versão do banco.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            connection.execute(QString::fromLatin1(c.sql), {1, 1});
            ADD_FAILURE() << "no failure";
        } catch (const Platform::Failure& failure) {
            const QStringList lines = failure.text().split(u'\n');
            // The engine's own text follows the advice.
            EXPECT_GE(lines.size(), 2) << failure.text().toStdString();
            EXPECT_EQ(lines.first(), c.advice) << failure.text().toStdString();
        }
    }
}

TEST_P(DataLayer, ATransactionIsCommittedOrRolledBackWhole) {
    connection.startTransaction();
    connection.execute(QStringLiteral("INSERT INTO TIPOS (ID, TEXTO) VALUES (?, ?)"),
                       {10, QStringLiteral("desfeito")});
    connection.execute(QStringLiteral("UPDATE TIPOS SET GRANDE = 99 WHERE ID = 1"));
    connection.rollback();
    EXPECT_TRUE(scalar(QStringLiteral("SELECT ID FROM TIPOS WHERE ID = 10")).isNull());
    EXPECT_EQ(scalar(QStringLiteral("SELECT GRANDE FROM TIPOS WHERE ID = 1")).asInt(), 10);

    connection.startTransaction();
    connection.execute(QStringLiteral("INSERT INTO TIPOS (ID, TEXTO) VALUES (?, ?)"),
                       {11, QStringLiteral("gravado")});
    // Not seen by another connection before the commit.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT ID FROM TIPOS WHERE ID = 11")).isNull());
    connection.commit();
    EXPECT_EQ(scalar(QStringLiteral("SELECT TEXTO FROM TIPOS WHERE ID = 11")).asString(),
              "gravado");
}

// The cached dataset over the test table, its update table named in lower case: found in the
// catalogue whatever case the database keeps its names in.
class CachedDataSet : public DataLayer {
protected:
    void SetUp() override {
        DataLayer::SetUp();
        dataSet.setCommandText(
            QStringLiteral("SELECT ID, GRANDE, COORD, DIA, FIXO, TEXTO FROM TIPOS ORDER BY ID"));
        dataSet.setUpdateTable(QStringLiteral("tipos"));
    }

    QString stored(int id) {
        Connection reader;
        database->configure(reader);
        Query query(reader, QStringLiteral("SELECT GRANDE, COORD, DIA, TEXTO FROM TIPOS "
                                           "WHERE ID = ?"));
        query.open({id});
        if (query.eof())
            return QStringLiteral("(none)");
        QStringList values;
        for (int c = 0; c < 4; ++c)
            values << (query.field(c).isNull() ? QStringLiteral("null")
                       : c == 1                ? query.field(c).asDecimal().rescaled(12).toString()
                                               : query.field(c).asString());
        return values.join(u'|');
    }

    ClientDataSet dataSet{&connection};
};

TEST_P(CachedDataSet, InsertsUpdatesAndDeletesThroughTheCatalogue) {
    dataSet.open();
    ASSERT_EQ(dataSet.recordCount(), 2);
    for (int c = 0; c < dataSet.columns().size(); ++c)
        EXPECT_TRUE(dataSet.isWritable(c)) << dataSet.columns()[c].name.toStdString();

    dataSet.setRecNo(0);
    dataSet.edit();
    dataSet.setField(QStringLiteral("TEXTO"), QStringLiteral("Ação € nova"));
    dataSet.setField(QStringLiteral("COORD"), Decimal::fromString("-46.6333088"));
    dataSet.post();
    dataSet.setRecNo(1); // all nulls: found by IS NULL
    dataSet.edit();
    dataSet.setField(QStringLiteral("DIA"), QDate(2025, 1, 31));
    dataSet.post();
    dataSet.append();
    dataSet.setField(QStringLiteral("ID"), 3);
    dataSet.setField(QStringLiteral("GRANDE"), 4000000000LL);
    dataSet.setField(QStringLiteral("TEXTO"), QStringLiteral("Três"));
    dataSet.post();
    ASSERT_EQ(dataSet.applyUpdates(0), 0) << dataSet.lastApplyErrors().join(u'\n').toStdString();

    EXPECT_EQ(stored(1), "10|-46.633308800000|2024-05-10|Ação € nova");
    EXPECT_EQ(stored(2), "null|null|2025-01-31|null");
    EXPECT_EQ(stored(3), "4000000000|null|null|Três");

    dataSet.setRecNo(0);
    dataSet.deleteRecord();
    ASSERT_EQ(dataSet.applyUpdates(0), 0) << dataSet.lastApplyErrors().join(u'\n').toStdString();
    EXPECT_EQ(stored(1), "(none)");
    EXPECT_EQ(dataSet.changeCount(), 0);
}

TEST_P(CachedDataSet, ARowChangedByAnotherConnectionIsNotOverwritten) {
    dataSet.open();
    Connection other;
    database->configure(other);
    other.execute(QStringLiteral("UPDATE TIPOS SET TEXTO = ? WHERE ID = 1"),
                  {QStringLiteral("da outra estação")});
    other.close();

    dataSet.setRecNo(0);
    dataSet.edit();
    dataSet.setField(QStringLiteral("GRANDE"), 11);
    dataSet.post();
    EXPECT_EQ(dataSet.applyUpdates(0), 1);
    ASSERT_EQ(dataSet.lastApplyErrors().size(), 1);
    EXPECT_TRUE(dataSet.lastApplyErrors().first().contains(QStringLiteral("alterado por outro")));
    EXPECT_EQ(dataSet.changeCount(), 1); // still pending
    EXPECT_EQ(stored(1), "10|-23.550519900000|2024-05-10|da outra estação");

    dataSet.cancelUpdates();
    dataSet.setRecNo(0);
    dataSet.deleteRecord();
    EXPECT_EQ(dataSet.applyUpdates(0), 1);
    EXPECT_EQ(stored(1), "10|-23.550519900000|2024-05-10|da outra estação");
}

// A joined column and an expression are never written, whatever the driver tells of their
// table; an edit of nothing else fails with the reason instead of vanishing.
TEST_P(CachedDataSet, ColumnsNotOfTheTableAreDisplayOnlyAndAnEditOfThemAloneFails) {
    dataSet.setCommandText(
        QStringLiteral("SELECT TIPOS.ID, TIPOS.TEXTO, GRUPO.NOME, TIPOS.GRANDE + 1 AS PROXIMO "
                       "FROM TIPOS INNER JOIN GRUPO ON GRUPO.ID = TIPOS.ID"));
    dataSet.open();
    ASSERT_EQ(dataSet.recordCount(), 1);
    EXPECT_TRUE(dataSet.isWritable(dataSet.fieldIndex(QStringLiteral("TEXTO"))));
    EXPECT_FALSE(dataSet.isWritable(dataSet.fieldIndex(QStringLiteral("NOME"))));
    EXPECT_FALSE(dataSet.isWritable(dataSet.fieldIndex(QStringLiteral("PROXIMO"))));

    dataSet.edit();
    dataSet.setField(QStringLiteral("NOME"), QStringLiteral("Outro"));
    dataSet.post();
    try {
        dataSet.applyUpdates(0);
        FAIL() << "an edit that writes nothing was accepted";
    } catch (const Platform::Failure& failure) {
        EXPECT_TRUE(failure.text().contains(QStringLiteral("'NOME'"), Qt::CaseInsensitive))
            << failure.text().toStdString();
    }
    EXPECT_EQ(dataSet.changeCount(), 1);

    dataSet.edit();
    dataSet.setField(QStringLiteral("TEXTO"), QStringLiteral("Só o texto"));
    dataSet.post();
    ASSERT_EQ(dataSet.applyUpdates(0), 0) << dataSet.lastApplyErrors().join(u'\n').toStdString();
    EXPECT_EQ(stored(1), "10|-23.550519900000|2024-05-10|Só o texto");
    EXPECT_EQ(scalar(QStringLiteral("SELECT NOME FROM GRUPO WHERE ID = 1")).asString(), "Primeiro");
}

// Without an update table, the table of the first column read, as the driver names it.
TEST_P(CachedDataSet, WithoutAnUpdateTableTheTableOfTheFirstColumnRead) {
    dataSet.setUpdateTable(QString());
    dataSet.open();
    dataSet.edit();
    dataSet.setField(QStringLiteral("GRANDE"), 12);
    dataSet.post();
    ASSERT_EQ(dataSet.applyUpdates(0), 0) << dataSet.lastApplyErrors().join(u'\n').toStdString();
    EXPECT_EQ(stored(1), "12|-23.550519900000|2024-05-10|Conceição");
}

TEST_P(CachedDataSet, AnUpdateTableThatDoesNotExistIsNamedInTheRefusal) {
    dataSet.setUpdateTable(QStringLiteral("TIPOS_ANTIGOS"));
    dataSet.open();
    EXPECT_FALSE(dataSet.isWritable(0));
    dataSet.append();
    dataSet.setField(QStringLiteral("ID"), 5);
    dataSet.post();
    try {
        dataSet.applyUpdates(0);
        FAIL() << "an insert into a missing table was accepted";
    } catch (const Platform::Failure& failure) {
        EXPECT_TRUE(failure.text().contains(QStringLiteral("TIPOS_ANTIGOS")))
            << failure.text().toStdString();
    }
    EXPECT_EQ(dataSet.changeCount(), 1);
    EXPECT_EQ(stored(5), "(none)");
}

// What FreeTDS does with every select: a result whose columns the driver reports with no base
// table. A union gives that through psqlODBC (Firebird and SQLite's driver follow the union to
// its tables); the columns are then matched by name in the update table's catalogue.
class NoBaseTable : public CachedDataSet {};

TEST_P(NoBaseTable, ColumnsAreMatchedByNameInTheUpdateTable) {
    dataSet.setCommandText(
        QStringLiteral("SELECT ID, GRANDE, TEXTO, 'x' AS MARCA FROM TIPOS WHERE ID = ? "
                       "UNION ALL SELECT ID, GRANDE, TEXTO, 'y' FROM TIPOS WHERE 1 = 0"));
    dataSet.setParams({1});
    dataSet.open();
    for (const ColumnInfo& column : dataSet.columns())
        ASSERT_TRUE(column.table.isEmpty()) << column.name.toStdString() << " names its table";
    EXPECT_EQ(dataSet.updateTableName().toUpper(), "TIPOS");
    EXPECT_TRUE(dataSet.isWritable(dataSet.fieldIndex(QStringLiteral("TEXTO"))));
    EXPECT_FALSE(dataSet.isWritable(dataSet.fieldIndex(QStringLiteral("MARCA"))));

    dataSet.edit();
    dataSet.setField(QStringLiteral("TEXTO"), QStringLiteral("Gravado por nome"));
    dataSet.post();
    dataSet.append();
    dataSet.setField(QStringLiteral("ID"), 8);
    dataSet.setField(QStringLiteral("GRANDE"), 80);
    dataSet.post();
    ASSERT_EQ(dataSet.applyUpdates(0), 0) << dataSet.lastApplyErrors().join(u'\n').toStdString();
    EXPECT_EQ(stored(1), "10|-23.550519900000|2024-05-10|Gravado por nome");
    EXPECT_EQ(stored(8), "80|null|null|null");

    // Without an update table there is nothing to find the columns in: the apply says so.
    dataSet.close();
    dataSet.setUpdateTable(QString());
    dataSet.open();
    dataSet.deleteRecord();
    EXPECT_THROW(dataSet.applyUpdates(0), Platform::Failure);
    EXPECT_EQ(dataSet.changeCount(), 1);
    EXPECT_EQ(stored(1), "10|-23.550519900000|2024-05-10|Gravado por nome");
}

// Locks between two connections, as two stations take them. SQLite is left out: it has no row
// locks, and a second writer there waits out the driver's busy time-out before it is refused.
class Locks : public DataLayer {
protected:
    std::unique_ptr<Connection> station() {
        auto other = std::make_unique<Connection>();
        database->configure(*other);
        other->setKeepConnection(true);
        return other;
    }

    static qint64 count(Connection& on, const QString& table) {
        Query query(on, QStringLiteral("SELECT COUNT(*) FROM ") + table);
        query.open();
        return query.field(0).asInt();
    }
};

TEST_P(Locks, AReservedTableKeepsOtherReserversOutUntilItEndsWhileReadersGoOn) {
    TransactionOptions reserve;
    reserve.reservedTables = {QStringLiteral("GRUPO")};
    reserve.lockTimeoutSeconds = 2;
    connection.startTransaction(reserve);
    connection.execute(QStringLiteral("INSERT INTO GRUPO (ID, NOME) VALUES (?, ?)"),
                       {2, QStringLiteral("Segundo")});

    const auto second = station();
    second->open();
    QElapsedTimer waited;
    waited.start();
    EXPECT_THROW(second->startTransaction(reserve), LockConflict);
    // Firebird counts a lock time-out in whole seconds of its own clock: at least one of two.
    EXPECT_GE(waited.elapsed(), 900); // it waited for the reservation, then gave up
    EXPECT_FALSE(second->inTransaction());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM GRUPO")).asInt(), 1);

    connection.commit();
    second->startTransaction(reserve);
    EXPECT_EQ(count(*second, QStringLiteral("GRUPO")), 2); // the first one's row, committed
    second->commit();

    // A scope started with options owns its transaction: undone unless committed, and never
    // joined to one already running.
    {
        TransactionScope scope(*second, reserve);
        second->execute(QStringLiteral("INSERT INTO GRUPO (ID, NOME) VALUES (?, ?)"),
                        {3, QStringLiteral("Terceiro")});
        EXPECT_THROW({ TransactionScope inner(*second, reserve); }, Platform::Failure);
        EXPECT_TRUE(second->inTransaction());
    }
    EXPECT_FALSE(second->inTransaction());
    EXPECT_EQ(count(*second, QStringLiteral("GRUPO")), 2);
}

TEST_P(Locks, ALockedRowIsRefusedAtOnceToANoWaitTransactionAndFreedWithItsTransaction) {
    TransactionOptions noWait;
    noWait.noWait = true;
    connection.startTransaction(noWait);
    const std::optional<Row> mine = connection.lockRow(
        QStringLiteral("TIPOS"), QStringLiteral("ID"), 1, {QStringLiteral("ID"), "TEXTO"});
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->value(1).asString(), QStringLiteral("Conceição"));
    EXPECT_FALSE(connection.lockRow(QStringLiteral("TIPOS"), QStringLiteral("ID"), 99, {"ID"}));

    const auto second = station();
    second->startTransaction(noWait);
    QElapsedTimer waited;
    waited.start();
    EXPECT_THROW(second->lockRow(QStringLiteral("TIPOS"), QStringLiteral("ID"), 1, {"ID"}),
                 LockConflict);
    EXPECT_LT(waited.elapsed(), 2000);
    second->rollback();
    second->startTransaction(noWait);
    EXPECT_TRUE(second->lockRow(QStringLiteral("TIPOS"), QStringLiteral("ID"), 2, {"ID"}));
    second->rollback();

    connection.rollback();
    second->startTransaction(noWait);
    EXPECT_TRUE(second->lockRow(QStringLiteral("TIPOS"), QStringLiteral("ID"), 1, {"ID"}));
    second->commit();
}

std::string nameOf(const ::testing::TestParamInfo<Backend>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Backends, DataLayer, ::testing::ValuesIn(backends), nameOf);
INSTANTIATE_TEST_SUITE_P(Backends, CachedDataSet, ::testing::ValuesIn(backends), nameOf);
INSTANTIATE_TEST_SUITE_P(Backends, NoBaseTable, ::testing::Values(backends[2]), nameOf);
INSTANTIATE_TEST_SUITE_P(Backends, Locks, ::testing::Values(backends[0], backends[1], backends[2]),
                         nameOf);

} // namespace
