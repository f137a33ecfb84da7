// Database failures told so the user can act on them: what happened and what to do, in
// Portuguese, then the engine's own text. Each case runs on a real embedded Firebird file that
// has the fault.
#include "database/Connection.h"
#include "platform/Failure.h"
#include "support/FirebirdFixture.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Database;

namespace {

// The text of the failure the work throws, empty when it throws none.
template <typename F> QString failureOf(F&& work) {
    try {
        work();
    } catch (const Platform::Failure& failure) {
        return failure.text();
    }
    return {};
}

TEST(EngineFailure, AStatementOnADatabaseThatLacksATableOrColumnSaysWhich) {
    struct Case {
        const char* script;    // what the database lacks
        const char* statement; // what the program runs on it
        const char* advice;    // the first line of the message
        const char* engine;    // and the engine's text after it
    };
    const Case cases[] = {
        {"ALTER TABLE VIAGENS DROP ENVIADO", "UPDATE VIAGENS SET ENVIADO = ? WHERE ID = ?",
         "A tabela VIAGENS não tem a coluna ENVIADO: confira a versão do banco.", "Column unknown"},
        // By its alias in a join, the table named is the aliased one.
        {"ALTER TABLE VIAGENS DROP ENVIADO",
         "SELECT P.NR_PEDIDO, V.ENVIADO FROM PEDIDO P\n LEFT JOIN VIAGENS V ON V.ID = P.COD_VIAGEM "
         "WHERE P.NR_PEDIDO = ? AND V.ID = ?",
         "A tabela VIAGENS não tem a coluna ENVIADO: confira a versão do banco.", "Column unknown"},
        // Unqualified among two tables: no table is named rather than a wrong one.
        {"ALTER TABLE VIAGENS DROP ENVIADO",
         "SELECT ENVIADO FROM PEDIDO, VIAGENS WHERE PEDIDO.COD_VIAGEM = ? AND VIAGENS.ID = ?",
         "O banco não tem a coluna ENVIADO: confira a versão do banco.", "Column unknown"},
        {"DROP TABLE VIAGENS", "SELECT ID FROM VIAGENS WHERE ID = ? AND COD_ROTA = ?",
         "O banco não tem a tabela VIAGENS: confira a versão do banco.", "Table unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Testing::FirebirdDatabase database(QString::fromUtf8(c.script));
        Connection connection;
        database.configure(connection);
        const QStringList lines = failureOf([&] {
                                      connection.execute(QString::fromUtf8(c.statement), {1, 2});
                                  }).split(u'\n');
        ASSERT_GE(lines.size(), 2) << lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.first(), QString::fromUtf8(c.advice));
        EXPECT_TRUE(lines.join(u'\n').contains(QLatin1String(c.engine)))
            << lines.join(u'\n').toStdString();
    }
}

TEST(EngineFailure, ATextTheConnectionCannotTakeNamesTheCustomerAndTheField) {
    // A suite database whose customer texts are UTF-8, holding a name and a note in Chinese.
    Testing::FirebirdDatabase database(
        QStringLiteral("ALTER TABLE CADASTRO DROP NOME;"
                       "ALTER TABLE CADASTRO ADD NOME VARCHAR(80) CHARACTER SET UTF8;"
                       "ALTER TABLE CADASTRO ADD OBS BLOB SUB_TYPE TEXT CHARACTER SET UTF8"));
    {
        // Written as raw bytes through a connection without character set: "李" in UTF-8 is
        // E6 9D 8E, which the statement's Windows-1252 text carries as "æ", U+009D and "Ž".
        Connection raw;
        database.configure(raw);
        raw.setParam(QStringLiteral("ServerCharSet"), QStringLiteral("NONE"));
        const QString li = QStringLiteral("\u00E6\u009D\u017D");
        raw.execute(QStringLiteral("INSERT INTO CADASTRO (CODCAD, NOME, TIPO) VALUES (1, 'Ana', "
                                   "'CL')"));
        raw.execute(QStringLiteral("INSERT INTO CADASTRO (CODCAD, NOME, TIPO) VALUES (123, 'Li ") %
                    li % QStringLiteral("', 'CL')"));
        raw.execute(QStringLiteral("INSERT INTO CADASTRO (CODCAD, NOME, OBS, TIPO) VALUES (124, "
                                   "'Bia', 'Rua ") %
                    li % QStringLiteral("', 'CL')"));
    }
    Connection connection;
    database.configure(connection);
    connection.setKeepConnection(true);

    struct Case {
        const char* statement;
        int readBefore; // rows read before the one at fault
        const char* advice;
    };
    const Case cases[] = {
        {"SELECT CODCAD, NOME FROM CADASTRO WHERE TIPO = ? ORDER BY CODCAD", 1,
         "O cliente 123 tem no campo NOME caracteres que a conexão WIN1252 não aceita"},
        // A text blob fails halfway through its reading.
        {"SELECT NOME, OBS, CODCAD FROM CADASTRO WHERE TIPO = ? AND CODCAD > 123", 0,
         "O cliente 124 tem no campo OBS caracteres que a conexão WIN1252 não aceita"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Query query(connection, QString::fromUtf8(c.statement));
        int read = 0;
        const QString text = failureOf([&] {
            for (query.open({QStringLiteral("CL")}); !query.eof(); query.next())
                ++read;
        });
        EXPECT_EQ(read, c.readBefore);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.advice))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("Cannot transliterate"))) << text.toStdString();
        query.close();
    }
    // The failed reads leave nothing open behind them: the connection goes on and ends cleanly.
    Query count(connection, QStringLiteral("SELECT COUNT(*) FROM CADASTRO"));
    count.open();
    EXPECT_EQ(count.field(0).asInt(), 3);
    count.close();
    EXPECT_NO_THROW(connection.close());
}

TEST(EngineFailure, AFileHeldByAnotherProgramIsInUse) {
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty())
        GTEST_SKIP() << "isql-fb (firebird3.0-utils) is not installed";
    Testing::FirebirdDatabase database;
    // Firebird's own query tool, with an engine of its own in the system's configuration (not
    // the programs' shared mode), holds the file open.
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("FIREBIRD"));
    holder.setProcessEnvironment(environment);
    holder.start(isql, {QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("SYSDBA"),
                        database.path()});
    ASSERT_TRUE(holder.waitForStarted());
    holder.write("SELECT 'PRONTO' FROM RDB$DATABASE;\n");
    QByteArray output;
    while (!output.contains("PRONTO") && holder.waitForReadyRead(30000))
        output += holder.readAllStandardOutput();
    ASSERT_TRUE(output.contains("PRONTO")) << output.toStdString();

    Connection connection;
    database.configure(connection);
    const QString text = failureOf([&] { connection.open(); });
    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished(30000));

    EXPECT_TRUE(
        text.startsWith(QStringLiteral("O banco de dados está em uso por outro programa (") %
                        database.path() % u')'))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("lock"))) << text.toStdString();
}

} // namespace
