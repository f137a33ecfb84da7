#include "shell/Application.h"

#include "platform/Failure.h"
#include "platform/MessageService.h"
#include "shell/Startup.h"

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), m_startup(std::make_unique<TStartup>()) {
    setApplicationName(QStringLiteral("IntegradorCorvana"));
}

// The modules and windows go before Qt's own application object does.
TApplication::~TApplication() {
    m_startup.reset();
}

int TApplication::Run() {
    return m_startup->fRun();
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
