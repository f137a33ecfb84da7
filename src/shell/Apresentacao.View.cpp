#include "shell/Apresentacao.View.h"

#include "shell/PaginasWeb.h"
#include "ui_Apresentacao.View.h"

#include <QCoreApplication>
#include <QWebEngineView>
#include <unistd.h>

QPointer<TfrApresentacao> frApresentacao;

void pPrepararNavegador() {
    if (geteuid() != 0)
        return;
    const QByteArray nome = "QTWEBENGINE_CHROMIUM_FLAGS";
    QByteArray flags = qgetenv(nome.constData());
    if (flags.contains("--no-sandbox"))
        return;
    flags = flags.isEmpty() ? QByteArray("--no-sandbox") : flags + " --no-sandbox";
    qputenv(nome.constData(), flags);
}

TfrApresentacao::TfrApresentacao(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrApresentacao>()) {
    pPrepararNavegador();
    ui->setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);
    ui->WebBrowser->load(Shell::PaginasWeb::atuais().inicial);
}

TfrApresentacao::~TfrApresentacao() = default;

QWebEngineView* TfrApresentacao::WebBrowser() const {
    return ui->WebBrowser;
}
