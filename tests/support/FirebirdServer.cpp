/*
 * Runs a private Firebird server in a temporary folder and hands its address and password to the
 * tests. Starting goes through a fixed order: folder, configuration, security database made by
 * isql, then the server process on a free port, retried if it does not come up. The folder, port,
 * process number and password are the whole state, so they can be saved to a file and loaded by
 * another process. Before signalling a process, stopping checks through /proc that the number
 * still belongs to the server of that folder. No destructor stops the server: whoever starts one
 * must call stop().
 */
#include "support/FirebirdServer.h"

#include "platform/Failure.h"
#include "support/LocalProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Testing {

namespace {

const QString serverProgram = QStringLiteral("/usr/sbin/firebird");
const QString isqlProgram = QStringLiteral("/usr/bin/isql-fb");
// Where Debian keeps the configuration the server's own starts from (plugins, messages).
const QString firebirdRoot = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");

Platform::Failure failure(const QString& text) {
    return Platform::Failure(text);
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) < 0)
        throw failure(QStringLiteral("Não foi possível gravar ") + path);
}

// An unreadable file gives an empty string, the same as an empty file; isOurServer() counts on
// this when the process is gone.
QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// The engine's environment: its configuration root, lock and temporary folders, all in the
// server's folder, so that nothing is shared with another Firebird on this machine.
QProcessEnvironment engineEnvironment(const QString& folder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIREBIRD"), folder);
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), folder + QStringLiteral("/lock"));
    environment.insert(QStringLiteral("FIREBIRD_TMP"), folder + QStringLiteral("/tmp"));
    // Firebird clients take their default user and password from these two variables, so values
    // from the caller's shell must not reach isql or the server.
    environment.remove(QStringLiteral("ISC_USER"));
    environment.remove(QStringLiteral("ISC_PASSWORD"));
    return environment;
}

// Replaces both files whole, so it can be called again with another port. The first arg() fills %1
// with the port; the second fills %2 and %3 in a single pass, with the security database and the
// folder that database access is restricted to.
void writeConfiguration(const QString& folder, int port) {
    const QString security = folder + QStringLiteral("/security3.fdb");
    writeFile(folder + QStringLiteral("/firebird.conf"),
              QStringLiteral("RemoteServicePort = %1\n"
                             "RemoteBindAddress = 127.0.0.1\n"
                             "ServerMode = Super\n"
                             "SecurityDatabase = %2\n"
                             "DatabaseAccess = Restrict %3\n"
                             "UdfAccess = None\n"
                             "ExternalFileAccess = None\n"
                             "AuthServer = Srp\n"
                             "UserManager = Srp\n"
                             "DefaultDbCachePages = 256\n")
                  .arg(port)
                  .arg(security, folder)
                  .toLocal8Bit());
    // The alias security.db leads to this folder's security database too.
    writeFile(folder + QStringLiteral("/databases.conf"),
              (QStringLiteral("security.db = ") + security + u'\n').toLocal8Bit());
}

// The process still runs (a zombie has ended) and is the server of this folder, not another
// process that took its number since.
bool isOurServer(qint64 pid, const QString& folder) {
    if (pid <= 0)
        return false;
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    const QString stat = readFile(proc + QStringLiteral("/stat"));
    // The line reads like "1234 (firebird) S 1 ...". The name may itself hold spaces or
    // parentheses, so the search is for the last one; two characters after it comes the state
    // letter, here S.
    const qsizetype close = stat.lastIndexOf(u')');
    if (close < 0 || stat.mid(close + 2, 1) == QStringLiteral("Z"))
        return false;
    QFile environ(proc + QStringLiteral("/environ"));
    if (!environ.open(QIODevice::ReadOnly))
        return false;
    // Entries are separated by NUL bytes and compared whole, so a folder whose name merely begins
    // with this one does not match.
    const QList<QByteArray> variables = environ.readAll().split('\0');
    return variables.contains(QByteArray("FIREBIRD=") + QFile::encodeName(folder));
}

// Tells whether something listens on the loopback port, by connecting and closing at once. It
// cannot tell who listens, which is why start() pairs it with isOurServer().
bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace

