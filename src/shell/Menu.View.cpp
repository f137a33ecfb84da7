#include "shell/Menu.View.h"

#include "dialogs/Config.View.h"
#include "platform/ControlPack.h"
#include "platform/DisplaySync.h"
#include "platform/Failure.h"
#include "platform/MessageService.h"
#include "shell/Apresentacao.View.h"
#include "shell/Generico.controller.lib.h"
#include "shell/ImagemSvg.h"
#include "shell/PaginasWeb.h"
#include "ui_Menu.View.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

TfrMenu* frMenu = nullptr;

namespace {

// Marks the windows that AbreForm placed in a panel, as opposed to the panel's own picture.
const char* const Hospedado = "corvanaJanelaHospedada";

// 11900: the rendering mode the maker's pages are written for.
constexpr int VersaoNavegador = 11900;

TfrMenu::FabricaHospedada& fabricaPesquisar() {
    static TfrMenu::FabricaHospedada fabrica;
    return fabrica;
}

TfrMenu::FabricaModal& fabricaAtualizacao() {
    static TfrMenu::FabricaModal fabrica;
    return fabrica;
}

// Shows a modal window and releases it when it closes.
void pExibirModal(QDialog* janela) {
    QPointer<QDialog> guarda(janela);
    janela->exec();
    delete guarda.data();
}

} // namespace

static void pCarregarImagens() {
    Q_INIT_RESOURCE(shell);
}

void TfrMenu::registrarPesquisar(FabricaHospedada fabrica) {
    fabricaPesquisar() = std::move(fabrica);
}

void TfrMenu::registrarAtualizacao(FabricaModal fabrica) {
    fabricaAtualizacao() = std::move(fabrica);
}

TfrMenu::TfrMenu(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TfrMenu>()) {
    pCarregarImagens();
    ui->setupUi(this);
    FormCreate();
}

TfrMenu::~TfrMenu() = default;

void TfrMenu::FormCreate() {
    oLib = std::make_unique<TLib>();

    // Colours and fonts go by palette, not style sheet: a style sheet would reach the hosted
    // windows too, and it costs the start-up several milliseconds of parsing and polishing.
    pColorir(ui->pnlForms, Qt::white);
    pColorir(ui->pnlTopo, QColor(0x35, 0x44, 0x4C));
    pColorir(ui->pnlPrincipal, QColor(0x35, 0x44, 0x4C));
    pColorir(ui->pnlCabecalho, QColor(0x24, 0x2E, 0x34));
    for (QWidget* entrada : {ui->pnlViagens, ui->pnlLocalizacao, ui->pnlConfiguracao, ui->pnlSair})
        pColorir(entrada, QColor(0x2D, 0x39, 0x40));
    pLegenda(ui->lblTitulo, 16);
    for (QLabel* legenda : ui->pnlPrincipal->findChildren<QLabel*>())
        pLegenda(legenda, 15);

    // The separators of the side menu are raised bevels in the menu's own shades.
    for (QFrame* linha : ui->pnlPrincipal->findChildren<QFrame*>()) {
        if (linha->frameShape() != QFrame::HLine)
            continue;
        QPalette bisel = linha->palette();
        bisel.setColor(QPalette::Light, QColor(0x55, 0x67, 0x71));
        bisel.setColor(QPalette::Dark, QColor(0x1B, 0x23, 0x27));
        linha->setPalette(bisel);
    }

    pLigar(ui->imgGlobo, [this] { pPassoWeb(Pagina::Inicial); });
    pLigar(ui->imgLivro, [this] { pPassoWeb(Pagina::Manual); });
    pLigar(ui->imgImagem, [this] { pPassoWeb(Pagina::Produto); });
    pLigar(ui->imgVideo, [this] { pPassoWeb(Pagina::Videos); });
    pLigar(ui->imgCabecalho, [this] { pPassoWeb(Pagina::Inicial); });
    // An entry's caption and icon pass their clicks on to the entry's panel.
    pLigar(ui->pnlViagens, [this] { pAbrirPesquisar(); });
    pLigar(ui->pnlLocalizacao, [this] { pAbrirAtualizacao(); });
    pLigar(ui->pnlConfiguracao, [this] { pAbrirConfig(); });
    pLigar(ui->pnlSair, [this] { close(); });

    // The key navigator and the focus colourer act on every window while the main window lives.
    m_controlPack = std::make_unique<Platform::ControlPack>();
    m_controlPack->install();
}

