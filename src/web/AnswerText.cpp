#include "web/AnswerText.h"

#include "platform/Win1252.h"

#include <QList>
#include <QStringDecoder>

namespace Web {
namespace {

QByteArray declaredCharset(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.trimmed().toLower();
    }
    return QByteArray();
}

bool isLatinFamily(const QByteArray& charset) {
    static const char* const names[] = {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1",
                                        "l1",         "us-ascii",  "ascii",      "windows-1252",
                                        "cp1252",     "x-cp1252"};
    for (const char* name : names)
        if (charset == name)
            return true;
    return false;
}

QString decodeStrict(QStringConverter::Encoding encoding, const QByteArray& body, bool* ok) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(body);
    *ok = !decoder.hasError();
    return text;
}

} // namespace

QString answerText(const QByteArray& body, const QByteArray& contentType) {
    const QByteArray charset = declaredCharset(contentType);
    if (isLatinFamily(charset))
        return Platform::Win1252::decode(body);
    if (charset == "utf-16" || charset == "utf-16le" || charset == "utf-16be" ||
        charset == "utf-8" || charset == "utf8") {
        const auto encoding = QStringConverter::encodingForName(charset.constData());
        if (encoding)
            return QStringDecoder(*encoding).decode(body);
    }
    bool valid = false;
    QString text = decodeStrict(QStringConverter::Utf8, body, &valid);
    return valid ? text : Platform::Win1252::decode(body);
}

} // namespace Web
