/*
 * Shows web pages in an embedded browser and swaps in a failure page when one does not load. The
 * constructor prepares the engine's flags, creates the browser, connects its failure signal and
 * opens the initial page, in that order. A failed load is remembered and described on the failure
 * page, whose button sends the same address through pNavegar again. The browser is known only as a
 * QWidget, so it is driven through its property and signal names.
 */
#include "shell/Apresentacao.View.h"

#include "platform/Failure.h"
#include "platform/Navegador.h"
#include "shell/PaginasWeb.h"
#include "ui_Apresentacao.View.h"

#include <QLabel>
#include <QVariant>
#include <unistd.h>

// A QPointer becomes null by itself when the form is destroyed, so it does not dangle.
QPointer<TfrApresentacao> frApresentacao;

namespace {

// How the failure page names a page: one of the maker's four, or just "a página".
QString fNomeDaPagina(const QUrl& endereco) {
    const Shell::PaginasWeb& paginas = Shell::PaginasWeb::atuais();
    const std::pair<const QUrl*, const char*> nomes[] = {{&paginas.inicial, "a página inicial"},
                                                         {&paginas.produto, "a página do produto"},
                                                         {&paginas.manual, "o manual"},
                                                         {&paginas.videos, "a página de vídeos"}};
    for (const auto& [pagina, nome] : nomes) {
        // Trailing slashes are dropped on both sides, so a path ending in "/manual/" still matches
        // "/manual". The first match wins if two pages share an address.
        if (pagina->adjusted(QUrl::StripTrailingSlash) ==
            endereco.adjusted(QUrl::StripTrailingSlash))
            return QString::fromUtf8(nome);
    }
    return QStringLiteral("a página");
}

void pFonte(QWidget* controle, int pixels, bool negrito, const QColor& cor) {
    QFont fonte(QStringLiteral("Arial"));
    fonte.setPixelSize(pixels);
    fonte.setBold(negrito);
    controle->setFont(fonte);
    QPalette paleta = controle->palette();
    // The colour passed in reaches label text only; button text and background use the fixed
    // colours below, so for the button cor makes no difference to its caption.
    paleta.setColor(QPalette::WindowText, cor);
    paleta.setColor(QPalette::ButtonText, Qt::white);
    paleta.setColor(QPalette::Button, QColor(0x35, 0x44, 0x4C));
    controle->setPalette(paleta);
}

} // namespace

// Must run before the engine starts, because the engine reads this variable at start-up. Options
// already set are kept: "--disable-gpu" becomes "--disable-gpu --log-level=3". A second call adds
// nothing, since each option is looked for first.
void pPrepararNavegador() {
    const char* const nome = "QTWEBENGINE_CHROMIUM_FLAGS";
    QByteArray flags = qgetenv(nome);
    const auto acrescentar = [&flags](const char* opcao) {
        flags = flags.isEmpty() ? QByteArray(opcao) : flags + ' ' + opcao;
    };
    // The engine's own log (GPU and network notices) stays off the terminal: a normal start
    // prints nothing. "--log-level=0" in the variable brings it back.
    if (!flags.contains("--log-level") && !flags.contains("--enable-logging"))
        acrescentar("--log-level=3");
    // Chromium refuses to start as root with its sandbox on.
    if (geteuid() == 0 && !flags.contains("--no-sandbox"))
        acrescentar("--no-sandbox");
    qputenv(nome, flags);
}

TfrApresentacao::TfrApresentacao(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrApresentacao>()) {
    ui->setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);

    // The failure page: a white panel in the middle of the art, in the main window's colours.
    QPalette painel = ui->pnlErro->palette();
    painel.setColor(QPalette::Window, Qt::white);
    ui->pnlErro->setPalette(painel);
    ui->pnlErro->setAutoFillBackground(true);
    const QColor texto(0x35, 0x44, 0x4C);
    pFonte(ui->lblErroTitulo, 20, true, texto);
    pFonte(ui->lblErroEndereco, 13, false, texto);
    pFonte(ui->lblErroMotivo, 15, false, texto);
    pFonte(ui->btnTentarNovamente, 15, true, texto);
    connect(ui->btnTentarNovamente, &QPushButton::clicked, this,
            &TfrApresentacao::pTentarNovamente);

    pPrepararNavegador();
    try {
        m_webBrowser = Platform::criarNavegador(this);
        m_webBrowser->setObjectName(QStringLiteral("WebBrowser"));
        ui->layoutNavegador->addWidget(m_webBrowser);
        // The string form of connect is needed because these signals are not part of QWidget. It
        // comes before the first navigation so that an early failure is not missed.
        connect(m_webBrowser, SIGNAL(cargaFalhou(QUrl, QString)), this,
                SLOT(pFalhaDeCarga(QUrl, QString)));
        pNavegar(Shell::PaginasWeb::atuais().inicial);
    } catch (const std::exception& erro) {
        // Without the browser there is no page to show; the reason takes its place.
        auto* aviso = new QLabel(Platform::textOf(erro), this);
        // When creation itself failed, m_webBrowser stays null; the form still exists, pNavegar
        // does nothing and fEndereco returns an empty address.
        aviso->setAlignment(Qt::AlignCenter);
        aviso->setWordWrap(true);
        ui->layoutNavegador->addWidget(aviso);
    }
}

// Defined here, where the generated Ui class is complete, as unique_ptr needs in order to delete
// it.
TfrApresentacao::~TfrApresentacao() = default;

void TfrApresentacao::pNavegar(const QUrl& endereco) {
    if (m_webBrowser == nullptr)
        return;
    // A previous failure may have left the error page in front, so the browser page is brought
    // back before loading.
    ui->pgsConteudo->setCurrentWidget(ui->pgNavegador);
    m_webBrowser->setProperty("url", endereco);
}

QUrl TfrApresentacao::fEndereco() const {
    return m_webBrowser != nullptr ? m_webBrowser->property("url").toUrl() : QUrl();
}

void TfrApresentacao::pFalhaDeCarga(const QUrl& endereco, const QString& motivo) {
    // Kept for the retry button, which has no address of its own.
    m_enderecoComFalha = endereco;
    ui->lblErroTitulo->setText(
        QStringLiteral("Não foi possível abrir %1").arg(fNomeDaPagina(endereco)));
    ui->lblErroEndereco->setText(endereco.toDisplayString());
    ui->lblErroMotivo->setText(motivo);
    ui->pgsConteudo->setCurrentWidget(ui->pgErro);
}

void TfrApresentacao::pTentarNovamente() {
    // If the page fails again, the browser's signal leads back to pFalhaDeCarga and the error page
    // returns.
    pNavegar(m_enderecoComFalha);
}
