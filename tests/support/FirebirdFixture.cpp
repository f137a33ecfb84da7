#include "support/FirebirdFixture.h"

#include "Schema.h"
#include "platform/Failure.h"

#include <QFile>

#include <memory>

namespace Testing {

namespace {

// The schema file made once per process; every database starts as a copy of it.
QString templatePath() {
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

FirebirdDatabase::FirebirdDatabase(const QString& script)
    : m_path(m_dir.filePath(QStringLiteral("corvana.fdb"))) {
    if (!m_dir.isValid() || !QFile::copy(templatePath(), m_path))
        throw Platform::Failure(QStringLiteral("Não foi possível criar o banco de teste."));
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    if (!script.isEmpty())
        run(script);
}

void FirebirdDatabase::configure(Database::Connection& connection) const {
    connection.setDriver(Database::Driver::Firebird);
    connection.clearParams();
    connection.setParam(QStringLiteral("DATABASE"), m_path);
    connection.setParam(QStringLiteral("USER_NAME"), QStringLiteral("SYSDBA"));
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
    if (!m_module.ConectaLocal(database.path()))
        throw Platform::Failure(m_module.FBConnection.lastError());
    DmConexao = &m_module;
}

ConnectedModule::~ConnectedModule() {
    DmConexao = m_previous;
}

} // namespace Testing
