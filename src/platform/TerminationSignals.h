#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace Platform {

// SIGTERM and SIGINT (a session that ends, a kill, Ctrl+C), answered on the thread that owns this
// object, from its event loop: the signal handler itself only writes a byte to a pipe.
//
// Libraries loaded later may put handlers of their own in place (the Firebird client does, and
// with the browser engine running its answer never reached the program): take() claims both
// signals again once they are loaded.
//
// The thread that owns this object may be held in a call that does not come back soon (an
// attach to a database server that accepted the connection and never answers, a statement
// that waits): a signal that its event loop has not taken within graceSeconds ends the process
// as the signal's default would.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    static constexpr unsigned graceSeconds = 2;

    explicit TerminationSignals(std::function<void(int signal)> onSignal,
                                QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Installs the handler for SIGTERM and SIGINT, replacing whatever handles them now; does
    // nothing while no TerminationSignals object exists.
    static void take();

private:
    void readPending();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

// For a program without an event loop (the administrator's tool): SIGTERM and SIGINT end it at
// once, as killed by the signal, also while a database call waits. Handlers that the Firebird
// client puts in place later pass the signals on to this one.
void endAtTerminationSignals();

} // namespace Platform
