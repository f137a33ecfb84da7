#pragma once

#include <QApplication>

#include <memory>

class TStartup;
namespace Platform {
class TerminationSignals;
}

// The application object: Qt's application, the program's start-up, and the owner of every
// module and window until the program ends.
//
// A failure that escapes an event handler does not end the program: the application shows its
// text in its standard error box and carries on with the next event.
class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Start-up, then the message loop while the main window is open; the exit status.
    int Run();

    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::unique_ptr<TStartup> m_startup;
    Platform::TerminationSignals* m_signals;
};
