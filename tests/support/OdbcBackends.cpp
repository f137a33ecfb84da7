/*
 * Gives tests real databases reached through ODBC: PostgreSQL databases on one shared server, and
 * SQLite files in folders of their own. A database object first has the drivers registered, then
 * makes its storage, and points connections at it with a string that names one of the registered
 * drivers. PostgreSQL is driven through two channels: psql creates and drops databases from
 * outside, ODBC runs scripts inside them. The server is either started by this process or
 * described by a state file that another one saved. Errors leave as Platform::Failure, except in
 * the PostgreSQL database's destructor, which drops them.
 */
#include "support/OdbcBackends.h"
#include "support/LocalProcess.h"

#include "Schema.h"
#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace Testing {

namespace {

Platform::Failure failure(const QString& text) {
    return Platform::Failure(text);
}

// The first of the library's usual folders that holds the file.
QString odbcLibrary(const char* file) {
    // The order matters when a library is installed twice: the multiarch folders win over the
    // general ones.
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
                               "/usr/lib/odbc", "/usr/local/lib"}) {
        const QString path = QString::fromLatin1(folder) + u'/' + QString::fromLatin1(file);
        if (QFileInfo::exists(path))
            return path;
    }
    throw failure(QStringLiteral("O driver ODBC %1 não está instalado (scripts/install-deps).")
                      .arg(QString::fromLatin1(file)));
}

// The newest PostgreSQL installed by Debian's packages.
QString postgresBin() {
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, since as text "9" would come before "15". A name that is no whole
    // number, such as "9.6", counts as 0 and goes last.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& version : versions) {
        const QString bin = root.filePath(version + QStringLiteral("/bin"));
        // Both tools must be there: a folder left by the client package alone has psql but no
        // initdb, and the search goes on to the next older version.
        if (QFileInfo::exists(bin + QStringLiteral("/initdb")) &&
            QFileInfo::exists(bin + QStringLiteral("/psql")))
            return bin;
    }
    throw failure(QStringLiteral(
        "O PostgreSQL não está instalado (pacote postgresql-15; scripts/install-deps)."));
}

// The cluster's superuser, created by initdb and then used by both psql and the ODBC connections.
const QString pgUser = QStringLiteral("corvana");

} // namespace

