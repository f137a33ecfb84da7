#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class QWebEngineView;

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

    QWebEngineView* WebBrowser() const;

private:
    std::unique_ptr<Ui::TfrApresentacao> ui;
};

// The most recently created presentation window (null once it is released).
extern QPointer<TfrApresentacao> frApresentacao;

// Prepares the process for the embedded browser. Chromium refuses to run its sandbox as root,
// so there (and only there) it is switched off. Takes effect if called before the first
// browser of the process is created; calling it more than once does no harm.
void pPrepararNavegador();
