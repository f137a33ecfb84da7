#pragma once

#include <QString>

namespace Testing {

// A Firebird 3 server of the tests' own (Debian's firebird3.0-server, /usr/sbin/firebird in
// SuperServer mode): its own folder with its own firebird.conf, security database, lock and
// temporary folders, listening on a free port of 127.0.0.1 only, and reaching no file outside
// its folder. SYSDBA's password is made at random when it starts. A Firebird server of the
// system, if any, is neither used nor touched.
//
// ctest starts one per run (fixture "firebird_server") and names its state file in the variable
// CORVANA_FIREBIRD_SERVER; a test binary run by hand starts one of its own at its first use.
class FirebirdServer {
public:
    // The server that ctest's fixture started; without one, a server of this process, stopped
    // when the process ends.
    static FirebirdServer& shared();

    // Starts a new server; throws with the reason (and the server's output) when it cannot.
    static FirebirdServer start();
    // The server described by a state file that start() wrote with save().
    static FirebirdServer load(const QString& stateFile);
    void save(const QString& stateFile) const;
    void stop(); // stops it (only the process that it started) and removes its folder

    int port() const { return m_port; }
    QString password() const { return m_password; } // SYSDBA's
    QString folder() const { return m_folder; }     // where its databases may live
    // "127.0.0.1/PORT:FOLDER/FILE": the connection string of a database file in its folder.
    QString databasePath(const QString& file) const;

private:
    void stop(bool removeFolder);
    void watchThisProcess() const;

    QString m_folder;
    QString m_password;
    int m_port = 0;
    qint64 m_pid = 0;
};

} // namespace Testing
