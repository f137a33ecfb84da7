#pragma once

#include "platform/MessageService.h"

#include <QList>
#include <QString>
#include <deque>

namespace Testing {

struct RecordedMessage {
    Platform::MessageKind kind;
    QString title;
    QString text;
};

// Keeps every message instead of showing it, and answers confirmations from a queue
// (No when the queue is empty). Installs itself for its lifetime.
class RecordingMessageService : public Platform::MessageService {
public:
    RecordingMessageService();
    ~RecordingMessageService() override;

    bool show(Platform::MessageKind kind, const QString& title, const QString& text) override;

    void setNextAnswer(bool yes) { m_answers.push_back(yes); }
    const QList<RecordedMessage>& messages() const { return m_messages; }
    QStringList texts() const;
    void clear() { m_messages.clear(); }

private:
    QList<RecordedMessage> m_messages;
    std::deque<bool> m_answers;
};

} // namespace Testing
