/*
 * Stands in for the message service while it lives: each message is recorded in order, and only
 * confirmations use up an answer.
 */
#include "support/RecordingMessageService.h"

#include <QStringList>

namespace Testing {

RecordingMessageService::RecordingMessageService() { Platform::MessageService::install(this); }

// Installs null, not the service that was there before, so an outer instance would not come back.
RecordingMessageService::~RecordingMessageService() { Platform::MessageService::install(nullptr); }

bool RecordingMessageService::show(Platform::MessageKind kind, const QString& title,
                                   const QString& text)
{
    m_messages.append({kind, title, text});
    if (kind != Platform::MessageKind::Confirmation)
        return true;
    if (m_answers.empty())
        return false;
    const bool answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

QStringList RecordingMessageService::texts() const
{
    QStringList all;
    for (const RecordedMessage& message : m_messages)
        all.append(message.text);
    return all;
}

} // namespace Testing
