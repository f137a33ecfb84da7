#include "geolocation/Cadastro.View.LatLongDao.h"
#include "ui_Cadastro.View.LatLongDao.h"

#include "mapa/Mapa.View.h"

#include <QFont>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>

#include <algorithm>

QPointer<TfrAtualizacao> frAtualizacao;

static void iniciarRecursos() {
    // The pictures live in this static library, so the linker keeps them only when asked.
    Q_INIT_RESOURCE(geolocation);
}

namespace {

void pixels(QWidget* widget, int tamanho) {
    QFont fonte = widget->font();
    fonte.setPixelSize(tamanho);
    widget->setFont(fonte);
}

} // namespace

void TBarraProgresso::pFaixa(int minimo, int maximo) {
    FMinimo = minimo;
    FMaximo = maximo;
    FProgresso = minimo;
    pMostrar();
}

void TBarraProgresso::AddProgress(int valor) {
    FProgresso += valor;
    pMostrar();
}

void TBarraProgresso::pMostrar() {
    if (!FBarra)
        return;
    if (FMaximo > FMinimo) {
        FBarra->setRange(FMinimo, FMaximo);
        FBarra->setValue(std::clamp(FProgresso, FMinimo, FMaximo));
    } else {
        // An empty range: an empty bar, not the busy animation.
        FBarra->setRange(0, 1);
        FBarra->setValue(0);
    }
    FBarra->repaint();
}

TfrAtualizacao::TfrAtualizacao(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      ui(std::make_unique<Ui::TfrAtualizacao>()) {
    iniciarRecursos();
    ui->setupUi(this);
    FGauge.SetBarra(ui->Gauge1);
    setFixedSize(446, 282);
    setModal(true);
    pixels(ui->Label3, 19);
    pixels(ui->btnImprimir, 11);
    pixels(ui->btnSalvar, 11);
    pixels(ui->Label1, 13);
    connect(ui->btnSalvar, &QToolButton::clicked, this, [this] { btnSalvarClick(); });
    connect(ui->btnImprimir, &QToolButton::clicked, this, [this] { btnImprimirClick(); });
    pixels(ui->btnMapa, 11);
    ui->btnMapa->hide();
    connect(ui->btnMapa, &QToolButton::clicked, this, [this] { btnMapaClick(); });
    FFabrica = [] { return std::make_unique<TCadastroLatLong>(); };
    frAtualizacao = this;
}

TfrAtualizacao::~TfrAtualizacao() = default;

void TfrAtualizacao::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        pCentralizar();
        FormShow();
    }
}

void TfrAtualizacao::FormShow() {
    ui->Label1->setText(Explicacao);
}

void TfrAtualizacao::pCentralizar() {
    QRect sobre;
    if (QWidget* dono = parentWidget())
        sobre = dono->window()->frameGeometry();
    else if (QScreen* tela = screen())
        sobre = tela->availableGeometry();
    if (sobre.isValid())
        move(sobre.center() - rect().center());
}

void TfrAtualizacao::btnSalvarClick() {
    // The run lets the window handle clicks between customers: this one included.
    if (FRodando)
        return;
    std::unique_ptr<TCadastroLatLong> rodada = FFabrica();
    rodada->SetGauge(&FGauge);
    FRodando = rodada.get();
    // Released on the way out also when the run fails; the failure goes on to the application's
    // error box. A "Sair" pressed during the run closes the window now.
    const auto terminar = [this, &rodada] {
        FRodando = nullptr;
        FTentativas = rodada->tentativas();
        ui->btnMapa->setVisible(std::any_of(
            FTentativas.begin(), FTentativas.end(), [](const TTentativaLatLong& tentativa) {
                return tentativa.desfecho == TTentativaLatLong::Desfecho::Gravado;
            }));
        if (FFecharAoTerminar)
            QDialog::done(Rejected);
    };
    try {
        rodada->pAtualizar();
    } catch (...) {
        terminar();
        throw;
    }
    terminar();
}

void TfrAtualizacao::btnImprimirClick() {
    close();
}

std::vector<Mapa::TParadaMapa> TfrAtualizacao::fParadasDaRodada() const {
    std::vector<Mapa::TParadaMapa> paradas;
    int numero = 0;
    for (const TTentativaLatLong& tentativa : FTentativas) {
        Mapa::TParadaMapa ponto;
        ponto.numero = ++numero;
        ponto.nome = QStringLiteral("Cliente %1").arg(tentativa.codcad);
        ponto.endereco = tentativa.endereco;
        if (tentativa.desfecho == TTentativaLatLong::Desfecho::Gravado) {
            ponto.latitude = tentativa.latitude.toDouble();
            ponto.longitude = tentativa.longitude.toDouble();
        } else {
            ponto.observacao = tentativa.motivo;
        }
        paradas.push_back(std::move(ponto));
    }
    return paradas;
}

TfrMapa* TfrAtualizacao::btnMapaClick() {
    // A window of this one, so that it takes clicks while this one is modal.
    return TfrMapa::fAbrir(this, QStringLiteral("Clientes da última atualização"),
                           fParadasDaRodada());
}

void TfrAtualizacao::done(int resultado) {
    if (FRodando) {
        // Closing now would leave the run without its window; it ends after the customer in
        // hand and the window closes then.
        FFecharAoTerminar = true;
        FRodando->pInterromper();
        return;
    }
    QDialog::done(resultado);
}
