#pragma once

#include <QString>

// The environment helpers the main window runs before it opens the presentation page.
class TLib {
public:
    // The registry key under the current user that selects the embedded browser's rendering
    // mode per program.
    static const QString ChaveEmulacao;

    // Whether the operating system reports a network connection. A failure of the query is
    // shown as "Erro na função [fVerificaInternet]:  " and the error text, and counts as offline.
    bool FVerificaInternet();

    // Writes (Versao not zero) or deletes (zero) this program's value under ChaveEmulacao,
    // named after the executable's file name. Every failure is ignored: the browser then works
    // in whatever mode it has.
    void EmulatedIE(int Versao);
};