void registerOdbcDrivers() {
    static std::once_flag once;
    static QString error;
    // Errors are caught inside the lambda and kept as text. An exception leaving call_once would
    // make the next call try again; this way each later call throws the first error at once.
    std::call_once(once, [] {
        try {
            // Static because the environment variables set below keep pointing at it: a local
            // folder would be deleted on leaving the lambda, before the first connection reads the
            // file.
            static QTemporaryDir folder;
            const QString ini = folder.filePath(QStringLiteral("odbcinst.ini"));
            QFile file(ini);
            if (!folder.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw failure(QStringLiteral("Não foi possível escrever odbcinst.ini."));
            QTextStream out(&file);
            // Both drivers must be found, even for a test that uses just one of them.
            const QString postgres = odbcLibrary("psqlodbcw.so");
            const QString sqlite = odbcLibrary("libsqlite3odbc.so");
            out << "[Corvana PostgreSQL]\nDriver=" << postgres
                << "\n\n[Corvana SQLite]\nDriver=" << sqlite << "\n";
            // Kept loaded for the whole run, although the driver manager lets go of a driver
            // with its last connection: the leak checker then still knows whose memory it
            // finds, and its suppressions for the drivers apply.
            for (const QString& driver : {postgres, sqlite})
                dlopen(QFile::encodeName(driver).constData(), RTLD_NOW | RTLD_NODELETE);
            out.flush();
            file.close();
            // Read by the driver manager when a connection names a driver; it is opened at the
            // first connection, after this.
            qputenv("ODBCSYSINI", QFile::encodeName(folder.path()));
            qputenv("ODBCINSTINI", "odbcinst.ini");
        } catch (const std::exception& e) {
            error = Platform::textOf(e);
        }
    });
    if (!error.isEmpty())
        throw failure(error);
}

// ---------------------------------------------------------------------------------------------
// PostgresServer

PostgresServer PostgresServer::start() {
    // The class has no destructor that cleans up, so from the moment the folder exists each
    // failure here calls stop() before it throws. Otherwise the folder would stay behind.
    PostgresServer server;
    server.m_bin = postgresBin();
    server.m_asPostgres = geteuid() == 0;
    // mkdtemp writes the chosen name over the X's in this same buffer, which is why the buffer is
    // read again afterwards as the real path.
    QByteArray folderTemplate = QDir::tempPath().toLocal8Bit() + "/corvana-pg-XXXXXX";
    if (!mkdtemp(folderTemplate.data()))
        throw failure(QStringLiteral("Não foi possível criar a pasta do PostgreSQL."));
    server.m_folder = QString::fromLocal8Bit(folderTemplate);
    // mkdtemp gives the folder to the current user alone (mode 0700). Made by root, it would be
    // closed to the account that runs the server, so it changes owner before initdb writes in it.
    if (server.m_asPostgres) {
        const passwd* account = getpwnam("postgres");
        if (!account || chown(folderTemplate.constData(), account->pw_uid, account->pw_gid) != 0) {
            server.stop();
            throw failure(QStringLiteral("Como root, o PostgreSQL dos testes roda como o usuário "
                                         "postgres, que não existe ou não recebeu a pasta."));
        }
    }
    const QString data = server.m_folder + QStringLiteral("/data");
    // Runs one of the server's tools as the account that owns the cluster. The "--" keeps runuser
    // from taking the tool's own options, such as -D, for its own.
    const auto asServer = [&](const QString& tool, const QStringList& arguments) {
        const QString program = server.m_bin + u'/' + tool;
        return server.m_asPostgres
                   ? runProcess(QStringLiteral("runuser"),
                                QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                            QStringLiteral("--"), program} +
                                    arguments,
                                120000)
                   : runProcess(program, arguments, 120000);
    };
    // Nothing here has to survive a power failure, so --no-sync skips the wait for the disk;
    // fsync=off and its companions below do the same for the running server.
    const ProcessResult init =
        asServer(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), pgUser,
                  QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C"), QStringLiteral("--no-sync")});
    if (init.exitCode != 0) {
        server.stop();
        throw failure(QStringLiteral("initdb falhou:\n") + init.output);
    }
    // A port found free may be taken before the server binds it: a few tries.
    QString log;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Set before the start is tried: a port other than 0 tells stop() that there may be a
        // server to end, not just a folder to remove.
        server.m_port = freePort();
        // The -k option puts the Unix socket in the cluster's own folder, so the system's socket
        // folder need not be writable.
        const QString options =
            QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -k %2 -c fsync=off "
                           "-c synchronous_commit=off -c full_page_writes=off")
                .arg(server.m_port)
                .arg(server.m_folder);
        // With -w, pg_ctl returns once the server takes connections or 60 seconds have passed.
        // That is below the 120 seconds asServer allows, so pg_ctl gives up and reports by itself
        // before it would be killed.
        const ProcessResult started = asServer(
            QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), data, QStringLiteral("-l"), server.m_folder + "/server.log",
             QStringLiteral("-o"), options, QStringLiteral("-w"), QStringLiteral("-t"),
             QStringLiteral("60"), QStringLiteral("start")});
        if (started.exitCode == 0)
            return server;
        // Read after each failed try, because stop() removes the log with the folder. The text of
        // the last try goes into the exception.
        QFile file(server.m_folder + QStringLiteral("/server.log"));
        file.open(QIODevice::ReadOnly);
        log = started.output + QString::fromLocal8Bit(file.readAll());
    }
    server.stop();
    throw failure(QStringLiteral("O PostgreSQL dos testes não iniciou:\n") + log);
}

