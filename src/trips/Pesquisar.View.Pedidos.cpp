/*
 * Shows the trip module's order list in a grid through a DataSetModel. The dialog runs no search
 * itself, and its constructor throws when dmViagem or the list is missing.
 */
#include "trips/Pesquisar.View.Pedidos.h"
#include "ui_Pesquisar.View.Pedidos.h"

#include "database/DataSetModel.h"
#include "platform/Failure.h"
#include "trips/Viagem.Model.Principal.h"

#include <QHeaderView>
#include <QShowEvent>

namespace {
Database::ClientDataSet& listaPedidos() {
    if (!dmViagem || !dmViagem->cdsPesqPedido)
        throw Platform::Failure(QStringLiteral("O módulo de viagens não foi criado."));
    return *dmViagem->cdsPesqPedido;
}
} // namespace

TfrPesqPedido::TfrPesqPedido(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrPesqPedido>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    // The dialog owns the model but not the list, which must outlive it.
    m_modelo = new Database::DataSetModel(&listaPedidos(), this);
    m_modelo->setHeader(QStringLiteral("NR_PEDIDO"), QStringLiteral("Nrº Pedido"));
    m_modelo->setHeader(QStringLiteral("COD_CLI"), QStringLiteral("Código"));
    m_modelo->setHeader(QStringLiteral("NOM_CLI"), QStringLiteral("Nome"));
    ui->gridPedidos->setModel(m_modelo);
    // Widths go by column position, not by field name.
    ui->gridPedidos->horizontalHeader()->resizeSection(0, 90);
    ui->gridPedidos->horizontalHeader()->resizeSection(1, 70);

    connect(ui->btnImprimir, &QToolButton::clicked, this, &TfrPesqPedido::btnImprimirClick);
}

TfrPesqPedido::~TfrPesqPedido() = default;

void TfrPesqPedido::btnImprimirClick() {
    close();
}

void TfrPesqPedido::showEvent(QShowEvent* event) {
    // A borderless window gets no placement from the window manager: centre it on the main
    // window.
    if (!event->spontaneous() && parentWidget() != nullptr) {
        // Spontaneous show events come from the window system, such as a restore after minimising,
        // and leave the position alone.
        const QRect dono = parentWidget()->window()->frameGeometry();
        // With the owner's centre at (960, 540) and a 600 by 400 dialog, rect().center() is (299,
        // 199), so the top left corner goes to (661, 341).
        move(dono.center() - rect().center());
    }
    QDialog::showEvent(event);
}
