/*
 * Holds the text twice, as UTF-8 for what() and as the QString that textOf() returns undecoded.
 */
#include "platform/Failure.h"

namespace Platform {

Failure::Failure(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}

QString textOf(const std::exception& error)
{
    if (auto* failure = dynamic_cast<const Failure*>(&error))
        return failure->text();
    return QString::fromUtf8(error.what());
}

} // namespace Platform
