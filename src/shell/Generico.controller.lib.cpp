/*
 * Wraps the connectivity query and the per-user registry so that a standard exception from either
 * does not reach the menu. The menu asks for the connection first, then sets the rendering mode
 * before it creates the browser window.
 */
#include "shell/Generico.controller.lib.h"

#include "platform/Connectivity.h"
#include "platform/ExecutablePath.h"
#include "platform/Failure.h"
#include "platform/MessageService.h"
#include "platform/UserRegistry.h"

const QString TLib::ChaveEmulacao = QStringLiteral(
    "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION");

bool TLib::FVerificaInternet() {
    try {
        return Platform::Connectivity::isOnline();
    } catch (const std::exception& error) {
        Platform::messages().plain(QStringLiteral("Erro na função [fVerificaInternet]:  ") +
                                   Platform::textOf(error));
        // Counting as offline makes pPassoWeb stop before it opens a page.
        return false;
    }
}

void TLib::EmulatedIE(int Versao) {
    try {
        const QString valor = Platform::executableFileName();
        const Platform::UserRegistry registro = Platform::UserRegistry::currentUser();
        // The menu passes 11900, stored as a DWORD.
        if (Versao != 0)
            registro.writeDword(ChaveEmulacao, valor, static_cast<quint32>(Versao));
        else
            registro.deleteValue(ChaveEmulacao, valor);
    } catch (const std::exception&) {
        // The rendering mode is a preference; without it the page still shows.
    }
}
