/*
 * Converts between Windows-1252 bytes and UTF-16 text through one 32-entry table for the range
 * where the set differs from Latin-1. Decoding indexes the table directly, while encoding searches
 * it backwards through byteOf.
 */
#include "platform/Win1252.h"

#include "platform/Failure.h"

#include <array>

namespace Platform::Win1252 {

namespace {

// Characters of bytes 0x80..0x9F; the other bytes are the Latin-1 code points.
constexpr std::array<char16_t, 32> high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte of one UTF-16 unit, or -1.
int byteOf(char16_t unit) {
    // Units 0x80 to 0x9F are left to the search below, which accepts only the five that the table
    // contains.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return unit;
    // For example, U+2019 sits at index 18, which gives byte 0x92.
    for (std::size_t i = 0; i < high.size(); ++i) {
        if (high[i] == unit)
            return int(0x80 + i);
    }
    return -1;
}

} // namespace

QString decode(const QByteArray& bytes) {
    return decode(bytes.constData(), bytes.size());
}

QString decode(const char* data, qsizetype size) {
    // One byte gives exactly one UTF-16 unit, so the size is known beforehand and the loop fills
    // it all.
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        // Plain char may be signed; without the cast, byte 0x80 could become negative and miss the
        // table.
        const auto b = static_cast<unsigned char>(data[i]);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    return text;
}

// Uses the same test as encode, so true means encode will not throw for this text.
bool canEncode(const QString& text) {
    for (const QChar c : text) {
        if (byteOf(c.unicode()) < 0)
            return false;
    }
    return true;
}

QByteArray encode(const QString& text) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = byteOf(text.at(i).unicode());
        if (b < 0) {
            // A surrogate pair stands for one character; name it whole.
            const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            throw Failure(QStringLiteral("O caractere \"") % text.mid(i, length) %
                          QStringLiteral("\" não pode ser gravado: ele não existe na "
                                         "codificação WIN1252."));
        }
        *out++ = char(b);
    }
    return bytes;
}

} // namespace Platform::Win1252
