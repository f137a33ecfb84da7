// Values through a real embedded Firebird file: what goes in comes back exactly.
#include "database/Backend.h"
#include "database/Connection.h"
#include "platform/Failure.h"
#include "support/FirebirdFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Database;

namespace {

// Sends values of many SQL types through one table and compares what a later query returns. The
// suite shares a single database, built before its first test and dropped after the last, while
// each test has its own connection and starts with an empty table. Most tests go through
// roundTrip, which inserts one value and selects it again by its ID; the others use the connection
// directly to look at stored bytes, error texts, prepared statements and engine settings. The
// closing test needs no database and checks how a path is classified as embedded or server.
class FirebirdTypes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        database = std::make_unique<Testing::FirebirdDatabase>(QStringLiteral(
            "CREATE TABLE TIPOS (ID INTEGER NOT NULL PRIMARY KEY, TEXTO VARCHAR(20), "
            "SEM_CONJUNTO VARCHAR(20) CHARACTER SET NONE, FIXO CHAR(6), "
            "COORD NUMERIC(18,12), VALOR NUMERIC(15,2), REAL_ DOUBLE PRECISION, DIA DATE, "
            "MOMENTO TIMESTAMP, HORA TIME, MEMO BLOB SUB_TYPE TEXT)"));
    }
    // Without this the static pointer would keep the database until the program's static objects
    // are destroyed, after the test run is over.
    static void TearDownTestSuite() { database.reset(); }

    void SetUp() override {
        database->configure(connection);
        connection.setKeepConnection(true);
        // The table outlives each test, so rows of the previous one have to go: tests count rows
        // from zero and insert the fixed ID 1.
        connection.execute(QStringLiteral("DELETE FROM TIPOS"));
    }

    // Inserts one value into a column and reads it back through a fresh query.
    Value roundTrip(const QString& column, const Value& value) {
        // The column name is joined into the SQL because a "?" can stand only for a value. The ID
        // is raised before use, so the first row of a test gets 1 and repeated calls never collide
        // on the primary key.
        connection.execute(QStringLiteral("INSERT INTO TIPOS (ID, ") % column %
                               QStringLiteral(") VALUES (?, ?)"),
                           {++lastId, value});
        Query query(connection, QStringLiteral("SELECT ") % column %
                                    QStringLiteral(" FROM TIPOS WHERE ID = ?"));
        query.open({lastId});
        // A fatal ASSERT_ cannot be used here, since it returns without a value and this function
        // returns one.
        EXPECT_FALSE(query.eof());
        return query.field(0);
    }

    static inline std::unique_ptr<Testing::FirebirdDatabase> database;
    Connection connection;
    // ID of the last row inserted by roundTrip. GoogleTest builds a new fixture for each test, so
    // it restarts at 0, which fits the emptied table.
    int lastId = 0;
};

TEST_F(FirebirdTypes, TextTravelsAsWin1252) {
    // The euro sign, œ and Ÿ sit between 0x80 and 0x9F in Windows-1252, where Latin-1 has control
    // codes, so mixing up the two would fail here. A null QString equals an empty one in Qt, so
    // the last entry passes for either.
    for (const QString& text : {QStringLiteral("Conceição Ação"), QStringLiteral("€ 1.234,56"),
                                QStringLiteral("Müller ÆØÅ œ Ÿ"), QString()}) {
        EXPECT_EQ(roundTrip(QStringLiteral("TEXTO"), text).asString(), text);
    }
}

TEST_F(FirebirdTypes, AColumnWithoutCharacterSetIsReadAsWin1252) {
    const QString text = QStringLiteral("São € Ção");
    EXPECT_EQ(roundTrip(QStringLiteral("SEM_CONJUNTO"), text).asString(), text);
    // And the bytes stored are Windows-1252 ones, as the suite's own programs expect.
    Query raw(connection, QStringLiteral("SELECT CAST(SEM_CONJUNTO AS VARCHAR(20) CHARACTER SET "
                                         "OCTETS) FROM TIPOS WHERE ID = ?"));
    // roundTrip has left lastId at the row just written; the OCTETS cast then delivers its bytes
    // without character conversion.
    raw.open({lastId});
    // One byte per character, nine in all: ã is E3, the euro sign 80 and Ç C7.
    EXPECT_EQ(raw.field(0).asBytes(), QByteArray("S\xE3o \x80 \xC7\xE3o"));
}

