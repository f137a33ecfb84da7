#pragma once

#include "geolocation/Cadastro.Controller.LatLongDao.h"
#include "mapa/Mapa.Controller.h"

#include <QDialog>
#include <QPointer>
#include <QProgressBar>

#include <functional>
#include <memory>

namespace Ui {
class TfrAtualizacao;
}
class TfrMapa;

// The window's progress bar as the run's gauge. Keeps the range and position the run asked for:
// a range of 0 to 0 (no customer) shows an empty bar, where the bare widget would show its busy
// animation.
class TBarraProgresso : public TGauge {
public:
    void SetBarra(QProgressBar* barra) { FBarra = barra; }

    void pFaixa(int minimo, int maximo) override;
    void AddProgress(int valor) override;

    int minimo() const { return FMinimo; }
    int maximo() const { return FMaximo; }
    int progresso() const { return FProgresso; }

private:
    void pMostrar();

    QPointer<QProgressBar> FBarra;
    int FMinimo = 0;
    int FMaximo = 100;
    int FProgresso = 0;
};

// "Atualizar Geo Localização": the window of the geolocation update, frameless, 446 x 282,
// opened modally and centred over the main window. "Atualizar" runs one update of every
// customer without coordinates while the bar advances; "Sair" closes the window, and during a
// run ends it after the customer in hand (each customer is written on its own, so nothing is
// lost) before closing. A second "Atualizar" during a run does nothing. After a run that wrote
// coordinates, "Ver no mapa" shows the customers it wrote (and, in red, those it could not).
class TfrAtualizacao : public QDialog {
    Q_OBJECT

public:
    static inline const QString Explicacao = QStringLiteral(
        "Esta rotina atualizará as posições geográficas dos clientes com base no endereço. "
        "Utilizamos o Google  Maps para esta rotina.");

    explicit TfrAtualizacao(QWidget* parent = nullptr);
    ~TfrAtualizacao() override;

    // "Atualizar".
    void btnSalvarClick();
    // "Sair".
    void btnImprimirClick();
    // "Ver no mapa": the customers of the last run on a map, in a window over this one.
    TfrMapa* btnMapaClick();

    // The customers of the last run as points: those written with their new coordinates, the
    // others without, saying why.
    std::vector<Mapa::TParadaMapa> fParadasDaRodada() const;

    TBarraProgresso& Gauge() { return FGauge; }
    bool emExecucao() const { return FRodando != nullptr; }

    // Makes the run of btnSalvarClick; tests give it one with short pauses or their own boxes.
    using FabricaRodada = std::function<std::unique_ptr<TCadastroLatLong>()>;
    void SetFabricaRodada(FabricaRodada fabrica) { FFabrica = std::move(fabrica); }

    // Esc and the like during a run: the same as "Sair".
    void done(int resultado) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void pCentralizar();

    std::unique_ptr<Ui::TfrAtualizacao> ui;
    TBarraProgresso FGauge;
    FabricaRodada FFabrica;
    TCadastroLatLong* FRodando = nullptr;
    std::vector<TTentativaLatLong> FTentativas;
    bool FFecharAoTerminar = false;
};

// The geolocation window while it is open; nullptr otherwise.
extern QPointer<TfrAtualizacao> frAtualizacao;
