#include "platform/TerminationSignals.h"

#include "platform/Failure.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {
namespace {

// One pipe for the process: a signal handler can reach nothing else safely.
int writeEnd = -1;
// The termination signal whose deadline runs.
volatile sig_atomic_t pendingSignal = 0;

// The signal's own default: the process ends as killed by it.
void endBy(int signal) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
}

void onDeadline(int) {
    if (pendingSignal != 0)
        endBy(pendingSignal);
}

void onSignal(int signal) {
    const int saved = errno;
    const char byte = char(signal);
    if (writeEnd >= 0)
        [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    // Should the thread that reads the pipe be held (a database call that waits), the signal
    // ends the process when the grace time is over.
    pendingSignal = signal;
    struct sigaction deadline {};
    deadline.sa_handler = onDeadline;
    sigemptyset(&deadline.sa_mask);
    ::sigaction(SIGALRM, &deadline, nullptr);
    ::alarm(TerminationSignals::graceSeconds);
    errno = saved;
}

void onSignalWithoutLoop(int signal) {
    endBy(signal);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Failure(QStringLiteral("Não foi possível preparar o tratamento dos sinais de término."));
    writeEnd = ends[1];
    m_notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    take();
}

TerminationSignals::~TerminationSignals() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &standard, nullptr);
    ::sigaction(SIGINT, &standard, nullptr);
    const int readEnd = int(m_notifier->socket());
    delete m_notifier;
    ::close(readEnd);
    ::close(writeEnd);
    writeEnd = -1;
}

void TerminationSignals::take() {
    if (writeEnd < 0)
        return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void TerminationSignals::readPending() {
    // The signal reached the event loop: the program ends its own way, no deadline needed.
    ::alarm(0);
    pendingSignal = 0;
    char bytes[16];
    ssize_t n;
    while ((n = ::read(int(m_notifier->socket()), bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            m_onSignal(int(bytes[i]));
    }
}

void endAtTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = onSignalWithoutLoop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace Platform
