#pragma once

#include "trips/Error.Controller.h"
#include "trips/SendJournal.h"
#include "trips/Token.Controller.h"
#include "web/uClasse.HTTP.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TViagemTituloDao;

// The client of the drivers' trip-planning service. One object serves one send: the caller sets
// the date, arrival date, route and plate on FViagens, runs FEnviarDadosObj and shows
// retornomensagem, whatever the outcome.
//
// Both calls go to the base address in VIAGEM/URL:
//   POST Login?Username=<user>&Password=<password>   (VIAGEM/USUARIO, VIAGEM/SENHA)
//   POST Trip/Trip/Insert with "Authorization: <token>" and the trip document as the body.
//
// A send claims its trip first: the trip's row stays locked, without waiting for another
// station's claim, until the results are recorded in the claim's transaction; a trip that another
// station is sending is refused with TViagemTituloDao::ViagemEmEnvio and nothing is posted.
//
// Every send is written in this workstation's send journal (SendJournal) before the document is
// posted, when the answer arrives and when it is recorded. The next send of a trip whose last
// send was answered but not recorded applies the kept answer instead of posting again; one
// whose last send had no answer asks before posting again (see Reenvio).
class THttpMotorista : public Thttp {
public:
    // The failure texts of a send.
    static inline const QString PlacaVazia =
        QStringLiteral("Necessário infomar a placa. Verifique!");
    static inline const QString RotaVazia = QStringLiteral("Necessário informar a rota!");
    static inline const QString LoginFalhou =
        QStringLiteral("Falha ao logar na api de viagem. Tente novamente !");
    static inline const QString EnvioFalhou = QStringLiteral("Falha ao enviar Viagens");
    static inline const QString RetornoInvalido =
        QStringLiteral("Não existem dados para condição informada!");
    static inline const QString NenhumaViagem =
        QStringLiteral("Índice da lista fora dos limites (0): nenhuma viagem foi montada.");
    static inline const QString ViagemNaoCadastrada =
        QStringLiteral("Nenhuma viagem cadastrada em %1 para a rota %2 com a placa \"%3\": a "
                       "viagem não foi enviada.");
    static inline const QString TalvezRecebida =
        QStringLiteral("O serviço de viagens pode ter recebido a viagem.");
    static inline const QString GravacaoFalhou =
        QStringLiteral("O serviço de viagens aceitou a viagem (%1), mas a gravação falhou: %2 "
                       "Nada foi gravado; a resposta foi guardada e será gravada no próximo "
                       "envio desta viagem.");
    static inline const QString RespostaGuardada =
        QStringLiteral("Resposta guardada do envio de %1 aplicada; a viagem não foi enviada "
                       "novamente.");
    // The trip was marked as sent by another station after this one's list showed it unsent.
    static inline const QString JaEnviada =
        QStringLiteral("Esta viagem já foi enviada por outra estação.");
    static inline const QString ReenvioCancelado =
        QStringLiteral("Envio cancelado: a viagem não foi enviada novamente.");
    // Added to the line of an accepted order that was not recorded.
    static inline const QString NaoPertence = QStringLiteral("não pertence a esta viagem");
    static inline const QString JaEmOutraViagem =
        QStringLiteral("o pedido já está em outra viagem ou não existe mais");

    // What a send does when the last send of its trip was posted and never answered, or when
    // the trip is marked as sent although the station's list showed it unsent (JaEnviada).
    enum class Reenvio {
        Perguntar, // asks in a confirmation box (the window)
        Recusar,   // ends the send with the question's first sentence (integrador-cli send)
        Permitir,  // posts again (integrador-cli send --reenviar)
    };
    // "O envio desta viagem em DD/MM/AAAA HH:MM não teve resposta; o serviço pode tê-la
    // recebido." and, with the question, " Enviar novamente?".
    static QString fEnvioSemResposta(const QDateTime& quando, bool pergunta);

    THttpMotorista();
    ~THttpMotorista() override;

