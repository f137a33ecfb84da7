#pragma once

#include <QString>

namespace Platform {

enum class MessageKind {
    Warning,      // "Atenção", OK
    Error,        // "Erro", OK
    Information,  // "Informação", OK
    Confirmation, // "Confirmação", Yes/No
    Plain,        // the plain message box, titled with the program's name
    Exception,    // the application's standard error box for a failure that reached an event
};

// The one way the program puts a message box in front of the user. The widget implementation
// shows modal boxes; tests install a recorder, so no test ever blocks on a box.
class MessageService {
public:
    virtual ~MessageService() = default;

    // Shows one box and returns true when the user answered OK or Yes.
    virtual bool show(MessageKind kind, const QString& title, const QString& text) = 0;

    void warning(const QString& text) { show(MessageKind::Warning, titleOf(MessageKind::Warning), text); }
    void error(const QString& text) { show(MessageKind::Error, titleOf(MessageKind::Error), text); }
    void information(const QString& text)
    {
        show(MessageKind::Information, titleOf(MessageKind::Information), text);
    }
    bool confirm(const QString& text)
    {
        return show(MessageKind::Confirmation, titleOf(MessageKind::Confirmation), text);
    }
    void plain(const QString& text) { show(MessageKind::Plain, titleOf(MessageKind::Plain), text); }
    void exception(const QString& text)
    {
        show(MessageKind::Exception, titleOf(MessageKind::Exception), text);
    }

    static QString titleOf(MessageKind kind);

    // The service in use; the widget service unless one was installed.
    static MessageService& current();
    // Installs a service (not owned); nullptr goes back to the widget service.
    static void install(MessageService* service);
};

// Shortcut for the service in use.
inline MessageService& messages() { return MessageService::current(); }

} // namespace Platform