FirebirdServer FirebirdServer::start() {
    if (!QFileInfo(serverProgram).isExecutable() || !QFileInfo(isqlProgram).isExecutable())
        throw failure(QStringLiteral("O servidor Firebird não está instalado (pacotes "
                                     "firebird3.0-server e firebird3.0-utils; "
                                     "scripts/install-deps)."));
    FirebirdServer server;
    // mkdtemp writes the name it chose over the six X's, so the array must be a writable copy of
    // its own; it is read back below.
    QByteArray folderTemplate = QDir::tempPath().toLocal8Bit() + "/corvana-fb-XXXXXX";
    if (!mkdtemp(folderTemplate.data()))
        throw failure(QStringLiteral("Não foi possível criar a pasta do servidor Firebird."));
    server.m_folder = QString::fromLocal8Bit(folderTemplate);
    try {
        const QDir folder(server.m_folder);
        folder.mkpath(QStringLiteral("lock"));
        folder.mkpath(QStringLiteral("tmp"));
        // The engine looks for its character sets under its root: a real copy, since it does
        // not follow a symbolic link there ("CHARACTER SET WIN1252 is not defined").
        folder.mkpath(QStringLiteral("intl"));
        for (const char* file :
             {"plugins.conf", "firebird.msg", "intl/libfbintl.so", "intl/fbintl.conf"}) {
            const QString from = firebirdRoot + u'/' + QLatin1String(file);
            if (QFileInfo::exists(from))
                QFile::copy(from, folder.filePath(QLatin1String(file)));
        }
        // Random, and never written anywhere but the state file and the folder of the run.
        server.m_password = QString::number(QRandomGenerator::system()->generate64(), 36);
        const QProcessEnvironment environment = engineEnvironment(server.m_folder);

        // The security database: an empty database made by the embedded engine of isql, where
        // SYSDBA gets its password through the Srp user manager.
        writeConfiguration(server.m_folder, 0);
        {
            QProcess isql;
            isql.setProcessEnvironment(environment);
            isql.setProcessChannelMode(QProcess::MergedChannels);
            isql.start(isqlProgram, {QStringLiteral("-q")});
            isql.write(QStringLiteral("CREATE DATABASE '%1/security3.fdb' USER SYSDBA;\n"
                                      "CREATE USER SYSDBA PASSWORD '%2' USING PLUGIN Srp;\n"
                                      "COMMIT;\nEXIT;\n")
                           .arg(server.m_folder, server.m_password)
                           .toUtf8());
            // The end of input also ends isql should it not get as far as EXIT.
            isql.closeWriteChannel();
            const bool finished = isql.waitForFinished(60000);
            const QString output = QString::fromLocal8Bit(isql.readAll());
            // Output counts as failure even with exit code 0: with -q a script that succeeds
            // prints nothing, so any text is an error message.
            if (!finished || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 ||
                !output.trimmed().isEmpty())
                throw failure(QStringLiteral("A base de segurança do servidor Firebird não foi "
                                             "criada:\n") +
                              output);
        }

        // A port found free may be taken before the server binds it: a few tries.
        for (int attempt = 0; attempt < 5; ++attempt) {
            // Each attempt takes a new port, and the configuration must be rewritten before the
            // launch because the server reads its port from there.
            server.m_port = freePort();
            writeConfiguration(server.m_folder, server.m_port);
            QProcess process;
            process.setProgram(serverProgram);
            process.setProcessEnvironment(environment);
            process.setWorkingDirectory(server.m_folder);
            process.setStandardInputFile(QProcess::nullDevice());
            // Append keeps the output of earlier attempts, so the final error shows them all.
            process.setStandardOutputFile(folder.filePath(QStringLiteral("server.out")),
                                          QIODevice::Append);
            process.setStandardErrorFile(folder.filePath(QStringLiteral("server.out")),
                                         QIODevice::Append);
            qint64 pid = 0;
            if (!process.startDetached(&pid))
                throw failure(QStringLiteral("Não foi possível iniciar ") + serverProgram);
            // Stored at once, so that stop() can reach the process if anything below throws.
            server.m_pid = pid;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // Ends at whichever comes first: 30 seconds gone, the process ended, or the port
            // answering. An early death thus costs no full wait.
            while (std::chrono::steady_clock::now() < deadline &&
                   isOurServer(pid, server.m_folder) && !accepts(server.m_port))
                QThread::msleep(20);
            // Both are asked again because the loop does not say why it ended, and an answer on
            // the port could come from another process that took it.
            if (isOurServer(pid, server.m_folder) && accepts(server.m_port))
                return server;
            // The folder stays, since the next attempt needs its security database.
            server.stop(false);
        }
        // The output is read into the message here, before the handler below deletes the folder
        // that holds it.
        throw failure(QStringLiteral("O servidor Firebird dos testes não iniciou:\n") +
                      readFile(folder.filePath(QStringLiteral("server.out"))));
    } catch (...) {
        server.stop();
        throw;
    }
}