    // The whole send: checks plate and route, finds the trip, consults the send journal, logs
    // in, builds and posts the trip document, then in one transaction attaches the accepted
    // orders that were in the document to the trip and marks it as sent; one line per result.
    // Never throws and shows nothing but the re-send question: a failure ends the send and
    // appends its text as the last line of retornomensagem, so the user sees why (the line is
    // also kept in falha()). The database keeps nothing of a send whose recording failed. True
    // when every step completed.
    bool FEnviarDadosObj();
    // Logs in and keeps the token; true only when the service accepted the login and answered
    // with a token object. Never throws.
    bool FLogarApi();
    // Plate first, then route; throws the failure text, true otherwise.
    bool FValidarDados();
    // The insert answer into FLisError: it must be a JSON array of objects. An object whose
    // members cannot be read becomes an entry marked unreadable (entradaIlegivel), and the
    // others are still read.
    void FPegarRetorno(const QString& answer);
    // Writes one line per result, in order, and records in one transaction every "Processado"
    // order that was in the posted document (FPedidosEnviados); the line of any other accepted
    // entry says why it was not recorded. Throws GravacaoFalhou when the recording failed.
    void pGravarRetorno();
    // The service's requests carry the JSON content type and nothing else of ours.
    void pMontarHeader() override;

    // Builds the batch of FViagens and gives the exact bytes that the send posts.
    QByteArray fDocumentoViagem();

    const QStringList& retornomensagem() const { return Fretornomensagem; }
    void Setretornomensagem(const QStringList& value) { Fretornomensagem = value; }
    // The text of the failure that ended the last send; empty when it completed.
    const QString& falha() const { return FFalha; }
    // The token of the last successful login, or nullptr.
    const TToken* Token() const { return FToken.get(); }
    // The result entries of the last insert, in the answer's order.
    const std::vector<TError>& LisError() const { return FLisError; }

    // Why entry i of the last answer could not be read; empty for a readable entry.
    QString entradaIlegivel(size_t i) const {
        return i < FIlegiveis.size() ? FIlegiveis[i] : QString();
    }
    // The order numbers of the trip that was posted; pGravarRetorno records no other.
    QSet<QString> FPedidosEnviados;

    void SetReenvio(Reenvio value) { FReenvio = value; }
    // True when the last send stopped because an earlier one had no answer (Recusar).
    bool reenvioPendente() const { return FReenvioPendente; }
    // The journal file; SendJournal::defaultPath() unless set.
    void SetDiario(const QString& path) { FDiario = path; }

    // The trip assembly of this send; the caller sets data, data_saida, rota and placa.
    const std::unique_ptr<TViagemTituloDao> FViagens;

private:
    // VIAGEM/URL, without trailing "/" since the transport puts one before the path.
    static QString fBaseUrl();
    // The journal's key of this send: database, trip, date, route and plate.
    SendJournal::Send fChaveDoEnvio() const;
    // Posts the trip and records the answer, journalling each step.
    void pEnviarViagem(SendJournal& diario);
    // Records the answer kept by an earlier send instead of posting again.
    void pAplicarRespostaGuardada(SendJournal& diario, const SendJournal::Send& anterior);
    // Posting again, by the Reenvio setting: refuses with motivo, asks pergunta, or goes on.
    void pConfirmarReenvio(const QString& motivo, const QString& pergunta);
    // A journal write after the trip went out: a failure there must not keep the answer from
    // being recorded, so it becomes a line of the memo.
    template <class F> void pAnotar(F&& escrita);

    std::unique_ptr<TToken> FToken;
    std::vector<TError> FLisError;
    std::vector<QString> FIlegiveis;
    QStringList Fretornomensagem;
    QStringList FAvisos;
    QString FFalha;
    // Why the last login failed ("HTTP 401", "conexão recusada", ...), without the address.
    QString FMotivoLogin;
    QString FDiario;
    Reenvio FReenvio = Reenvio::Perguntar;
    bool FReenvioPendente = false;
};
