#pragma once

#include "database/Value.h"
#include "geolocation/Http.Controller.Geolocalizacao.h"

#include <QLocale>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

// The progress bar as the run sees it: a range with the current value back at its minimum, and
// an amount added to the current value; each change shows at once.
class TGauge {
public:
    virtual ~TGauge() = default;
    virtual void pFaixa(int minimo, int maximo) = 0;
    virtual void AddProgress(int valor) = 0;
};

// What became of one customer of a run.
struct TTentativaLatLong {
    enum class Desfecho { Gravado, SemResultado, Falha };

    qint64 codcad = 0;
    QString endereco; // as looked up: "street, number - district/UF"
    Desfecho desfecho = Desfecho::SemResultado;
    Database::Decimal latitude;  // as written (Gravado)
    Database::Decimal longitude; // as written (Gravado)
    QString motivo;              // why not written (SemResultado, Falha)
};

// What a run did, for its closing word.
struct TResumoLatLong {
    int clientes = 0;     // rows read at the start
    int atualizados = 0;  // written
    int semResultado = 0; // the service found nothing usable (or coordinates 0)
    int falhas = 0;       // not written for another reason
    QString primeiraFalha;
    // The service refused the key or the quota is spent: the run stopped there.
    bool recusado = false;
    QString motivoRecusa;
    // The user asked to stop (pInterromper): the run ended after the customer in hand.
    bool interrompido = false;

    int tentados() const { return atualizados + semResultado + falhas; }
};

// One run of the geolocation update: every customer of dmLatLong->cdsCadastro (those without
// latitude) is looked up by its address and, when the service gives non-zero coordinates,
// written back in a transaction of its own, while the gauge advances one step per customer.
//
// Besides results, the run reads the service's status: "REQUEST_DENIED" and "OVER_DAILY_LIMIT"
// stop it at once with one error box (what was written stays); "OVER_QUERY_LIMIT" and
// "UNKNOWN_ERROR" are retried for the same customer after growing pauses (FPausas), then
// counted as a failure; "ZERO_RESULTS" and "INVALID_REQUEST" are that customer's answer. A run
// that leaves any customer without coordinates ends with one information box that counts them.
//
// The run shows its messages through virtual steps, which integrador-cli replaces with lines.
// Failures of the dataset itself (the query, putting a row in edit mode, posting it) throw and
// end the run.
class TCadastroLatLong : public THttpGeolocalizacao {
public:
    TCadastroLatLong();
    ~TCadastroLatLong() override;

    TGauge* Gauge() const { return FGauge; }
    // The progress bar that the run advances; not owned.
    void SetGauge(TGauge* value) { FGauge = value; }

    // One complete run.
    void pAtualizar();
    // Ends a running run once the customer in hand is done (also during a pause between
    // retries). Safe to call from an event handled while the run lets the window work.
    void pInterromper() { FInterromper = true; }
    bool emExecucao() const { return FEmExecucao; }

    const TResumoLatLong& resumo() const { return FResumo; }
    // Every customer the last run went through, in its order, with what became of it.
    const std::vector<TTentativaLatLong>& tentativas() const { return FTentativas; }

    // The waits before each retry of a customer that the service asked to wait for; one
    // retry per entry.
    std::vector<std::chrono::milliseconds> FPausas{std::chrono::milliseconds(1000),
                                                   std::chrono::milliseconds(2000),
                                                   std::chrono::milliseconds(4000)};

    // The texts of the closing boxes.
    static QString fTextoResumo(const TResumoLatLong& resumo);
    static QString fTextoRecusa(const QString& status, const QString& mensagem, int atualizados);

protected:
    // The latitude of a customer's first result, in a plain box, before it is written.
    virtual void pMostrarLatitude(double latitude);
    // After each customer, with what became of it; nothing by default.
    virtual void pClienteTratado(const TTentativaLatLong& tentativa);
    // The service refused the run (key or quota): one error box.
    virtual void pRecusado(const QString& texto);
    // The run went through: one information box when a customer was left without coordinates.
    virtual void pConcluido(const TResumoLatLong& resumo);
    // Lets the window handle its pending messages (repaint, clicks).
    virtual void pProcessarMensagens();
    // Waits before a retry, letting the window work meanwhile; returns early on pInterromper.
    virtual void pAguardar(std::chrono::milliseconds pausa);

private:
    enum class Passo { Seguir, Parar };
    Passo pTratarCliente(TTentativaLatLong& tentativa);
    void pGravar(TTentativaLatLong& tentativa, double latitude, double longitude);
    void pContar(const TTentativaLatLong& tentativa);

    // At most this often between customers the window's messages are handled (a frame at 60 Hz).
    static constexpr qint64 IntervaloMensagens = 16;

    TGauge* FGauge = nullptr;
    std::optional<QLocale> FLocal; // of pMostrarLatitude, for the run in hand
    TResumoLatLong FResumo;
    std::vector<TTentativaLatLong> FTentativas;
    bool FInterromper = false;
    bool FEmExecucao = false;
};
