/*
 * Gives tests Firebird databases of their own and, on request, a connection module attached to
 * one. The first database makes a template file from the schema; it and later ones are copies,
 * placed in a private folder or in the shared server's folder. The path and password settled at
 * construction are what configure() hands to connections, including the one that runs the test's
 * script.
 */
#include "support/FirebirdFixture.h"

#include "Schema.h"
#include "platform/Failure.h"
#include "support/FirebirdServer.h"

#include <QFile>

#include <atomic>
#include <memory>

#include <unistd.h>

namespace Testing {

namespace {

// The schema file made once per process; every database starts as a copy of it.
QString templatePath() {
    // Both statics are set on the first call, folder first because the lambda uses it; the folder
    // is deleted at process exit.
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("schema.fdb"));
        Database::createFirebirdDatabase(file, QStringLiteral("SYSDBA"), QString(),
                                         Fixtures::schemaSql());
        return file;
    }();
    return path;
}

} // namespace

FirebirdDatabase::FirebirdDatabase(FirebirdEngine engine, const QString& script)
    : m_engine(engine) {
    if (engine == FirebirdEngine::Embedded) {
        m_file = m_path = m_dir.filePath(QStringLiteral("corvana.fdb"));
    } else {
        static std::atomic<int> counter{0};
        const FirebirdServer& server = FirebirdServer::shared();
        // Process number and counter keep names apart when several test processes share one
        // server: corvana-4321-1.fdb, then corvana-4321-2.fdb.
        const QString name = QStringLiteral("corvana-%1-%2.fdb").arg(getpid()).arg(++counter);
        m_file = server.folder() + u'/' + name;
        m_path = server.databasePath(name);
        m_password = server.password();
    }
    if (!m_dir.isValid() || !QFile::copy(templatePath(), m_file))
        throw Platform::Failure(QStringLiteral("Não foi possível criar o banco de teste."));
    QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
    if (!script.isEmpty())
        run(script);
}

FirebirdDatabase::~FirebirdDatabase() {
    // An embedded file goes with m_dir.
    if (m_engine == FirebirdEngine::Server)
        QFile::remove(m_file);
}

void FirebirdDatabase::configure(Database::Connection& connection) const {
    connection.setDriver(Database::Driver::Firebird);
    connection.clearParams();
    connection.setParam(QStringLiteral("DATABASE"), m_path);
    connection.setParam(QStringLiteral("USER_NAME"), QStringLiteral("SYSDBA"));
    if (!m_password.isEmpty())
        connection.setParam(QStringLiteral("PASSWORD"), m_password);
    connection.setParam(QStringLiteral("SQLDialect"), QStringLiteral("3"));
    connection.setParam(QStringLiteral("ServerCharSet"), QStringLiteral("WIN1252"));
}

void FirebirdDatabase::run(const QString& script) const {
    Database::Connection connection;
    configure(connection);
    connection.setKeepConnection(true);
    Database::executeScript(connection, script);
}

ConnectedModule::ConnectedModule(const FirebirdDatabase& database) : m_previous(DmConexao) {
    if (database.engine() == FirebirdEngine::Embedded) {
        if (!m_module.ConectaLocal(database.path()))
            throw Platform::Failure(m_module.FBConnection.lastError());
    } else {
        database.configure(m_module.FBConnection);
        m_module.FBConnection.open();
    }
    // Installed only once connected, so a throw above leaves DmConexao as it was.
    DmConexao = &m_module;
}

ConnectedModule::~ConnectedModule() {
    // Nested modules must end in reverse order of creation, or this puts back a pointer to a dead
    // one.
    DmConexao = m_previous;
}

} // namespace Testing
