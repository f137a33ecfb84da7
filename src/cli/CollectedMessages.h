#pragma once

#include "platform/MessageService.h"

#include <QStringList>

namespace Cli {

// The start-up check shows its messages in boxes; the tool has no window, so it collects them
// for its one line of answer. Installed for its lifetime.
class CollectedMessages : public Platform::MessageService {
public:
    CollectedMessages() { install(this); }
    ~CollectedMessages() override { install(nullptr); }
    bool show(Platform::MessageKind, const QString&, const QString& text) override {
        m_texts << text;
        return false;
    }
    QStringList texts() const { return m_texts; }
    QString text() const { return m_texts.join(QLatin1Char(' ')); }

private:
    QStringList m_texts;
};

} // namespace Cli
