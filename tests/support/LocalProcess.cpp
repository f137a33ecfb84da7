/*
 * Helpers for local processes and ports: run a program to its end with a time limit, leave a shell
 * script waiting for this process to end, and find a free loopback port. They share no state.
 */
#include "support/LocalProcess.h"

#include "platform/Failure.h"

#include <QProcess>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Testing {

// Error output is merged into the result. A program that crashed gives -1; one that did not start
// or ran out of time returns early, with the reason in the output.
ProcessResult runProcess(const QString& program, const QStringList& arguments, int timeoutMs,
                         const QByteArray& input) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForStarted(10000)) {
        result.output = QStringLiteral("could not start ") + program;
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    // Without this, a program that reads its input to the end would wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        result.output = QString::fromLocal8Bit(process.readAll()) + QStringLiteral("\n(timed out)");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

void runWhenThisProcessEnds(const QByteArray& script) {
    int fds[2];
    // Close-on-exec keeps the writing end out of other programs, which would delay the end of
    // input.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    const pid_t child = fork();
    if (child == 0) {
        // The duplicate on descriptor 0 loses the close-on-exec flag, so the shell keeps it.
        dup2(fds[0], 0);
        // A new session keeps the terminal's Ctrl+C from ending the watcher too.
        setsid();
        execl("/bin/sh", "sh", "-c", script.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    // The writing end stays open, unused, for the life of this process.
}

// Binding to port 0 lets the kernel choose. The port is released before returning, so another
// process may take it first.
int freePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = probe >= 0 &&
                    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (probe >= 0)
        close(probe);
    if (!ok)
        throw Platform::Failure(QStringLiteral("Nenhuma porta livre em 127.0.0.1."));
    return ntohs(address.sin_port);
}

} // namespace Testing
