#include "shell/Apresentacao.View.h"

#include "platform/Failure.h"
#include "shell/Navegador.h"
#include "shell/PaginasWeb.h"
#include "ui_Apresentacao.View.h"

#include <QLabel>
#include <QVariant>
#include <unistd.h>

QPointer<TfrApresentacao> frApresentacao;

void pPrepararNavegador() {
    if (geteuid() != 0)
        return;
    const char* const nome = "QTWEBENGINE_CHROMIUM_FLAGS";
    QByteArray flags = qgetenv(nome);
    if (flags.contains("--no-sandbox"))
        return;
    flags = flags.isEmpty() ? QByteArray("--no-sandbox") : flags + " --no-sandbox";
    qputenv(nome, flags);
}

TfrApresentacao::TfrApresentacao(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrApresentacao>()) {
    ui->setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);
    pPrepararNavegador();
    try {
        m_webBrowser = Shell::criarNavegador(this);
        m_webBrowser->setObjectName(QStringLiteral("WebBrowser"));
        ui->layout->addWidget(m_webBrowser);
        pNavegar(Shell::PaginasWeb::atuais().inicial);
    } catch (const std::exception& erro) {
        // Without the browser there is no page to show; the reason takes its place.
        auto* aviso = new QLabel(Platform::textOf(erro), this);
        aviso->setAlignment(Qt::AlignCenter);
        aviso->setWordWrap(true);
        ui->layout->addWidget(aviso);
    }
}

TfrApresentacao::~TfrApresentacao() = default;

void TfrApresentacao::pNavegar(const QUrl& endereco) {
    if (m_webBrowser != nullptr)
        m_webBrowser->setProperty("url", endereco);
}

QUrl TfrApresentacao::fEndereco() const {
    return m_webBrowser != nullptr ? m_webBrowser->property("url").toUrl() : QUrl();
}
