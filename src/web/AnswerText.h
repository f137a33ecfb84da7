#pragma once

#include <QByteArray>
#include <QString>

namespace Web {

// The answer body as text. A charset declared in the Content-Type is honoured: UTF-8, UTF-16,
// and the Latin family (ISO-8859-1, US-ASCII, Windows-1252), which is read as Windows-1252 as
// browsers do, since servers that say ISO-8859-1 commonly send Windows-1252 punctuation.
// With no charset, or one we do not know, the body is read as UTF-8 when it is valid UTF-8
// and as Windows-1252 otherwise, so that no byte of an answer is lost.
QString answerText(const QByteArray& body, const QByteArray& contentType);

} // namespace Web
