#include "shell/Application.h"

#include "database/Termination.h"
#include "platform/Failure.h"
#include "platform/MessageService.h"
#include "platform/TerminationSignals.h"
#include "shell/Startup.h"

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), m_startup(std::make_unique<TStartup>()) {
    setApplicationName(QStringLiteral("IntegradorCorvana"));
    // SIGTERM or SIGINT (a session that ends, a kill, Ctrl+C) end the program as closing its
    // window does, and the database stays open until its modules close it.
    Database::setTerminationHandler([this] {
        QMetaObject::invokeMethod(this, &QCoreApplication::quit, Qt::QueuedConnection);
        return true;
    });
    // The same answer when the signal reaches the program itself (the database client not
    // loaded, or its handler taken back at the start of the message loop).
    m_signals = new Platform::TerminationSignals([](int) { QCoreApplication::exit(0); }, this);
}

// The modules and windows go before Qt's own application object does.
TApplication::~TApplication() {
    Database::setTerminationHandler(nullptr);
    m_startup.reset();
}

int TApplication::Run() {
    // A failure while the modules are made or the connection is checked has no event loop to
    // land in: it gets the same error box, and the program ends without its main window.
    try {
        return m_startup->fRun();
    } catch (const std::exception& error) {
        Platform::messages().exception(Platform::textOf(error));
    }
    return TStartup::ExitWithoutConnection;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        Platform::messages().exception(Platform::textOf(error));
    } catch (...) {
        Platform::messages().exception(QStringLiteral("Erro desconhecido."));
    }
    return false;
}