// A non-empty m_folder means there is something to clean up. It is cleared at the end, so a second
// call does nothing. Copies of the object have their own m_folder and do not notice.
void PostgresServer::stop() {
    if (m_folder.isEmpty())
        return;
    const QString data = m_folder + QStringLiteral("/data");
    // Without a port or a pid file no server is running, as after a failed initdb, and only the
    // folder is removed.
    if (m_port != 0 && QFileInfo::exists(data + QStringLiteral("/postmaster.pid"))) {
        // The immediate mode skips the orderly shutdown, as the data is deleted next. The -w
        // matters: the folder must not be removed while the server still writes in it.
        const QStringList arguments{m_bin + QStringLiteral("/pg_ctl"),
                                    QStringLiteral("-D"),
                                    data,
                                    QStringLiteral("-m"),
                                    QStringLiteral("immediate"),
                                    QStringLiteral("-w"),
                                    QStringLiteral("stop")};
        // pg_ctl refuses to run as root, just like the server.
        if (m_asPostgres)
            runProcess(QStringLiteral("runuser"),
                       QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                   QStringLiteral("--")} +
                           arguments,
                       60000);
        else
            runProcess(arguments.first(), arguments.mid(1), 60000);
    }
    QDir(m_folder).removeRecursively();
    m_folder.clear();
}

// Puts the work of stop() in a shell script, for when this process can no longer do it. The parts
// are joined by ";", so the folder is removed even when pg_ctl fails. After a normal exit stop()
// has already done both, and the script finds nothing left.
void PostgresServer::watchThisProcess() const {
    QString stop =
        QStringLiteral("'%1/pg_ctl' -D '%2/data' -m immediate -w stop").arg(m_bin, m_folder);
    if (m_asPostgres)
        stop = QStringLiteral("runuser -u postgres -- ") + stop;
    runWhenThisProcessEnds((QStringLiteral("cat >/dev/null; ") + stop +
                            QStringLiteral(" >/dev/null 2>&1; rm -rf '%1'").arg(m_folder))
                               .toLocal8Bit());
}

// One value per line: folder, programs' folder, port, and 1 or 0 for running as postgres. load()
// reads them by position, so a new value must be added to both, at the end.
void PostgresServer::save(const QString& stateFile) const {
    QFile file(stateFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw failure(QStringLiteral("Não foi possível gravar ") + stateFile);
    QTextStream(&file) << m_folder << '\n'
                       << m_bin << '\n'
                       << m_port << '\n'
                       << (m_asPostgres ? 1 : 0) << '\n';
}

PostgresServer PostgresServer::load(const QString& stateFile) {
    QFile file(stateFile);
    if (!file.open(QIODevice::ReadOnly))
        throw failure(
            QStringLiteral("O PostgreSQL dos testes não foi iniciado (falta %1).").arg(stateFile));
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(u'\n');
    // A whole file splits into five parts, the last one empty after the final line break; fewer
    // than four means it was cut short.
    if (lines.size() < 4)
        throw failure(QStringLiteral("Estado do PostgreSQL dos testes ilegível: ") + stateFile);
    // Only a handle is filled in. Whether the server still answers shows at the first use.
    PostgresServer server;
    server.m_folder = lines[0];
    server.m_bin = lines[1];
    server.m_port = lines[2].toInt();
    server.m_asPostgres = lines[3] == QStringLiteral("1");
    return server;
}

PostgresServer& PostgresServer::shared() {
    static std::unique_ptr<PostgresServer> server;
    static std::once_flag once;
    // Unlike the driver registration, a failure here leaves call_once as an exception, so the next
    // caller tries again.
    std::call_once(once, [] {
        const QString stateFile = qEnvironmentVariable("CORVANA_POSTGRES");
        if (!stateFile.isEmpty()) {
            // This server belongs to whoever saved the file, so no stop is arranged for it.
            server = std::make_unique<PostgresServer>(load(stateFile));
            return;
        }
        // Run by hand, outside ctest: a server for this process alone, stopped at its exit, and
        // by a watcher when the process ends without one (a crash, a kill).
        server = std::make_unique<PostgresServer>(start());
        server->watchThisProcess();
        // Registered after the static pointer was constructed, so it runs before that pointer is
        // destroyed and still finds the server.
        std::atexit([] {
            if (server)
                server->stop();
        });
    });
    if (!server)
        throw failure(QStringLiteral("O PostgreSQL dos testes não está disponível."));
    return *server;
}

void PostgresServer::psql(const QString& database, const QString& sql) const {
    // The -X option keeps a developer's own psqlrc from changing the outcome.
    const ProcessResult result = runProcess(
        m_bin + QStringLiteral("/psql"),
        {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
         QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
         QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-U"), pgUser,
         QStringLiteral("-d"), database, QStringLiteral("-c"), sql},
        60000);
    if (result.exitCode != 0)
        throw failure(QStringLiteral("psql falhou (%1):\n%2").arg(sql, result.output));
}

// ---------------------------------------------------------------------------------------------
// PostgresDatabase

PostgresDatabase::PostgresDatabase(bool withSchema, const QString& script) {
    registerOdbcDrivers();
    static std::atomic<int> counter{0};
    // Test processes may share one server, so the process id keeps them apart and the counter
    // separates databases within one: corvana_4711_1, corvana_4711_2.
    m_name = QStringLiteral("corvana_%1_%2").arg(getpid()).arg(++counter);
    // Copying template0 gives a database without local additions and allows the encoding to be
    // chosen. The command goes through the "postgres" database, as the new one does not exist yet.
    PostgresServer::shared().psql(QStringLiteral("postgres"),
                                  QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 "
                                                 "ENCODING 'UTF8'")
                                      .arg(m_name));
    // The destructor does not run for an object whose constructor throws, so a failed script must
    // drop the database here.
    try {
        if (withSchema)
            run(Fixtures::schemaSql());
        if (!script.isEmpty())
            run(script);
    } catch (...) {
        PostgresServer::shared().psql(QStringLiteral("postgres"),
                                      QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(m_name));
        throw;
    }
}

