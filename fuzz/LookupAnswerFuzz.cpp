// The connection-lookup server's answer: any bytes give a path or nothing, never a crash.
#include "Check.h"

#include "dialogs/ConfigConexao.Controller.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QString> path = ConfigConexao::fCaminhoDaResposta(answer);
    if (path)
        FUZZ_CHECK(!path->contains(QLatin1Char('-')));
    return 0;
}
