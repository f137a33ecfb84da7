#pragma once

#include "database/Connection.h"

#include <QString>
#include <QTemporaryDir>

namespace Testing {

// The ODBC drivers of the tests, registered in a private odbcinst.ini (ODBCSYSINI/ODBCINSTINI
// point the driver manager at it) under the names "Corvana PostgreSQL" and "Corvana SQLite".
// Called by the classes below; throws when a driver is not installed.
void registerOdbcDrivers();

// A PostgreSQL 15 server of the tests' own: a cluster made by initdb in a temporary folder,
// listening on a free port of 127.0.0.1 only, trusting local logins of user "corvana". Run as
// the system user "postgres" when the tests run as root (the server refuses root).
class PostgresServer {
public:
    // The server that ctest's fixture started (its state file named by CORVANA_POSTGRES);
    // without one, a server of this process, stopped when the process ends.
    static PostgresServer& shared();

    // Starts a new server; throws with the reason (and the server's log) when it cannot.
    static PostgresServer start();
    // The server described by a state file that start() wrote with save().
    static PostgresServer load(const QString& stateFile);
    void save(const QString& stateFile) const;
    void stop(); // stops it and removes its folder

    int port() const { return m_port; }
    // Runs one statement with psql against database (outside any transaction: CREATE DATABASE).
    void psql(const QString& database, const QString& sql) const;

private:
    void watchThisProcess() const;

    QString m_folder;
    QString m_bin;
    int m_port = 0;
    bool m_asPostgres = false;
};

// A database of its own on the shared server, dropped with the object, optionally with the
// suite's tables (tests/fixtures/schema.sql) and a script of the test's own.
class PostgresDatabase {
public:
    explicit PostgresDatabase(bool withSchema, const QString& script = {});
    ~PostgresDatabase();
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    QString connectionString() const;
    // Points a connection at it through psqlODBC, without opening it.
    void configure(Database::Connection& connection) const;
    void run(const QString& script) const;

private:
    QString m_name;
};

// A SQLite file in a folder of its own, reached through the SQLite ODBC driver. Debian's build
// of that driver names the base table of the columns it reads (FreeTDS does not): the tests
// without base tables take them from a union through psqlODBC instead.
class SqliteDatabase {
public:
    explicit SqliteDatabase(const QString& script = {});

    void configure(Database::Connection& connection) const;
    void run(const QString& script) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace Testing
