/*
 * Decides which page addresses callers get: the set that substituir stored, until restaurar drops
 * it, or else the one built from the compile-time macros.
 */
#include "shell/PaginasWeb.h"

#include "shell/PaginasWeb.Config.h"

#include <optional>

namespace Shell {
namespace {
std::optional<PaginasWeb>& substitutas() {
    static std::optional<PaginasWeb> paginas;
    return paginas;
}
} // namespace

PaginasWeb PaginasWeb::daCompilacao() {
    return {
        QUrl(QStringLiteral(CORVANA_PAGINA_INICIAL)), QUrl(QStringLiteral(CORVANA_PAGINA_PRODUTO)),
        QUrl(QStringLiteral(CORVANA_PAGINA_MANUAL)), QUrl(QStringLiteral(CORVANA_PAGINA_VIDEOS))};
}

const PaginasWeb& PaginasWeb::atuais() {
    static const PaginasWeb compiladas = daCompilacao();
    // A reference to the substitute ends with restaurar, so callers fetch it anew.
    return substitutas() ? *substitutas() : compiladas;
}

void PaginasWeb::substituir(const PaginasWeb& paginas) {
    substitutas() = paginas;
}

void PaginasWeb::restaurar() {
    substitutas().reset();
}

} // namespace Shell