PostgresDatabase::~PostgresDatabase() {
    // An exception leaving a destructor would end the whole test program. FORCE also closes
    // sessions a test left open, which would make a plain DROP fail.
    try {
        PostgresServer::shared().psql(QStringLiteral("postgres"),
                                      QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(m_name));
    } catch (...) {
        // The server's folder goes with it at the end of the run anyway.
    }
}

QString PostgresDatabase::connectionString() const {
    // The driver name must match its section in odbcinst.ini letter by letter.
    return QStringLiteral("DRIVER={Corvana PostgreSQL};SERVER=127.0.0.1;PORT=%1;DATABASE=%2;"
                          "UID=%3;PWD=;SSLmode=disable")
        .arg(PostgresServer::shared().port())
        .arg(m_name, pgUser);
}

void PostgresDatabase::configure(Database::Connection& connection) const {
    connection.setDriver(Database::Driver::Odbc);
    // Parameters left from another backend would otherwise mix with the connection string.
    connection.clearParams();
    connection.setParam(QStringLiteral("CONNECTION_STRING"), connectionString());
}

void PostgresDatabase::run(const QString& script) const {
    Database::Connection connection;
    configure(connection);
    connection.setKeepConnection(true);
    Database::executeScript(connection, script);
}

// ---------------------------------------------------------------------------------------------
// SqliteDatabase

SqliteDatabase::SqliteDatabase(const QString& script)
    : m_path(m_dir.filePath(QStringLiteral("corvana.sqlite"))) {
    registerOdbcDrivers();
    // m_path is computed from m_dir, so m_dir must stay declared first in the class. An invalid
    // folder is refused here, before a connection uses that path.
    if (!m_dir.isValid())
        throw failure(QStringLiteral("Não foi possível criar a pasta do banco SQLite."));
    if (!script.isEmpty())
        run(script);
}

void SqliteDatabase::configure(Database::Connection& connection) const {
    connection.setDriver(Database::Driver::Odbc);
    connection.clearParams();
    // The timeout, in milliseconds, lets a connection wait up to 10 seconds for another one's lock
    // on the file.
    connection.setParam(
        QStringLiteral("CONNECTION_STRING"),
        QStringLiteral("DRIVER={Corvana SQLite};Database=%1;Timeout=10000").arg(m_path));
}

void SqliteDatabase::run(const QString& script) const {
    Database::Connection connection;
    configure(connection);
    connection.setKeepConnection(true);
    Database::executeScript(connection, script);
}

} // namespace Testing
