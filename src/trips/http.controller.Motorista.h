#pragma once

#include "trips/Error.Controller.h"
#include "trips/Token.Controller.h"
#include "web/uClasse.HTTP.h"

#include <QByteArray>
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

    THttpMotorista();
    ~THttpMotorista() override;

    // The whole send: checks plate and route, logs in, builds and posts the trip document,
    // attaches the accepted orders to the trip, writes one line per result and marks the trip
    // as sent. Never throws and shows nothing: a failure ends the send, keeps what the steps
    // before it stored, and appends its text as the last line of retornomensagem, so the user
    // sees why (the line is also kept in falha()). True when every step completed.
    bool FEnviarDadosObj();
    // Logs in and keeps the token; true only when the service accepted the login and answered
    // with a token object. Never throws.
    bool FLogarApi();
    // Plate first, then route; throws the failure text, true otherwise.
    bool FValidarDados();
    // The insert answer into FLisError: it must be a JSON array of objects.
    void FPegarRetorno(const QString& answer);
    // Attaches every "Processado" order to the trip and writes one line per result, in order.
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

    // The trip assembly of this send; the caller sets data, data_saida, rota and placa.
    const std::unique_ptr<TViagemTituloDao> FViagens;

private:
    // VIAGEM/URL, without trailing "/" since the transport puts one before the path.
    static QString fBaseUrl();

    std::unique_ptr<TToken> FToken;
    std::vector<TError> FLisError;
    QStringList Fretornomensagem;
    QString FFalha;
    // Why the last login failed ("HTTP 401", "conexão recusada", ...), without the address.
    QString FMotivoLogin;
};
