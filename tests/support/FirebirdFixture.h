#pragma once

#include "database/Connection.h"
#include "database/uDmConexao.h"

#include <QString>
#include <QTemporaryDir>

namespace Testing {

// Where a test database is opened: by the engine in the test's own process, or through the
// tests' Firebird server (support/FirebirdServer.h) on 127.0.0.1.
enum class FirebirdEngine { Embedded, Server };

// A fresh Firebird database file with the suite's tables (tests/fixtures/schema.sql), removed
// with the object: embedded, in a folder of its own; on the server, in the server's folder. The
// schema is built once per test process and copied for each database, so a database per test
// costs a file copy.
class FirebirdDatabase {
public:
    // The schema plus an optional script of the test's own (";"-separated, each committed).
    explicit FirebirdDatabase(const QString& script = {})
        : FirebirdDatabase(FirebirdEngine::Embedded, script) {}
    FirebirdDatabase(FirebirdEngine engine, const QString& script = {});
    ~FirebirdDatabase();
    FirebirdDatabase(const FirebirdDatabase&) = delete;
    FirebirdDatabase& operator=(const FirebirdDatabase&) = delete;

    FirebirdEngine engine() const { return m_engine; }
    // What a connection's "DATABASE" names: the file, or "127.0.0.1/PORT:FILE" on the server.
    QString path() const { return m_path; }
    QString file() const { return m_file; } // the file itself
    // SYSDBA's password: empty embedded (the engine takes none), the server's otherwise.
    QString password() const { return m_password; }
    // Points a connection at it (SYSDBA, WIN1252, dialect 3) without opening it.
    void configure(Database::Connection& connection) const;
    // Runs a script through a connection of its own.
    void run(const QString& script) const;

private:
    FirebirdEngine m_engine;
    QTemporaryDir m_dir;
    QString m_file;
    QString m_path;
    QString m_password;
};

// A connection module connected to a database, installed as DmConexao while it lives. Embedded
// it connects as the program does (ConectaLocal); on the server with the server's password.
class ConnectedModule {
public:
    explicit ConnectedModule(const FirebirdDatabase& database);
    ~ConnectedModule();
    ConnectedModule(const ConnectedModule&) = delete;
    ConnectedModule& operator=(const ConnectedModule&) = delete;

    TDmConexao& module() { return m_module; }
    Database::Connection& connection() { return m_module.FBConnection; }

private:
    TDmConexao m_module;
    TDmConexao* m_previous;
};

} // namespace Testing