TEST_F(FirebirdTypes, TextWithoutAWin1252ByteIsRefusedAndNothingIsStored) {
    EXPECT_THROW(connection.execute(QStringLiteral("INSERT INTO TIPOS (ID, TEXTO) VALUES (1, ?)"),
                                    {QStringLiteral("Ωmega")}),
                 Platform::Failure);
    // The row count shows that the refused letter was not replaced by some other character and
    // stored anyway.
    Query count(connection, QStringLiteral("SELECT COUNT(*) FROM TIPOS"));
    count.open();
    EXPECT_EQ(count.field(0).asInt(), 0);
}

TEST_F(FirebirdTypes, TooLongTextFailsWithTheDatabasesOwnMessage) {
    try {
        // One character more than the column holds.
        roundTrip(QStringLiteral("TEXTO"), QString(21, u'x'));
        FAIL() << "a 21-character text went into VARCHAR(20)";
    } catch (const Platform::Failure& failure) {
        EXPECT_TRUE(failure.text().contains(QStringLiteral("truncation")))
            << failure.text().toStdString();
    }
}

TEST_F(FirebirdTypes, FixedLengthTextComesBackPaddedToItsLength) {
    // "AB" gets four blanks to fill CHAR(6). The second text fills all six characters, so nothing
    // is added, although it would take 12 bytes in UTF-8.
    EXPECT_EQ(roundTrip(QStringLiteral("FIXO"), QStringLiteral("AB")).asString(),
              QStringLiteral("AB    "));
    EXPECT_EQ(roundTrip(QStringLiteral("FIXO"), QStringLiteral("ÇÃÕÉ€Z")).asString(),
              QStringLiteral("ÇÃÕÉ€Z"));
}

TEST_F(FirebirdTypes, Numeric18_12IsExactAtTheEdgesOfItsRange) {
    // With 12 decimals the value is held as a 64-bit integer, so the first two entries are the
    // largest and smallest such integers with the point moved. The next two are a single unit
    // either side of zero.
    for (const char* text : {"9223372.036854775807", "-9223372.036854775808", "0.000000000001",
                             "-0.000000000001", "-23.550519900000", "0.000000000000"}) {
        const Value back = roundTrip(QStringLiteral("COORD"), Decimal::fromString(text));
        // Fatal, because the checks below read the value as a decimal.
        ASSERT_EQ(back.type(), ValueType::Decimal) << text;
        EXPECT_EQ(back.asDecimal().scale, 12);
        EXPECT_EQ(back.asString(), QString::fromLatin1(text));
    }
    // A double goes in as the decimal of its shortest text, not as its binary neighbour.
    EXPECT_EQ(roundTrip(QStringLiteral("COORD"), 0.1).asString(), "0.100000000000");
    // Three decimals into a column of two: the half is rounded up, 1520.755 to 1520.76.
    EXPECT_EQ(roundTrip(QStringLiteral("VALOR"), Decimal::fromString("1520.755")).asString(),
              "1520.76");
}

TEST_F(FirebirdTypes, NumberOutOfRangeFailsInsteadOfWrapping) {
    // 9223373 at scale 12 would need 9223373000000000000 units, above the 64-bit limit of
    // 9223372036854775807.
    EXPECT_THROW(roundTrip(QStringLiteral("COORD"), Decimal::fromString("9223373")),
                 Platform::Failure);
}

TEST_F(FirebirdTypes, DatesTimesDoublesAndBlobs) {
    EXPECT_EQ(roundTrip(QStringLiteral("DIA"), QDate(2024, 2, 29)).asDate(), QDate(2024, 2, 29));
    // Firebird counts days from 17 November 1858, so this date is stored as a negative number.
    EXPECT_EQ(roundTrip(QStringLiteral("DIA"), QDate(1858, 11, 16)).asDate(), QDate(1858, 11, 16));
    const QDateTime moment(QDate(2023, 12, 31), QTime(23, 59, 58, 123));
    EXPECT_EQ(roundTrip(QStringLiteral("MOMENTO"), moment).asDateTime(), moment);
    EXPECT_EQ(roundTrip(QStringLiteral("HORA"), QTime(7, 8, 9)).asTime(), QTime(7, 8, 9));
    EXPECT_EQ(roundTrip(QStringLiteral("REAL_"), -46.6333088).asDouble(), -46.6333088);
    // The distinct ending reveals a memo that was cut short on the way.
    const QString memo = QString(20000, u'ç') + QStringLiteral("fim");
    EXPECT_EQ(roundTrip(QStringLiteral("MEMO"), memo).asString(), memo);
}

