// The Windows-1252 codec: every byte string survives decode then encode; a text encodes when
// and only when canEncode says so, and then decodes back to itself.
#include "Check.h"

#include "platform/Failure.h"
#include "platform/Win1252.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = Platform::Win1252::decode(bytes);
    FUZZ_CHECK(text.size() == bytes.size());
    FUZZ_CHECK(Platform::Win1252::encode(text) == bytes);

    const QString utf8 = QString::fromUtf8(bytes);
    const bool encodable = Platform::Win1252::canEncode(utf8);
    try {
        FUZZ_CHECK(Platform::Win1252::decode(Platform::Win1252::encode(utf8)) == utf8);
        FUZZ_CHECK(encodable);
    } catch (const Platform::Failure&) {
        FUZZ_CHECK(!encodable);
    }
    return 0;
}
