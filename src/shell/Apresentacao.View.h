#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>

namespace Ui {
class TfrApresentacao;
}

// The maker's pages about the product, in an embedded browser that fills the window. The
// browser starts on the home page as soon as the window exists; pages that cannot be loaded are
// shown by the browser as its own error page.
class TfrApresentacao : public QWidget {
    Q_OBJECT

public:
    explicit TfrApresentacao(QWidget* parent = nullptr);
    ~TfrApresentacao() override;

    // The browser (a QWebEngineView), or null when it could not be loaded; the window then says
    // why in place of the page.
    QWidget* WebBrowser() const { return m_webBrowser; }
    // Navigates to another page, replacing the page being loaded.
    void pNavegar(const QUrl& endereco);
    // The page being shown (or loaded).
    QUrl fEndereco() const;

private:
    std::unique_ptr<Ui::TfrApresentacao> ui;
    QWidget* m_webBrowser = nullptr;
};

// The most recently created presentation window (null once it is released).
extern QPointer<TfrApresentacao> frApresentacao;

// Prepares the process for the embedded browser. Chromium refuses to run its sandbox as root,
// so there (and only there) it is switched off. Takes effect if called before the first
// browser of the process is created; calling it more than once does no harm.
void pPrepararNavegador();
