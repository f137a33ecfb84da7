#include "trips/Pesquisar.View.h"
#include "ui_Pesquisar.View.h"

#include "database/ClientDataSet.h"
#include "mapa/Mapa.View.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/MessageService.h"
#include "trips/Pesquisar.View.Pedidos.h"
#include "trips/Viagem.Model.Grade.h"
#include "trips/Viagem.Model.Principal.h"
#include "trips/ViagemTitulo.Controller.Dao.h"
#include "trips/http.controller.Motorista.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QShowEvent>

TfrPesquisarViagem* frPesquisarViagem = nullptr;

namespace {

Database::ClientDataSet& listaViagens() {
    if (!dmViagem || !dmViagem->cdsPesqViagem)
        throw Platform::Failure(QStringLiteral("O módulo de viagens não foi criado."));
    return *dmViagem->cdsPesqViagem;
}

// The busy cursor for as long as a send blocks the window, also when it ends in a failure.
class CursorOcupado {
public:
    CursorOcupado() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorOcupado() { QApplication::restoreOverrideCursor(); }
    CursorOcupado(const CursorOcupado&) = delete;
    CursorOcupado& operator=(const CursorOcupado&) = delete;
};

} // namespace

static void iniciarRecursos() {
    // The pictures live in this static library, so the linker keeps them only when asked.
    Q_INIT_RESOURCE(trips);
}

TfrPesquisarViagem::TfrPesquisarViagem(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrPesquisarViagem>()) {
    iniciarRecursos();
    ui->setupUi(this);

    // FormCreate.
    vPesq = std::make_unique<TViagemTituloDao>();

    m_modelo = new TViagemGridModel(&listaViagens(), this);
    ui->gridPesquisar->setModel(m_modelo);
    const auto& colunas = TViagemGridModel::colunas();
    for (int i = 0; i < colunas.size(); ++i)
        ui->gridPesquisar->horizontalHeader()->resizeSection(i, colunas[i].largura);
    ui->gridPesquisar->installEventFilter(this);

    // The grid's current row and the trip list's current row are one, since every action
    // works on the list's current row: a row picked in the grid becomes the list's, and after
    // the list moved (a search, a delete, Enter) the grid follows it.
    connect(ui->gridPesquisar->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [](const QModelIndex& atual) {
                Database::ClientDataSet& lista = listaViagens();
                if (atual.isValid() && lista.isActive() && atual.row() != lista.recNo())
                    lista.setRecNo(atual.row());
            });
    connect(m_modelo, &QAbstractItemModel::modelReset, this,
            &TfrPesquisarViagem::pSincronizarGrade);

    popPedidos = new QMenu(this);
    popPedidos->setObjectName(QStringLiteral("popPedidos"));
    popPedidos->addAction(ui->Pedidos1);
    popPedidos->addAction(ui->acMapa);
    popPedidos->addSeparator();
    popPedidos->addAction(ui->acExcuirViagem);
    connect(ui->gridPesquisar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& ponto) {
                popPedidos->popup(ui->gridPesquisar->viewport()->mapToGlobal(ponto));
            });

    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TfrPesquisarViagem::SpeedButton1Click);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TfrPesquisarViagem::SpeedButton2Click);
    connect(ui->Pedidos1, &QAction::triggered, this, &TfrPesquisarViagem::Pedidos1Click);
    connect(ui->acMapa, &QAction::triggered, this, &TfrPesquisarViagem::acMapaClick);
    connect(ui->btnMapa, &QToolButton::clicked, this, &TfrPesquisarViagem::acMapaClick);
    connect(ui->acExcuirViagem, &QAction::triggered, this,
            &TfrPesquisarViagem::acExcuirViagemClick);

    pSincronizarGrade();
}

TfrPesquisarViagem::~TfrPesquisarViagem() {
    if (frPesquisarViagem == this)
        frPesquisarViagem = nullptr;
}

void TfrPesquisarViagem::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        FormShow();
    QWidget::showEvent(event);
}

void TfrPesquisarViagem::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

void TfrPesquisarViagem::FormShow() {
    const QDate hoje = Platform::Clock::today();
    ui->edtData->setDate(hoje);
    ui->edtDataChegada->setDate(hoje);
}

void TfrPesquisarViagem::FormClose() {
    vPesq.reset();
}

