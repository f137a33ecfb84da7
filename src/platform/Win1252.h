#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252, the character set of the suite's database and of some web answers. Qt 6.4's
// core has no converter for it, so the table lives here.
namespace Platform::Win1252 {

// Bytes to text: every byte maps to one character; the five bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) come back as the C1 control of the same number,
// as Windows itself does, so no byte is ever lost.
QString decode(const QByteArray& bytes);
QString decode(const char* data, qsizetype size);

// True when every character of the text has a Windows-1252 byte.
bool canEncode(const QString& text);

// Text to bytes. Throws Platform::Failure naming the first character that has no byte, so a
// text is never stored with a character silently replaced.
QByteArray encode(const QString& text);

} // namespace Platform::Win1252
