#include "trips/http.controller.Motorista.h"

#include "config/uConfigIni.h"
#include "platform/Failure.h"
#include "trips/TripDocument.h"
#include "trips/ViagemTitulo.Controller.Dao.h"
#include "web/uDmHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

namespace {

// Each value goes into the query as one component: "&", "=", "+", "%", blanks and accented
// letters reach the service as typed.
QString queryComponent(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The memo shows one line per entry, so a multi-line failure text becomes one line.
QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

} // namespace

THttpMotorista::THttpMotorista() : FViagens(std::make_unique<TViagemTituloDao>()) {}

THttpMotorista::~THttpMotorista() = default;

QString THttpMotorista::fBaseUrl() {
    QString url = fConfigINI(QStringLiteral("VIAGEM"), QStringLiteral("URL")).trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

bool THttpMotorista::FEnviarDadosObj() {
    FFalha.clear();
    try {
        FValidarDados();
        if (!FLogarApi())
            throw Platform::Failure(FMotivoLogin.isEmpty()
                                        ? LoginFalhou
                                        : QString(LoginFalhou % QStringLiteral(" (") %
                                                  FMotivoLogin % u')'));

        pLimparHeader();
        pAddHeader(QStringLiteral("Authorization"), FToken->AccessToken());
        pMontarHeader();

        const QByteArray body = fDocumentoViagem();
        fUrl = fBaseUrl();
        fEnpoint = QStringLiteral("Trip/Trip/Insert");
        const QString answer = fPost(body);
        if (!retorno())
            throw Platform::Failure(EnvioFalhou);

        FPegarRetorno(answer);
        pGravarRetorno();
        FViagens->pMarcarViagemEnviada();
        return true;
    } catch (const std::exception& error) {
        FFalha = oneLine(Platform::textOf(error));
    } catch (...) {
        FFalha = QStringLiteral("Falha inesperada no envio da viagem.");
    }
    if (FFalha.isEmpty())
        FFalha = QStringLiteral("Falha sem descrição no envio da viagem.");
    Fretornomensagem.append(FFalha);
    return false;
}

bool THttpMotorista::FLogarApi() {
    FMotivoLogin.clear();
    try {
        fUrl = fBaseUrl();
        const QString user = fConfigINI(QStringLiteral("VIAGEM"), QStringLiteral("USUARIO"));
        const QString password = fConfigINI(QStringLiteral("VIAGEM"), QStringLiteral("SENHA"));
        fEnpoint = QStringLiteral("Login?Username=") % queryComponent(user) %
                   QStringLiteral("&Password=") % queryComponent(password);
        pLimparHeader();
        pMontarHeader();
        const QString answer = fPost(QByteArray());
        if (!retorno()) {
            FMotivoLogin = QStringLiteral("HTTP %1").arg(status());
            return false;
        }
        FToken = std::make_unique<TToken>(TToken::fromJson(answer));
        return true;
    } catch (const Web::RequestFailure& failure) {
        FMotivoLogin = failure.reason(); // never the address: its query holds the password
    } catch (const std::exception& failure) {
        FMotivoLogin = oneLine(Platform::textOf(failure));
    } catch (...) {
    }
    return false;
}

bool THttpMotorista::FValidarDados() {
    if (FViagens->placa.isEmpty())
        throw Platform::Failure(PlacaVazia);
    if (FViagens->rota <= 0)
        throw Platform::Failure(RotaVazia);
    return true;
}

void THttpMotorista::FPegarRetorno(const QString& answer) {
    FLisError.clear();
    std::optional<std::vector<TError>> read = TError::fLista(answer.toUtf8());
    if (!read)
        throw Platform::Failure(RetornoInvalido);
    FLisError = std::move(*read);
}

void THttpMotorista::pGravarRetorno() {
    for (const TError& entry : FLisError) {
        if (entry.fProcessado())
            FViagens->pGravarPedido(entry.ServiceOrderNumber());
        Fretornomensagem.append(entry.fLinhaResultado());
    }
}

void THttpMotorista::pMontarHeader() {
    if (!dmHTTP)
        throw Platform::Failure(QStringLiteral("O módulo HTTP do sistema não foi criado."));
    dmHTTP->IdHTTP().request().contentType = QByteArrayLiteral("application/json");
}

QByteArray THttpMotorista::fDocumentoViagem() {
    FViagens->pMontarLista();
    if (FViagens->listapedidos.empty())
        throw Platform::Failure(NenhumaViagem);
    // The document is plain ASCII, so these bytes are also its ANSI (Windows-1252) form.
    return TripDocument::toBytes(*FViagens->listapedidos.front());
}
