// The library routines of the trip assembly: next code, mask stripping, kind of customer.
#include "AssemblyFixture.h"

#include "trips/ViagemTitulo.Controller.Dao.h"
#include "trips/uBiblioteca.h"

using Testing::AssemblyTest;

namespace {

// Checks three library routines of the trips code. Tables of input and expected output cover the
// two pure string functions, while the code generator runs on a real database through the
// AssemblyTest fixture. There the tests insert rows with otherStation, call fGeraCodigo and read
// m_messages, because a failure shows up as a recorded message plus a zero result, not as an
// exception.
TEST(fTiraMascara, RemovesTheEightMaskCharactersOnly) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"(11) 3456-7890", "11 34567890"},        // a telephone keeps its space
        {"ABC-1234", "ABC1234"},                  // a plate
        {"12.345.678/0001-90", "12345678000190"}, // CNPJ
        {"a.b-c/d\\e,f;g(h)i", "abcdefghi"},      // each of the eight
        {"São João_#*:+ 7", "São João_#*:+ 7"},   // everything else stays in place
        {"", ""},
        {"./\\-,;()", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fTiraMascara(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The match is exact in case, spacing and length, so "f", " F" and "FF" fall to 2 like the empty
// string. A 2 therefore means "not F" and does not prove that "J" was read.
TEST(fConverteTipoCli, OneOnlyForExactlyF) {
    const struct {
        const char* in;
        int32_t out;
    } cases[] = {{"F", 1}, {"J", 2}, {"f", 2}, {"", 2}, {" F", 2}, {"F ", 2}, {"FF", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(TViagemTituloDao::fConverteTipoCli(QString::fromUtf8(c.in)), c.out)
            << '"' << c.in << '"';
}

class fGeraCodigoTest : public AssemblyTest {};

TEST_F(fGeraCodigoTest, StoredMaximumPlusOne) {
    const auto next = [] {
        return std::pair{fGeraCodigo(QStringLiteral("VIAGENS"), QStringLiteral("ID")),
                         fGeraCodigo(QStringLiteral("VIAGENS"), QStringLiteral("COD_VIAGEM"))};
    };
    EXPECT_EQ(next(), std::pair(1, 1)); // empty table
    otherStation(QStringLiteral("INSERT INTO VIAGENS (ID, COD_VIAGEM) VALUES (7, NULL);"));
    // The row (7, NULL) gives 7 + 1 = 8 for ID, while a column holding only nulls counts as zero
    // and starts at 1.
    EXPECT_EQ(next(), std::pair(8, 1)); // only nulls in the column
    otherStation(QStringLiteral("INSERT INTO VIAGENS (ID, COD_VIAGEM) VALUES (3, 41);"));
    // The new ID 3 is below 7, so the next ID stays 8: the highest value counts, not the latest
    // row. COD_VIAGEM goes from 41 to 42.
    EXPECT_EQ(next(), std::pair(8, 42));
    EXPECT_TRUE(m_messages.messages().isEmpty());
}

TEST_F(fGeraCodigoTest, FailureShowsTheErrorAndGivesZero) {
    // A pair is refused before its text can act as SQL: one for a table and column that do exist,
    // one for SQL inside the column name, one for lower case alone.
    const struct {
        const char* table;
        const char* column;
    } refused[] = {
        {"PEDIDO", "COD_CLI"},
        {"VIAGENS", "ID) FROM VIAGENS; DELETE FROM VIAGENS --"},
        {"viagens", "id"},
    };
    for (const auto& c : refused) {
        m_messages.clear();
        EXPECT_EQ(fGeraCodigo(QString::fromUtf8(c.table), QString::fromUtf8(c.column)), 0)
            << c.table << '.' << c.column;
        ASSERT_EQ(m_messages.messages().size(), 1);
        EXPECT_EQ(m_messages.messages()[0].kind, Platform::MessageKind::Error);
        EXPECT_TRUE(m_messages.messages()[0].text.startsWith(
            QStringLiteral("Erro na função [fGeraCodigo]:  Tabela ou campo não permitido")))
            << m_messages.messages()[0].text.toStdString();
    }

    // The database cannot be reached: the error is the database's own.
    connection().close();
    connection().setParam(QStringLiteral("DATABASE"), m_folder.file(QStringLiteral("none.fdb")));
    m_messages.clear();
    EXPECT_EQ(fGeraCodigo(QStringLiteral("VIAGENS"), QStringLiteral("ID")), 0);
    ASSERT_EQ(m_messages.messages().size(), 1);
    const QString text = m_messages.messages()[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Erro na função [fGeraCodigo]:  ")));
    // The prefix alone would pass the check above, so the length proves that some database text
    // follows it without fixing the wording.
    EXPECT_GT(text.size(), QStringLiteral("Erro na função [fGeraCodigo]:  ").size());
}

} // namespace
