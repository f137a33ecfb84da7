// The embedded browser, in a library of its own that the program loads when it first shows a
// page (see shell/Navegador.h). Only this library links the browser engine.
//
// The browser draws its page through OpenGL. Qt composes a window whose widgets include such a
// drawing through OpenGL too, and a top-level window that gains one after it was created gets a
// new native window: on the screen, the main window would vanish and come back. The main window
// is drawn without OpenGL (its first frame must not wait for the graphics driver), so the browser
// lives in a window of its own, OpenGL from its creation, placed in the presentation page as a
// native child window (a window container). The main window keeps its native window throughout.
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOpenGLWidget>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <memory>

namespace {

// Chromium's network error codes that the failure page explains in words of its own.
QString fMotivo(const QWebEngineLoadingInfo& carga) {
    switch (carga.errorDomain()) {
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return QStringLiteral("O servidor do site respondeu com o erro HTTP %1.")
            .arg(carga.errorCode());
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return QStringLiteral("O certificado de segurança do site não é válido.");
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return QStringLiteral("O nome do site não foi encontrado: verifique a conexão com a "
                              "Internet e o servidor de nomes (DNS).");
    default:
        break;
    }
    switch (carga.errorCode()) {
    case -105: // ERR_NAME_NOT_RESOLVED
    case -137: // ERR_NAME_RESOLUTION_FAILED
        return QStringLiteral("O nome do site não foi encontrado: verifique a conexão com a "
                              "Internet e o servidor de nomes (DNS).");
    case -106: // ERR_INTERNET_DISCONNECTED
        return QStringLiteral("O computador está sem conexão com a Internet.");
    case -102: // ERR_CONNECTION_REFUSED
        return QStringLiteral("O servidor do site recusou a conexão.");
    case -7:   // ERR_TIMED_OUT
    case -118: // ERR_CONNECTION_TIMED_OUT
        return QStringLiteral("O site não respondeu a tempo.");
    case -111: // ERR_TUNNEL_CONNECTION_FAILED
    case -115: // ERR_PROXY_AUTH_REQUESTED
    case -127: // ERR_PROXY_AUTH_UNSUPPORTED
    case -130: // ERR_PROXY_CONNECTION_FAILED
    case -336: // ERR_PROXY_HTTP_1_1_REQUIRED
        return QStringLiteral("Não foi possível passar pelo proxy da rede.");
    default:
        return QStringLiteral("A página não pôde ser carregada (erro %1).").arg(carga.errorCode());
    }
}

// Whether the platform has native child windows to hold the browser's window.
bool fJanelasFilhas() {
    const QString plataforma = QGuiApplication::platformName();
    return plataforma == QLatin1String("xcb") || plataforma.startsWith(QLatin1String("wayland")) ||
           plataforma == QLatin1String("windows") || plataforma == QLatin1String("cocoa");
}

class NavegadorWeb : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url WRITE setUrl)
    // Milliseconds a page may take to load before it counts as not answering.
    Q_PROPERTY(int tempoLimite READ tempoLimite WRITE setTempoLimite)
    // Whether a page is being loaded (from the navigation until it loaded or failed).
    Q_PROPERTY(bool carregando READ carregando)

