#pragma once

#include "mapa/Mapa.Controller.h"

#include <QWidget>

#include <memory>
#include <vector>

class QMenu;
class TfrMapa;
class TViagemGridModel;
class TViagemTitulo;
class TViagemTituloDao;

namespace Ui {
class TfrPesquisarViagem;
}

// The dispatch window: lists the trips of an issue date (registering them from the day's orders
// the first time), lets the user correct a trip's plate or route in the grid, sends the selected
// trip to the trip service and shows the per-order results in the memo. The grid's context menu
// lists the trip's orders, shows it on a map ("Mapa", also a button of the top strip) or deletes
// a trip not sent yet.
//
// The grid shows the trip list of dmViagem, which outlives the window: a new window shows the
// list as the last one left it. Grid edits stay pending in the list until a send or a delete
// stores them with its own change; a new search drops them.
//
// The handlers are public so that they can also be run without a click. A failure that leaves
// a handler (a database error, "Selecione uma viagem!") reaches the application's standard
// error box.
class TfrPesquisarViagem : public QWidget {
    Q_OBJECT

public:
    static inline const QString SelecioneViagem = QStringLiteral("Selecione uma viagem!");
    static inline const QString ViagemJaEnviada =
        QStringLiteral("Impossível excluir viagem já enviada!");
    static inline const QString ConfirmaExclusao =
        QStringLiteral("Confirma excluir esta viagem cadastrada e não enviada ?");

    explicit TfrPesquisarViagem(QWidget* parent = nullptr);
    ~TfrPesquisarViagem() override;

    // "Pesquisar": the trips of the date in edtData.
    void SpeedButton1Click();
    // "Enviar Viagem": the selected trip, with the grid's pending edits stored first.
    void SpeedButton2Click();
    // Enter in the grid moves the trip list to its next row.
    void gridPesquisarKeyPress(QChar key);
    // "Excluir Viagem": deletes the selected trip when it was not sent, after confirmation.
    void acExcuirViagemClick();
    // "Pedidos": the orders attached to the selected trip, in a modal window.
    void Pedidos1Click();
    // "Mapa": the stops of the selected trip on a map, as a send would post them now (the batch
    // of the date, route and plate, grid edits included), in a window of its own.
    TfrMapa* acMapaClick();

    // The points of a trip batch, numbered in the order the trip document lists its stops.
    static std::vector<Mapa::TParadaMapa> fParadasNoMapa(const TViagemTitulo& lote);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void pEnviarViagem();
    void pLinhaDaGrade();
    void pSincronizarGrade();

    std::unique_ptr<Ui::TfrPesquisarViagem> ui;
    std::unique_ptr<TViagemTituloDao> vPesq;
    TViagemGridModel* m_modelo = nullptr;
    QMenu* popPedidos = nullptr;
};

// The search window most recently created by the main window; nullptr once it is gone.
extern TfrPesquisarViagem* frPesquisarViagem;
