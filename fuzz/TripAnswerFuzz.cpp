// The trip service's answers: the login token and the insert's result list. Nothing the
// service sends may crash the readers; whatever Qt's own reader takes as an array of objects
// the result list reads with as many entries.
#include "Check.h"

#include "platform/Failure.h"
#include "trips/Error.Controller.h"
#include "trips/Token.Controller.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)TToken::fromJson(QString::fromUtf8(answer));
    } catch (const Platform::Failure&) {
    }
    std::optional<std::vector<TError>> entries;
    bool unreadable = false;
    try {
        entries = TError::fLista(answer);
    } catch (const Platform::Failure&) {
        unreadable = true;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error == QJsonParseError::NoError && document.isArray() && !unreadable) {
        bool objects = true;
        for (const QJsonValue& element : document.array())
            objects = objects && element.isObject();
        FUZZ_CHECK(entries.has_value() == objects);
        if (objects)
            FUZZ_CHECK(qsizetype(entries->size()) == document.array().size());
    }
    return 0;
}
