// The start-up warm-up of the embedded engine: it holds the database open until finished, never
// touches a database on a server, and leaves failures to the real connection.
#include "database/EngineWarmUp.h"
#include "database/Connection.h"
#include "support/FirebirdFixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

using Database::EngineWarmUp;

namespace {

// User attachments to the database, the asking one included.
qint64 attachments(Database::Connection& connection) {
    Database::Query query(connection, QStringLiteral("select count(*) from mon$attachments "
                                                     "where mon$system_flag = 0"));
    query.open();
    return query.field(0).asInt();
}

class EngineWarmUpTest : public ::testing::Test {
protected:
    void TearDown() override { EngineWarmUp::finish(); }
    Testing::FirebirdDatabase database;
};

// The connection module's first connection takes the warm-up's attachment over; whatever the
// password, since the embedded engine asks none.
TEST_F(EngineWarmUpTest, TheFirstMatchingConnectionTakesTheAttachmentOver) {
    EngineWarmUp::start(database.path());
    EXPECT_TRUE(EngineWarmUp::running());

    Database::Connection connection;
    database.configure(connection);
    connection.setParam(QStringLiteral("USER_NAME"), QStringLiteral("sysdba"));
    connection.setParam(QStringLiteral("PASSWORD"), QStringLiteral("qualquer"));
    connection.open();
    EXPECT_FALSE(EngineWarmUp::running());
    EXPECT_EQ(attachments(connection), 1);

    // It is an attachment like any other: it works, closes and opens again.
    connection.close();
    connection.open();
    EXPECT_EQ(attachments(connection), 1);
}

// A connection that asks for something else attaches on its own; the warm-up's attachment keeps
// the database open until it is finished.
TEST_F(EngineWarmUpTest, AnotherConnectionLeavesTheAttachmentUntilFinished) {
    EngineWarmUp::start(database.path());

    Database::Connection connection;
    database.configure(connection);
    connection.setParam(QStringLiteral("ServerCharSet"), QStringLiteral("NONE"));
    connection.open();
    EXPECT_TRUE(EngineWarmUp::running());
    EXPECT_EQ(attachments(connection), 2);

    EngineWarmUp::finish();
    EXPECT_FALSE(EngineWarmUp::running());
    EXPECT_EQ(attachments(connection), 1);
    EngineWarmUp::finish(); // a second finish has nothing left to do
}

TEST_F(EngineWarmUpTest, StartsNothingForAServerOrAnEmptyPath) {
    for (const char* path : {"", "   ", "servidor:/dados/corvana.fdb", "servidor/3051:C:\\x.fdb",
                             "inet://servidor/corvana"}) {
        SCOPED_TRACE(path);
        EngineWarmUp::start(QString::fromLatin1(path));
        EXPECT_FALSE(EngineWarmUp::running());
    }
}

TEST_F(EngineWarmUpTest, AMissingFileIsLeftToTheRealConnectionToReport) {
    const QString missing = database.path() + QStringLiteral(".nao-existe");
    EngineWarmUp::start(missing);
    EXPECT_TRUE(EngineWarmUp::running());

    Database::Connection connection;
    database.configure(connection);
    connection.setParam(QStringLiteral("DATABASE"), missing);
    EXPECT_THROW(connection.open(), std::exception);
    EXPECT_FALSE(connection.lastError().isEmpty());
    EXPECT_NO_THROW(EngineWarmUp::finish());
}

// The full name of the ICU library the process runs on.
std::string loadedIcu() {
    std::string path;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const char* slash = std::strrchr(info->dlpi_name, '/');
            if (slash == nullptr || std::strncmp(slash + 1, "libicuuc.so.", 12) != 0)
                return 0;
            static_cast<std::string*>(data)->assign(info->dlpi_name);
            return 1;
        },
        &path);
    return path;
}

// The engine's search for ICU: a version that is not installed is refused at once, from the
// folder of the installed ICU (the loader's message names the full path, which a search would
// not); the installed version and every other library load as usual.
TEST(IcuLookup, AnswersTheEnginesSearchFromTheInstalledFolder) {
    const std::string icu = loadedIcu();
    ASSERT_FALSE(icu.empty()) << "Qt runs on ICU";
    const std::string folder = icu.substr(0, icu.rfind('/') + 1);

    for (const char* missing : {"libicuuc.so.419", "libicuuc.so.4_19", "libicui18n.so.5"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(dlopen(missing, RTLD_LAZY), nullptr);
        const char* error = dlerror();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(std::string(error).rfind(folder + missing, 0), 0u) << error;
    }

    void* installed = dlopen(icu.substr(folder.size()).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_NE(installed, nullptr) << dlerror();
    if (installed != nullptr)
        dlclose(installed);

    void* zlib = dlopen("libz.so.1", RTLD_LAZY);
    EXPECT_NE(zlib, nullptr) << dlerror();
    if (zlib != nullptr)
        dlclose(zlib);
    EXPECT_EQ(dlopen("libcorvana-nao-existe.so.1", RTLD_LAZY), nullptr);
}

} // namespace