void TfrPesquisarViagem::SpeedButton1Click() {
    if (!vPesq)
        return; // the window was closed
    vPesq->Setdata(ui->edtData->date());
    vPesq->pPesquisarViagens();
}

void TfrPesquisarViagem::SpeedButton2Click() {
    pLinhaDaGrade();
    const Database::ClientDataSet& lista = listaViagens();
    if (!lista.isActive() || lista.isEmpty())
        throw Platform::Failure(SelecioneViagem);
    pEnviarViagem();
}

void TfrPesquisarViagem::pEnviarViagem() {
    if (!vPesq)
        return;
    CursorOcupado cursor;
    ui->mmObs->clear();
    vPesq->pGravarViagem();

    // The client, its assembly and its lines go when this block ends, whatever happens in it.
    const auto vHttp = std::make_unique<THttpMotorista>();
    const Database::ClientDataSet& lista = listaViagens();
    vHttp->FViagens->Setdata(ui->edtData->date());
    vHttp->FViagens->Setdata_saida(ui->edtDataChegada->date());
    vHttp->FViagens->Setrota(int32_t(lista.fieldByName(QStringLiteral("COD_ROTA")).asInt()));
    vHttp->FViagens->Setplaca(lista.fieldByName(QStringLiteral("PLACA")).asString());
    // What the user saw: a trip that another station sent since is asked about before it goes.
    vHttp->FViagens->Setenviado_na_lista(lista.fieldByName(QStringLiteral("ENVIADO")).asString());
    vHttp->FEnviarDadosObj();
    ui->mmObs->setPlainText(vHttp->retornomensagem().join(QLatin1Char('\n')));
    // A recorded send reads the trip list again (on the same trip): the grid follows it.
    pSincronizarGrade();
}

void TfrPesquisarViagem::gridPesquisarKeyPress(QChar key) {
    if (key != QChar(13))
        return;
    // An edit open in the cell is committed by the grid after this key has passed; moving on
    // once the pending events have run keeps the typed value on the row where it was typed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Database::ClientDataSet& lista = listaViagens();
            if (!lista.isActive())
                return;
            lista.next();
            pSincronizarGrade();
        },
        Qt::QueuedConnection);
}

void TfrPesquisarViagem::acExcuirViagemClick() {
    pLinhaDaGrade();
    Database::ClientDataSet& lista = listaViagens();
    const QString enviado =
        lista.isEmpty() ? QString() : lista.fieldByName(QStringLiteral("ENVIADO")).asString();
    if (enviado != QLatin1String("N")) {
        Platform::messages().error(ViagemJaEnviada);
        return;
    }
    if (!Platform::messages().confirm(ConfirmaExclusao))
        return;

    // The delete goes to the table together with the grid's pending edits, all or nothing.
    lista.deleteRecord();
    if (lista.applyUpdates(0) != 0)
        lista.cancelUpdates();
    lista.close();
    lista.open();
}

void TfrPesquisarViagem::Pedidos1Click() {
    pLinhaDaGrade();
    const Database::ClientDataSet& lista = listaViagens();
    const auto vPedidos = std::make_unique<TViagemTituloDao>();
    const int32_t id =
        lista.isEmpty() ? 0 : int32_t(lista.fieldByName(QStringLiteral("ID")).asInt());
    vPedidos->pPesqPedido(id);
    TfrPesqPedido janela(window());
    janela.exec();
}

TfrMapa* TfrPesquisarViagem::acMapaClick() {
    pLinhaDaGrade();
    const Database::ClientDataSet& lista = listaViagens();
    if (!lista.isActive() || lista.isEmpty())
        throw Platform::Failure(SelecioneViagem);

    // The assembly of a send, on the values the send would take, without storing the grid's
    // edits: looking at a map changes nothing.
    TViagemTituloDao montagem;
    montagem.Setdata(ui->edtData->date());
    montagem.Setdata_saida(ui->edtDataChegada->date());
    montagem.Setrota(int32_t(lista.fieldByName(QStringLiteral("COD_ROTA")).asInt()));
    montagem.Setplaca(lista.fieldByName(QStringLiteral("PLACA")).asString());
    {
        CursorOcupado cursor;
        montagem.pMontarLista();
    }
    const TViagemTitulo& lote = *montagem.listapedidos.front();
    QString rota = QString::number(montagem.rota);
    if (!lote.Trips().empty() && !lote.Trips().front().TripName().trimmed().isEmpty())
        rota += QStringLiteral(" (%1)").arg(lote.Trips().front().TripName().trimmed());
    const QString titulo =
        QStringLiteral("Viagem de %1 · rota %2 · placa %3")
            .arg(montagem.data.toString(QStringLiteral("dd/MM/yyyy")), rota,
                 montagem.placa.trimmed().isEmpty() ? QStringLiteral("sem placa") : montagem.placa);
    return TfrMapa::fAbrir(window(), titulo, fParadasNoMapa(lote));
}