public:
    explicit NavegadorWeb(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (!fJanelasFilhas()) {
            // Without native child windows (the offscreen platform of the tests) the browser
            // is an ordinary child widget.
            m_view = new QWebEngineView(this);
            layout->addWidget(m_view);
        } else {
            m_janela = std::make_unique<QWidget>();
            auto* interno = new QVBoxLayout(m_janela.get());
            interno->setContentsMargins(0, 0, 0, 0);
            m_view = new QWebEngineView(m_janela.get());
            interno->addWidget(m_view);
            // The browser's drawing arrives with its first page; this hidden child says so
            // before the window is made, so that it is made for OpenGL once and for all.
            (new QOpenGLWidget(m_janela.get()))->hide();
            m_janela->winId();
            layout->addWidget(QWidget::createWindowContainer(m_janela->windowHandle(), this));
        }

        // A page that cannot be loaded is shown by the presentation page, in Portuguese: never
        // the engine's own error page.
        m_view->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        connect(m_view->page(), &QWebEnginePage::loadingChanged, this, &NavegadorWeb::pCarga);
        m_limite.setSingleShot(true);
        m_limite.setInterval(30000);
        connect(&m_limite, &QTimer::timeout, this, &NavegadorWeb::pSemResposta);
    }

    // The browser's window goes before the container that holds it.
    ~NavegadorWeb() override { m_janela.reset(); }

    QUrl url() const { return m_view->url(); }
    void setUrl(const QUrl& endereco) {
        m_esgotado = false;
        m_carregando = true;
        m_view->setUrl(endereco);
    }
    bool carregando() const { return m_carregando; }
    int tempoLimite() const { return m_limite.interval(); }
    void setTempoLimite(int milissegundos) { m_limite.setInterval(milissegundos); }

    // Shows a page made by the program; the addresses in it are taken relative to `base`. With
    // a local base (the map's page, beside Leaflet's installed files) the page may still load
    // from the network what its own Content-Security-Policy lets it (the map's tiles): the
    // engine would otherwise refuse every remote address to a local page.
    Q_INVOKABLE void pCarregarHtml(const QString& html, const QUrl& base) {
        m_view->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        m_esgotado = false;
        m_carregando = true;
        m_view->setHtml(html, base);
    }
    // Runs a script in the page shown; its value arrives with scriptConcluido under the number
    // returned here.
    Q_INVOKABLE int pExecutarScript(const QString& script) {
        const int numero = ++m_scripts;
        const QPointer<NavegadorWeb> ainda(this);
        m_view->page()->runJavaScript(script, [ainda, numero](const QVariant& valor) {
            if (ainda)
                Q_EMIT ainda->scriptConcluido(numero, valor);
        });
        return numero;
    }

Q_SIGNALS:
    // The script numbered `numero` by pExecutarScript ended with `valor` (invalid when it
    // failed or gave nothing).
    void scriptConcluido(int numero, const QVariant& valor);
    // The page at `endereco` could not be loaded, for the reason given (a sentence in
    // Portuguese).
    void cargaFalhou(const QUrl& endereco, const QString& motivo);
    // The page at `endereco` has loaded.
    void cargaConcluida(const QUrl& endereco);

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The container places the browser's window; its widgets follow its size.
        if (m_janela)
            m_janela->resize(event->size());
    }

private:
    void pCarga(const QWebEngineLoadingInfo& carga) {
        m_carregando = false;
        switch (carga.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_esgotado = false;
            m_carregando = true;
            m_limite.start();
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            m_limite.stop();
            // -3 (ERR_ABORTED): replaced by another navigation, or stopped because the time ran
            // out (already reported).
            if (carga.errorCode() != -3 && !m_esgotado)
                Q_EMIT cargaFalhou(carga.url(), fMotivo(carga));
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_limite.stop();
            Q_EMIT cargaConcluida(carga.url());
            return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            m_limite.stop();
            return;
        }
    }

    void pSemResposta() {
        m_esgotado = true;
        m_carregando = false;
        const QUrl endereco = m_view->url();
        m_view->stop();
        Q_EMIT cargaFalhou(endereco, QStringLiteral("O site não respondeu em %1 segundos.")
                                         .arg((m_limite.interval() + 999) / 1000));
    }

    std::unique_ptr<QWidget> m_janela;
    QWebEngineView* m_view = nullptr;
    QTimer m_limite;
    bool m_esgotado = false;
    bool m_carregando = false;
    int m_scripts = 0;
};

} // namespace

extern "C" Q_DECL_EXPORT QWidget* corvanaCriarNavegador(QWidget* parent) {
    // The engine renders through an OpenGL context shared with the windows. Made here, at the
    // first page, instead of when the application starts: loading the graphics driver is a
    // large part of a start-up, and the main window must not wait for it.
    static const bool preparado = [] {
        // The engine lists its OpenGL settings on the terminal when it starts; a normal start
        // prints nothing (QT_LOGGING_RULES="qt.webenginecontext.info=true" brings it back).
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
        QtWebEngineQuick::initialize();
        return true;
    }();
    Q_UNUSED(preparado);
    return new NavegadorWeb(parent);
}

#include "NavegadorWeb.moc"