void TfrMenu::pPrepararExibicao() {
    setWindowState(windowState() | Qt::WindowMaximized);
    winId();
    ensurePolished();
    for (QWidget* controle : findChildren<QWidget*>())
        controle->ensurePolished();
    // The panels' own layouts too (a layout places only its own widget's children), parents
    // before children, so that every control, the art's panel among them, has its final size.
    layout()->activate();
    for (QWidget* controle : findChildren<QWidget*>()) {
        if (controle->layout() != nullptr)
            controle->layout()->activate();
    }
    // The icons and the background art, the costliest part of the first frame, are drawn on
    // another thread while the window waits for its database and appears.
    Shell::ImagemSvg::pPrepararDesenhos(findChildren<Shell::ImagemSvg*>());
}

void TfrMenu::pColorir(QWidget* painel, const QColor& cor) {
    QPalette paleta = painel->palette();
    paleta.setColor(QPalette::Window, cor);
    painel->setPalette(paleta);
    painel->setAutoFillBackground(true);
}

// White Arial in bold, at a size in pixels.
void TfrMenu::pLegenda(QLabel* legenda, int pixels) {
    QFont fonte(QStringLiteral("Arial"));
    fonte.setPixelSize(pixels);
    fonte.setBold(true);
    legenda->setFont(fonte);
    QPalette paleta = legenda->palette();
    paleta.setColor(QPalette::WindowText, Qt::white);
    legenda->setPalette(paleta);
}

void TfrMenu::pLigar(QWidget* elemento, std::function<void()> acao) {
    m_acoes.insert(elemento, std::move(acao));
    elemento->installEventFilter(this);
}

void TfrMenu::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || m_aguardandoExibicao)
        return;
    FormShow();
}

// The home page is opened only once the window has been painted: starting the browser takes
// long enough to be seen, and the window must not wait for it.
void TfrMenu::FormShow() {
    QWindow* janela = windowHandle();
    if (janela == nullptr) {
        pPassoWeb(Pagina::Inicial);
        return;
    }
    m_aguardandoExibicao = true;
    janela->installEventFilter(this);
}

bool TfrMenu::eventFilter(QObject* watched, QEvent* event) {
    if (m_aguardandoExibicao && watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        // The window paints itself while this expose is handled; the step runs right after.
        m_aguardandoExibicao = false;
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            // The first frame reaches the screen before the browser starts loading.
            Platform::waitForDisplay();
            pPassoWeb(Pagina::Inicial);
        });
        return false;
    }
    const auto acao = m_acoes.constFind(watched);
    const bool botao =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease;
    if (acao == m_acoes.constEnd() || !botao ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return QWidget::eventFilter(watched, event);
    // The press is taken so that the release comes back here; the action runs on a release
    // inside the element, as a click does.
    const auto* clique = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QWidget*>(watched)->rect().contains(clique->position().toPoint())) {
        try {
            (*acao)();
        } catch (const std::exception& erro) {
            Platform::messages().exception(Platform::textOf(erro));
        }
    }
    return true;
}

void TfrMenu::pPassoWeb(Pagina pagina) {
    if (!oLib->FVerificaInternet())
        return;
    oLib->EmulatedIE(VersaoNavegador);
    pAbrirApresentacao();
    const Shell::PaginasWeb& paginas = Shell::PaginasWeb::atuais();
    switch (pagina) {
    case Pagina::Inicial:
        break;
    case Pagina::Produto:
        frApresentacao->pNavegar(paginas.produto);
        break;
    case Pagina::Manual:
        frApresentacao->pNavegar(paginas.manual);
        break;
    case Pagina::Videos:
        frApresentacao->pNavegar(paginas.videos);
        break;
    }
}

void TfrMenu::AbreForm(QWidget* vForm, QWidget* vPanel) {
    // Client alignment: every hosted window shares the one cell of the panel's grid.
    auto* grade = qobject_cast<QGridLayout*>(vPanel->layout());
    if (grade == nullptr) {
        grade = new QGridLayout(vPanel);
        grade->setContentsMargins(0, 0, 0, 0);
    }
    vForm->setParent(vPanel);
    vForm->setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
    vForm->setWindowState(Qt::WindowMaximized);
    vForm->setProperty(Hospedado, true);
    grade->addWidget(vForm, 0, 0);
    vForm->show();
    vForm->raise();

    for (QWidget* anterior : vPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (anterior != vForm && anterior->property(Hospedado).toBool()) {
            anterior->hide();
            anterior->deleteLater();
        }
    }
}

void TfrMenu::pAbrirApresentacao() {
    frApresentacao = new TfrApresentacao();
    AbreForm(frApresentacao, ui->pnlForms);
}

void TfrMenu::pAbrirPesquisar() {
    if (const FabricaHospedada& fabrica = fabricaPesquisar())
        AbreForm(fabrica(), ui->pnlForms);
}

void TfrMenu::pAbrirAtualizacao() {
    if (const FabricaModal& fabrica = fabricaAtualizacao())
        pExibirModal(fabrica(this));
}

void TfrMenu::pAbrirConfig() {
    frConfig = new TfrConfig(this);
    pExibirModal(frConfig);
}
