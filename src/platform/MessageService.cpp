/*
 * Picks the message service the program talks to, an installed one if there is one and a built-in
 * widget service otherwise, and gives each kind of message its fixed title.
 */
#include "platform/MessageService.h"

#include "platform/WidgetMessageService.h"

namespace Platform {
namespace {
// Returning a reference to a function-local static lets one slot serve both reading and
// assignment.
MessageService*& installed()
{
    static MessageService* service = nullptr;
    return service;
}
} // namespace

QString MessageService::titleOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QStringLiteral("Atenção");
    case MessageKind::Error:
        return QStringLiteral("Erro");
    case MessageKind::Information:
        return QStringLiteral("Informação");
    case MessageKind::Confirmation:
        return QStringLiteral("Confirmação");
    case MessageKind::Plain:
    case MessageKind::Exception:
        break;
    }
    return QStringLiteral("Integrador Corvana");
}

MessageService& MessageService::current()
{
    if (MessageService* service = installed())
        return *service;
    // Built the first time a caller finds nothing installed, then kept until the process ends.
    static WidgetMessageService widgets;
    return widgets;
}

void MessageService::install(MessageService* service) { installed() = service; }

} // namespace Platform