std::vector<Mapa::TParadaMapa> TfrPesquisarViagem::fParadasNoMapa(const TViagemTitulo& lote) {
    std::vector<Mapa::TParadaMapa> paradas;
    paradas.reserve(lote.Trips().size());
    int numero = 0;
    for (const TViagemHeader& parada : lote.Trips()) {
        Mapa::TParadaMapa ponto;
        ponto.numero = ++numero;
        ponto.nome = parada.ClientCompanyName().trimmed();
        // "Street, number - district, city/UF", leaving out the parts a customer lacks.
        QString endereco = parada.ServiceAddress().trimmed();
        const QString numeroCasa = parada.ServiceAddressNumber().trimmed();
        if (!numeroCasa.isEmpty())
            endereco += (endereco.isEmpty() ? QString() : QStringLiteral(", ")) + numeroCasa;
        QStringList lugar;
        if (!parada.ServiceAddressDistrict().trimmed().isEmpty())
            lugar << parada.ServiceAddressDistrict().trimmed();
        QString cidade = parada.ServiceAddressCity().trimmed();
        if (!parada.ServiceAddressState().trimmed().isEmpty())
            cidade += (cidade.isEmpty() ? QString() : QStringLiteral("/")) +
                      parada.ServiceAddressState().trimmed();
        if (!cidade.isEmpty())
            lugar << cidade;
        if (!lugar.isEmpty())
            endereco += (endereco.isEmpty() ? QString() : QStringLiteral(" - ")) +
                        lugar.join(QStringLiteral(", "));
        ponto.endereco = endereco;
        ponto.pedido = parada.OrderNumber().trimmed();
        ponto.latitude = parada.ServiceAddressLatitude();
        ponto.longitude = parada.ServiceAddressLongitude();
        paradas.push_back(std::move(ponto));
    }
    return paradas;
}

bool TfrPesquisarViagem::eventFilter(QObject* watched, QEvent* event) {
    // The key reaches the grid also while a cell is being edited: the editor passes Enter on.
    if (watched == ui->gridPesquisar && event->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(event)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter)
            gridPesquisarKeyPress(QChar(13));
    }
    return QWidget::eventFilter(watched, event);
}

void TfrPesquisarViagem::pLinhaDaGrade() {
    // A value still being typed in a cell belongs to the row as much as a finished one: the
    // buttons take no focus from the grid, so the edit would otherwise stay in the cell.
    QTableView* grade = ui->gridPesquisar;
    const QModelIndex atual = grade->currentIndex();
    if (QWidget* editor = atual.isValid() ? grade->indexWidget(atual) : nullptr) {
        QAbstractItemDelegate* delegado = grade->itemDelegateForIndex(atual);
        Q_EMIT delegado->commitData(editor);
        Q_EMIT delegado->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

    // Storing a cell's edit makes its row the list's current one, and the grid may commit an
    // edit after the user picked another row: the row the user sees selected is the one acted
    // on.
    Database::ClientDataSet& lista = listaViagens();
    if (lista.isActive() && atual.isValid() && atual.row() < lista.recordCount() &&
        atual.row() != lista.recNo())
        lista.setRecNo(atual.row());
}

void TfrPesquisarViagem::pSincronizarGrade() {
    const Database::ClientDataSet& lista = listaViagens();
    QTableView* grade = ui->gridPesquisar;
    if (!lista.isActive() || lista.isEmpty() || lista.recNo() < 0)
        return;
    const QModelIndex atual = grade->currentIndex();
    if (atual.isValid() && atual.row() == lista.recNo())
        return;
    const int coluna = atual.isValid() ? atual.column() : 0;
    grade->setCurrentIndex(m_modelo->index(lista.recNo(), coluna));
}
