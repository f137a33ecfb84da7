#pragma once

#include "database/Value.h"
#include "platform/Failure.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Database {

namespace Detail {
class Session;
class PreparedStatement;
class Cursor;
} // namespace Detail

enum class Driver {
    Firebird,  // fbclient; a path without a server part is opened embedded, in this process
    SqlServer, // ODBC through FreeTDS
    // Any other ODBC data source, reached by the connection string in parameter
    // "CONNECTION_STRING" as it stands (the tests' PostgreSQL and SQLite, for instance).
    Odbc,
};

// One column of a result set, as the database describes it.
struct ColumnInfo {
    QString name;  // the name (or alias) of the result column, as the database spells it
    QString table; // the table it was read from; empty for an expression
    QString field; // the column's name in that table
    ValueType type = ValueType::Text;
    int length = 0;           // characters of a text column
    int precision = 0;        // digits of a decimal column
    int scale = 0;            // digits after the point of a decimal column
    bool fixedLength = false; // CHAR(n): read back with its padding, exactly n characters
    bool nullable = true;
    bool isBlob = false;
};

// One column of a table, as the database's own catalogue describes it.
struct TableColumn {
    QString name; // spelled as the database keeps it
    bool nullable = true;
    bool computed = false; // its value comes from an expression: never written
};

// A table as the catalogue describes it: its name as the database keeps it and its columns in
// order.
struct TableDescription {
    QString name;
    QList<TableColumn> columns;
};

// A lock that another transaction holds: one this transaction would not wait for, or waited
// for in vain (a lock time-out, a deadlock, an update conflict). Its text is the database's.
class LockConflict : public Platform::Failure {
public:
    explicit LockConflict(const QString& text, bool onTable = false)
        : Platform::Failure(text), m_onTable(onTable) {}
    // The lock refused was a whole table's (another transaction reserved it), not a row's.
    bool onTable() const { return m_onTable; }

private:
    bool m_onTable;
};

// What a transaction started by hand asks beyond the default: read committed, waiting on locks.
struct TransactionOptions {
    // Tables whose writers this transaction keeps out until it ends: another transaction that
    // reserves one of them waits at its start (up to lockTimeoutSeconds), while readers go on.
    // Firebird: the tables reserved for protected write; SQL Server: an exclusive application
    // lock per table, owned by the transaction; PostgreSQL: LOCK TABLE in SHARE ROW EXCLUSIVE
    // mode; SQLite: the database's write lock. Names come from the program, never from outside.
    QStringList reservedTables;
    // Seconds to wait for a lock before LockConflict; 0 waits as long as it takes.
    int lockTimeoutSeconds = 0;
    // lockRow fails at once with LockConflict when another transaction holds the row. On
    // Firebird every statement of the transaction then fails at once on a lock.
    bool noWait = false;
};

// The program's SQL connection: a driver plus named parameters, as the suite's data-access
// layer took them. Parameter names: "DATABASE", "USER_NAME", "PASSWORD", "HOSTNAME",
// "SQLDialect", "ServerCharSet", and "ConnectTimeout" (seconds, Firebird servers).
//
// Firebird transactions are read committed, wait on locks, and never retain context after a
// commit. At most one transaction is active at a time; statements, queries and datasets run
// inside it when one was started, and in one of their own, committed at once, otherwise.
//
// Keep connection off (the default): once datasets have used the connection, it closes when the
// last of them closes, and it reopens by itself with the same parameters when one opens again.
//
// Every failure throws Platform::Failure with the database's own message text.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Changing the driver or a parameter takes effect at the next open.
    void setDriver(Driver driver);
    Driver driver() const { return m_driver; }
    void setParam(const QString& name, const QString& value);
    QString param(const QString& name) const;
    void clearParams();

    void setKeepConnection(bool keep) { m_keepConnection = keep; }
    bool keepConnection() const { return m_keepConnection; }

    void open();  // no-op when open
    void close(); // rolls back an active transaction; prepared statements prepare again later
    bool isOpen() const;
    // The text of the last failed open, empty after a successful one.
    QString lastError() const { return m_lastError; }
    // True when the last open failed and neither the driver nor a parameter changed since:
    // opening again would meet the same answer (after waiting the whole time-out again when
    // the server did not answer).
    bool failedAsConfigured() const { return m_failedAsConfigured; }
    // True when the last open failed because the server refused the user name or password.
    bool loginRefused() const { return m_loginRefused; }

    void startTransaction(const TransactionOptions& options = {}); // fails when one is active
    void commit();
    void rollback();
    bool inTransaction() const;

    // Runs one statement at once and returns the rows it affected.
    qint64 execute(const QString& sql, const Params& params = {});

    // Locks the row of `table` whose `keyColumn` is `key` for the rest of the active
    // transaction, as an update would, and returns its `columns` as stored now; none when there
    // is no such row. Firebird: SELECT ... WITH LOCK; SQL Server: UPDLOCK, ROWLOCK; PostgreSQL:
    // FOR UPDATE; SQLite: the database's write lock. Throws LockConflict when another
    // transaction holds the row (at once in a noWait transaction). Names come from the program.
    std::optional<Row> lockRow(const QString& table, const QString& keyColumn, const Value& key,
                               const QStringList& columns);

    // The table of that name in the database's catalogue (Firebird's system tables, ODBC's
    // SQLColumns), none when there is no such table. A plain name is found whatever its case
    // (the same spelling first), as the database would find it in a statement; a name in double
    // quotes only as spelled. Kept for the connection's life: the suite owns the schema and does
    // not change it under a running program. Changing the driver or a parameter forgets it.
    std::optional<TableDescription> describeTable(const QString& name);

    // Seconds that a SQL Server login may take before it fails.
    static constexpr int loginTimeoutSeconds = 5;
    // Seconds that a Firebird server may take to answer a new connection, unless parameter
    // "ConnectTimeout" says otherwise (an embedded file has no server to wait for).
    static constexpr int connectTimeoutSeconds = 10;

    // For the classes of this library: the open session (opening it when needed) and a number
    // that changes whenever the session is replaced, so prepared statements know to prepare
    // again; acquire/release count the datasets that use the connection.
    Detail::Session& session();
    quint64 generation() const { return m_generation; }
    void acquire();
    void release();