TEST_F(FirebirdTypes, NullGoesInAndComesBackAsNull) {
    for (const char* column : {"TEXTO", "FIXO", "COORD", "DIA", "MOMENTO"})
        EXPECT_TRUE(roundTrip(QString::fromLatin1(column), Value()).isNull()) << column;
    Query query(connection, QStringLiteral("SELECT COUNT(*) FROM TIPOS WHERE COORD IS NULL"));
    query.open();
    // Each of the five inserts fills only ID and its own column, and the COORD one passes null, so
    // COORD is null in every row.
    EXPECT_EQ(query.field(0).asInt(), 5);
}

TEST_F(FirebirdTypes, StatementsArePreparedOnceAndRunManyTimes) {
    Statement insert(connection, QStringLiteral("INSERT INTO TIPOS (ID, TEXTO) VALUES (?, ?)"));
    for (int i = 1; i <= 50; ++i)
        EXPECT_EQ(insert.execute({i, QString::number(i)}), 1);
    Statement update(connection, QStringLiteral("UPDATE TIPOS SET TEXTO = ? WHERE ID > ?"));
    // IDs 41 to 50 match, and execute returns the number of rows changed.
    EXPECT_EQ(update.execute({QStringLiteral("x"), 40}), 10);
    EXPECT_THROW(update.execute({QStringLiteral("x")}), Platform::Failure); // one "?" unfilled
}

TEST_F(FirebirdTypes, ErrorsCarryTheDatabasesText) {
    try {
        connection.execute(QStringLiteral("SELECT * FROM TABELA_QUE_NAO_EXISTE"));
        FAIL();
    } catch (const Platform::Failure& failure) {
        EXPECT_TRUE(failure.text().contains(QStringLiteral("TABELA_QUE_NAO_EXISTE")))
            << failure.text().toStdString();
    }
    // The table starts empty, so this first insert succeeds and the identical one below breaks the
    // primary key.
    connection.execute(QStringLiteral("INSERT INTO TIPOS (ID) VALUES (1)"));
    try {
        connection.execute(QStringLiteral("INSERT INTO TIPOS (ID) VALUES (1)"));
        FAIL();
    } catch (const Platform::Failure& failure) {
        EXPECT_TRUE(failure.text().contains(QStringLiteral("PRIMARY")) ||
                    failure.text().contains(QStringLiteral("unique")))
            << failure.text().toStdString();
    }
}

TEST_F(FirebirdTypes, AnOpenFailureKeepsTheDatabasesText) {
    Connection other;
    // A file name that does not exist beside the suite's database; the suffix is unusual enough to
    // be recognised in the error text.
    other.setParam(QStringLiteral("DATABASE"), database->path() + QStringLiteral(".nada"));
    other.setParam(QStringLiteral("USER_NAME"), QStringLiteral("SYSDBA"));
    EXPECT_THROW(other.open(), Platform::Failure);
    EXPECT_FALSE(other.isOpen());
    EXPECT_TRUE(other.lastError().contains(QStringLiteral(".nada")))
        << other.lastError().toStdString();
}

// The engine in this process keeps a desktop-sized page cache (the server-sized default would be
// 2048 pages).
TEST_F(FirebirdTypes, TheEmbeddedEngineKeepsADesktopSizedPageCache) {
    Query query(connection, QStringLiteral("SELECT MON$PAGE_BUFFERS FROM MON$DATABASE"));
    query.open();
    EXPECT_EQ(query.field(0).asInt(), 256);
}

TEST(FirebirdPath, ServerPartDecidesBetweenEmbeddedAndServer) {
    // A single letter before the colon is a drive, not a host. Slashes alone do not make a server,
    // nor does a colon that comes right after a slash, nor a network name without a share.
    for (const char* path :
         {"/dados/corvana.fdb", "C:\\Corvana\\DADOS.FDB", "dados.fdb", "c:/x.fdb",
          "servidor/3051/corvana.fdb", "\\\\servidor", "dados/:x.fdb"})
        EXPECT_FALSE(Detail::hasServerPart(QString::fromLatin1(path))) << path;
    // A host of several letters before the colon, with or without a port, counts as a server; so
    // do the inet schemes in either case and a network path that goes on past the host.
    for (const char* path : {"servidor:/dados/corvana.fdb", "192.168.0.10:C:\\DADOS.FDB",
                             "servidor/3051:corvana", "inet://servidor/corvana",
                             "INET6://servidor/corvana", "\\\\servidor\\dados\\corvana.fdb"})
        EXPECT_TRUE(Detail::hasServerPart(QString::fromLatin1(path))) << path;
}

} // namespace
