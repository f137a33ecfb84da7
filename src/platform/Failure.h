#pragma once

#include <QString>
#include <stdexcept>

namespace Platform {

// The program's failures carry their user-facing (Portuguese) text. what() holds the same
// text in UTF-8 so that failures from third-party code and ours can be shown alike.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& text);
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The text to show for any exception: ours keep their QString, others are read as UTF-8.
QString textOf(const std::exception& error);

} // namespace Platform
