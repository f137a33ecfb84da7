#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>

namespace Ui {
class TfrApresentacao;
}

// The maker's pages about the product, in an embedded browser that fills the window. The
// browser starts on the home page as soon as the window exists. A page that cannot be loaded
// (no name resolution, no connection, a proxy or server error, no answer in time) gives way to a
// page of our own over the program's background art: which page could not be opened, why, and
// "Tentar novamente", which loads it again.
class TfrApresentacao : public QWidget {
    Q_OBJECT

public:
    explicit TfrApresentacao(QWidget* parent = nullptr);
    ~TfrApresentacao() override;

    // The browser, or null when it could not be loaded; the window then says why in place of
    // the page.
    QWidget* WebBrowser() const { return m_webBrowser; }
    // Navigates to another page, replacing the page being loaded (or the failure shown).
    void pNavegar(const QUrl& endereco);
    // The page being shown (or loaded, or that could not be loaded).
    QUrl fEndereco() const;

private Q_SLOTS:
    void pFalhaDeCarga(const QUrl& endereco, const QString& motivo);

private:
    void pTentarNovamente();

    std::unique_ptr<Ui::TfrApresentacao> ui;
    QWidget* m_webBrowser = nullptr;
    QUrl m_enderecoComFalha;
};

// The most recently created presentation window (null once it is released).
extern QPointer<TfrApresentacao> frApresentacao;

// Prepares the process for the embedded browser: the engine's log stays off the terminal, and
// the sandbox, which Chromium refuses to run as root, is switched off there (and only there).
// Takes effect if called before the first browser of the process is created; calling it more
// than once does no harm.
void pPrepararNavegador();
