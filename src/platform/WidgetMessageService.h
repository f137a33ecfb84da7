#pragma once

#include "platform/MessageService.h"

namespace Platform {

// Modal Qt message boxes with the buttons of each kind. Without a GUI application (the
// command-line tool) the text goes to standard error instead and confirmations answer No.
class WidgetMessageService : public MessageService {
public:
    bool show(MessageKind kind, const QString& title, const QString& text) override;
};

} // namespace Platform
