#pragma once

#include <QString>

class QWidget;

namespace Platform {

// Creates the embedded browser (a QWebEngineView; its "url" property navigates and tells the
// page shown; its signals cargaConcluida(QUrl) and cargaFalhou(QUrl, QString) tell how a page
// ended; pCarregarHtml(QString html, QUrl base) shows a page made by the program, and
// pExecutarScript(QString) runs a script in the page, its value arriving with
// scriptConcluido(int, QVariant)). It lives in libcorvana_navegador.so beside the executable or,
// installed, in the program's private library folder (lib/integrador-corvana under the prefix),
// loaded at the first call: the program neither loads the browser engine nor starts its graphics
// until a page is shown, so the main window appears without waiting for them. Throws
// Platform::Failure when the library cannot be loaded.
QWidget* criarNavegador(QWidget* parent);

// Where the library is looked for, in order.
QStringList locaisDoNavegador();

} // namespace Platform
