// The embedded browser, in a library of its own that the program loads when it first shows a
// page (see shell/Navegador.h). Only this library links the browser engine.
#include <QWebEngineView>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

extern "C" Q_DECL_EXPORT QWidget* corvanaCriarNavegador(QWidget* parent) {
    // The engine renders through an OpenGL context shared with the windows. Made here, at the
    // first page, instead of when the application starts: loading the graphics driver is a
    // large part of a start-up, and the main window must not wait for it.
    static const bool preparado = [] {
        QtWebEngineQuick::initialize();
        return true;
    }();
    Q_UNUSED(preparado);
    return new QWebEngineView(parent);
}
