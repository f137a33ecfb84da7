#pragma once

#include <QUrl>

namespace Shell {

// The maker's pages that the presentation window shows. They are fixed when the program is
// built (src/shell/CMakeLists.txt); tests put local addresses in their place.
struct PaginasWeb {
    QUrl inicial;
    QUrl produto;
    QUrl manual;
    QUrl videos;

    static PaginasWeb daCompilacao();
    static const PaginasWeb& atuais();
    static void substituir(const PaginasWeb& paginas);
    static void restaurar();
};

} // namespace Shell
