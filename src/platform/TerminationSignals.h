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
class TerminationSignals : public QObject {
    Q_OBJECT

public:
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

} // namespace Platform
