#pragma once

#include "database/Connection.h"

#include <QMap>

#include <memory>
#include <optional>

// What each driver provides to Connection, Statement, Query and ClientDataSet. Not for use
// outside this library.
namespace Database::Detail {

class Cursor {
public:
    virtual ~Cursor() = default;
    // Reads the next row into row (resized to the column count); false at the end.
    virtual bool fetch(Row& row) = 0;
};

class PreparedStatement {
public:
    virtual ~PreparedStatement() = default;
    virtual const QList<ColumnInfo>& columns() const = 0;
    virtual int parameterCount() const = 0;
    // Both run inside the session's active transaction; the cursor must be destroyed before
    // that transaction ends.
    virtual std::unique_ptr<Cursor> openCursor(const Params& params) = 0;
    virtual qint64 execute(const Params& params) = 0; // rows affected
};

class Session {
public:
    virtual ~Session() = default;
    virtual void begin(const TransactionOptions& options) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    virtual std::unique_ptr<PreparedStatement> prepare(const QString& sql) = 0;
    // See Connection::lockRow; runs in the active transaction.
    virtual std::optional<Row> lockRow(const QString& table, const QString& keyColumn,
                                       const Value& key, const QStringList& columns) = 0;
    // The catalogue's description of the table whose name matches name (see
    // Connection::describeTable); runs in the active transaction, or in one of its own.
    virtual std::optional<TableDescription> describeTable(const QString& name) = 0;
};

// Of the tables found for a name, the one that a statement naming it would reach: the exact
// spelling first; then, for a name not in double quotes, any spelling; none otherwise.
// The spellings under which to look a table name up: as written, then (unless in double quotes)
// in upper and in lower case.
QStringList spellingsOf(const QString& name);
std::optional<TableDescription> pickTable(const QList<TableDescription>& found,
                                          const QString& name);

using ParamMap = QMap<QString, QString>;

std::unique_ptr<Session> openFirebird(const ParamMap& params);
// Attaches in this process to the database file at path, as SYSDBA (the embedded engine asks
// no password); for the start-up warm-up, which calls it on a thread of its own.
std::unique_ptr<Session> openEmbeddedFirebird(const QString& path);
// The warm-up's attachment to the file at path, handed over once (waiting for it when needed);
// null when there is none or it is to another file.
std::unique_ptr<Session> takeWarmUpSession(const QString& path);
// Creates the database file named by "DATABASE" (WIN1252, 8 KiB pages) and attaches to it.
std::unique_ptr<Session> createFirebird(const ParamMap& params);
std::unique_ptr<Session> openSqlServer(const ParamMap& params, int loginTimeoutSeconds);
// Any ODBC data source, by a whole connection string.
std::unique_ptr<Session> openOdbc(const QString& connectionString, int loginTimeoutSeconds);

// The ODBC connection string that openSqlServer uses (password included: never log it).
QString sqlServerConnectionString(const ParamMap& params, int loginTimeoutSeconds);

// True when a Firebird database name has a server part ("host:path", "host/3050:path",
// "inet://..."), false for a plain file path, which is opened embedded.
bool hasServerPart(const QString& database);

// Throws when the number of values does not match the statement's "?" markers.
void checkParameterCount(const PreparedStatement& statement, const Params& params);

} // namespace Database::Detail