void FirebirdServer::stop() {
    stop(true);
}

// Asks with SIGTERM, polls for up to 20 seconds, then uses SIGKILL. It polls rather than waits on
// a child because the server was started detached, or by another process altogether.
void FirebirdServer::stop(bool removeFolder) {
    if (isOurServer(m_pid, m_folder)) {
        kill(pid_t(m_pid), SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && isOurServer(m_pid, m_folder))
            QThread::msleep(20);
        if (isOurServer(m_pid, m_folder))
            kill(pid_t(m_pid), SIGKILL);
    }
    // With number 0 isOurServer() is false, so a second call signals nothing.
    m_pid = 0;
    // The test for an empty name matters: QDir of an empty string is the current directory, which
    // would be removed instead.
    if (removeFolder && !m_folder.isEmpty()) {
        QDir(m_folder).removeRecursively();
        m_folder.clear();
    }
}

QString FirebirdServer::databasePath(const QString& file) const {
    return QStringLiteral("127.0.0.1/%1:%2/%3").arg(m_port).arg(m_folder, file);
}

void FirebirdServer::save(const QString& stateFile) const {
    QFile file(stateFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw failure(QStringLiteral("Não foi possível gravar ") + stateFile);
    // Access is narrowed to the owner before the password is written.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // One value per line, in the order load() reads them back. The temporary stream flushes when
    // the statement ends, while the file is still open.
    QTextStream(&file) << m_folder << '\n' << m_port << '\n' << m_pid << '\n' << m_password << '\n';
}

FirebirdServer FirebirdServer::load(const QString& stateFile) {
    QFile file(stateFile);
    if (!file.open(QIODevice::ReadOnly))
        throw failure(QStringLiteral("O servidor Firebird dos testes não foi iniciado (falta %1).")
                          .arg(stateFile));
    // A file from save() ends in a newline and so splits into five pieces, the last one empty;
    // four are enough.
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(u'\n');
    if (lines.size() < 4)
        throw failure(QStringLiteral("Estado do servidor Firebird dos testes ilegível: ") +
                      stateFile);
    FirebirdServer server;
    server.m_folder = lines[0];
    server.m_port = lines[1].toInt();
    // Text that is not a number gives 0, which isOurServer() refuses.
    server.m_pid = lines[2].toLongLong();
    server.m_password = lines[3];
    return server;
}

// Call it after start(), since process number and folder are fixed into the script here. cat
// blocks until this process ends; then the server's environment, one variable per line, must hold
// the exact FIREBIRD entry before the kill. The pause gives the server time to close its files
// before the folder goes. After an ordinary stop() nothing is left to match or remove.
void FirebirdServer::watchThisProcess() const {
    // It stops the server only while the server still has this folder.
    runWhenThisProcessEnds(
        QStringLiteral("cat >/dev/null; "
                       "if tr '\\0' '\\n' 2>/dev/null </proc/%1/environ | grep -qx 'FIREBIRD=%2'; "
                       "then kill %1; sleep 2; fi; rm -rf '%2'")
            .arg(m_pid)
            .arg(m_folder)
            .toLocal8Bit());
}

FirebirdServer& FirebirdServer::shared() {
    static std::unique_ptr<FirebirdServer> server;
    static std::once_flag once;
    static QString error;
    // Exceptions are caught inside, so the call counts as done even on failure: later callers get
    // the same error at once instead of another slow start.
    std::call_once(once, [] {
        try {
            const QString stateFile = qEnvironmentVariable("CORVANA_FIREBIRD_SERVER");
            if (!stateFile.isEmpty()) {
                // A loaded server belongs to whoever started it, so it gets neither watcher nor
                // exit handler here.
                server = std::make_unique<FirebirdServer>(load(stateFile));
                return;
            }
            // Run by hand, outside ctest: a server for this process alone, stopped at its exit,
            // and by a watcher when the process ends without one (a crash, a kill).
            server = std::make_unique<FirebirdServer>(start());
            server->watchThisProcess();
            // Registered after the static pointer was set up, so at exit it runs before that
            // pointer is destroyed.
            std::atexit([] {
                if (server)
                    server->stop();
            });
        } catch (const std::exception& e) {
            error = Platform::textOf(e);
        }
    });
    if (!server)
        throw failure(error.isEmpty()
                          ? QStringLiteral("O servidor Firebird dos testes não está disponível.")
                          : error);
    return *server;
}

} // namespace Testing
