#pragma once

#include "database/Connection.h"
#include "database/uDmConexao.h"

#include <QString>
#include <QTemporaryDir>

namespace Testing {

// A fresh Firebird database file with the suite's tables (tests/fixtures/schema.sql) in a
// folder of its own, removed with the object. The schema is built once per test process and
// copied for each database, so a database per test costs a file copy.
class FirebirdDatabase {
public:
    // The schema plus an optional script of the test's own (";"-separated, each committed).
    explicit FirebirdDatabase(const QString& script = {});

    QString path() const { return m_path; }
    // Points a connection at the file (embedded, SYSDBA, WIN1252, dialect 3) without opening it.
    void configure(Database::Connection& connection) const;
    // Runs a script through a connection of its own.
    void run(const QString& script) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// A connection module connected to a database, installed as DmConexao while it lives.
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
