// SIGTERM to the running program, once the Firebird client is loaded: the client alone would
// shut its engine down under the program and let it run on without its data. The program ends
// its message loop instead, as closing its window does, and its database is still open for the
// modules to close.
#include "database/Connection.h"
#include "shell/Application.h"
#include "support/FirebirdFixture.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace Testing {
std::unique_ptr<QApplication> createApplication(int& argc, char** argv) {
    return std::make_unique<TApplication>(argc, argv);
}
} // namespace Testing

namespace {

constexpr int LoopStillRunning = 99;

TEST(Signal, TerminationEndsTheMessageLoopAndTheDatabaseStaysOpen) {
    Testing::FirebirdDatabase database(QStringLiteral("CREATE TABLE T (ID INTEGER)"));
    Database::Connection connection;
    database.configure(connection);
    connection.setKeepConnection(true);
    connection.open();

    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    QTimer::singleShot(30000, [] { QCoreApplication::exit(LoopStillRunning); });
    EXPECT_EQ(QCoreApplication::exec(), 0);

    EXPECT_NO_THROW(connection.execute(QStringLiteral("INSERT INTO T (ID) VALUES (1)")));
    Database::Query query(connection, QStringLiteral("SELECT COUNT(*) FROM T"));
    query.open();
    EXPECT_EQ(query.field(0).asInt(), 1);
}

} // namespace