private:
    Driver m_driver = Driver::Firebird;
    QMap<QString, QString> m_params;
    bool m_keepConnection = false;
    std::unique_ptr<Detail::Session> m_session;
    quint64 m_generation = 0;
    int m_users = 0;
    QString m_lastError;
    bool m_failedAsConfigured = false;
    bool m_loginRefused = false;
    QMap<QString, TableDescription> m_tables;
};

// The failure of an open that the server refused for its user name or password.
class LoginRefused : public Platform::Failure {
public:
    using Platform::Failure::Failure;
};

// Holds the connection for the duration of one piece of work, so that with keep connection off
// it closes again afterwards, as it would after a dataset.
class ConnectionUse {
public:
    explicit ConnectionUse(Connection& connection) : m_connection(connection) {
        m_connection.acquire();
    }
    ~ConnectionUse() { m_connection.release(); }
    ConnectionUse(const ConnectionUse&) = delete;
    ConnectionUse& operator=(const ConnectionUse&) = delete;

private:
    Connection& m_connection;
};

// Runs the enclosed work in a transaction: starts one unless the connection already has one,
// and rolls back on destruction unless commit() was called. A scope that joined an outer
// transaction leaves both commit and rollback to it.
class TransactionScope {
public:
    explicit TransactionScope(Connection& connection);
    // Starts a transaction with these options and owns it; there is none to join, so it fails
    // (as startTransaction does) when the connection already has one, and throws LockConflict
    // when a table to reserve stays held by another transaction.
    TransactionScope(Connection& connection, const TransactionOptions& options);
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;
    void commit();

private:
    Connection& m_connection;
    bool m_owner = false;
    bool m_done = false;
};

// A statement prepared once and executed many times with positional "?" parameters. The same
// text works on Firebird 3 and SQL Server when it keeps to their common subset. execute() runs
// at once: inside the connection's active transaction, or in one of its own that it commits.
class Statement {
public:
    Statement(Connection& connection, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    qint64 execute(const Params& params = {}); // rows affected
    const QString& sql() const { return m_sql; }

private:
    friend class Query;
    Detail::PreparedStatement& prepared();

    Connection& m_connection;
    QString m_sql;
    std::unique_ptr<Detail::PreparedStatement> m_prepared;
    quint64 m_generation = 0;
};

// A forward-only query: open, read the current row, next, until eof. While open it holds the
// connection and a transaction of its own (unless one is active), ended when it closes.
class Query {
public:
    Query(Connection& connection, const QString& sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void open(const Params& params = {}); // positions on the first row
    void close();
    bool isActive() const { return m_active; }
    bool eof() const { return m_eof; }
    void next();

    const QList<ColumnInfo>& columns();
    int fieldIndex(const QString& name) const; // -1 when there is no such column
    // The current row's value; a missing column throws Platform::Failure. At eof every value
    // reads as null.
    Value field(const QString& name) const;
    Value field(int index) const;
    const Row& row() const { return m_row; } // the current row, empty at eof

private:
    void endTransaction(bool commit);

    Connection& m_connection;
    Statement m_statement;
    std::unique_ptr<Detail::Cursor> m_cursor;
    Row m_row;
    bool m_active = false;
    bool m_eof = true;
    bool m_ownsTransaction = false;
};

// Runs a script of statements separated by ";" (quotes and comments respected), each in a
// transaction of its own that is committed before the next starts.
void executeScript(Connection& connection, const QString& script);

// Creates an empty Firebird database file (character set WIN1252, dialect 3) and runs a script
// of statements separated by ";" in it, each committed on its own. For the tests and the demo:
// the program itself creates no table.
void createFirebirdDatabase(const QString& path, const QString& user, const QString& password,
                            const QString& script = {});

} // namespace Database
