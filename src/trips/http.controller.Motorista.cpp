/*
 * Carries one trip send from validation to recorded results. FEnviarDadosObj claims the trip's row
 * and then lets the journal choose the path: a kept answer is applied directly, otherwise
 * pEnviarViagem logs in, builds, posts and records. Both paths end in FPegarRetorno followed by
 * pGravarRetorno, which share FLisError, FIlegiveis and FPedidosEnviados, so the posted order
 * numbers must be in place before recording starts. The steps report trouble by throwing, and
 * FEnviarDadosObj turns that into the last line of the memo.
 */
#include "trips/http.controller.Motorista.h"

#include "config/uConfigIni.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/MessageService.h"
#include "trips/SendFault.h"
#include "trips/TripDocument.h"
#include "trips/ViagemTitulo.Controller.Dao.h"
#include "web/uDmHttp.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

namespace {

// Each value goes into the query as one component: "&", "=", "+", "%", blanks and accented
// letters reach the service as typed.
QString queryComponent(const QString& value) {
    // The encoded form is pure ASCII, so the Latin-1 conversion loses nothing: "a b&c" becomes
    // "a%20b%26c".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The memo shows one line per entry, so a multi-line failure text becomes one line.
QString oneLine(QString text) {
    // The pair goes first; otherwise a CR LF would leave two blanks instead of one.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

} // namespace

THttpMotorista::THttpMotorista() : FViagens(std::make_unique<TViagemTituloDao>()) {}

// Defined here because the header just forward-declares TViagemTituloDao, and unique_ptr needs the
// complete type to delete it.
THttpMotorista::~THttpMotorista() = default;

QString THttpMotorista::fBaseUrl() {
    QString url = fConfigINI(QStringLiteral("VIAGEM"), QStringLiteral("URL")).trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString THttpMotorista::fEnvioSemResposta(const QDateTime& quando, bool pergunta) {
    const QString texto =
        QStringLiteral("O envio desta viagem em %1 não teve resposta; o serviço pode tê-la "
                       "recebido.")
            .arg(quando.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    return pergunta ? texto + QStringLiteral(" Enviar novamente?") : texto;
}

bool THttpMotorista::FEnviarDadosObj() {
    FFalha.clear();
    FAvisos.clear();
    FReenvioPendente = false;
    try {
        FValidarDados();
        // A trip that is not stored could not take the orders the service accepts: nothing is
        // posted for it.
        FViagens->pBuscarViagem();
        if (FViagens->id_viagem.isEmpty())
            throw Platform::Failure(
                ViagemNaoCadastrada.arg(FViagens->data.toString(QStringLiteral("dd/MM/yyyy")),
                                        QString::number(FViagens->rota), FViagens->placa));

        // The trip's row stays locked by this send until its results are recorded (or it
        // fails): another station that sends the same trip meanwhile posts nothing.
        const QString enviadoAgora = FViagens->fReservarViagem();
        // Declared after the claim has succeeded, so a refused claim releases nothing. From here
        // on, leaving the try block by return or by exception ends the claim, and on a failure the
        // rollback has happened before the handlers below run.
        struct Liberar {
            TViagemTituloDao& viagens;
            ~Liberar() { viagens.pLiberarViagem(); }
        } liberar{*FViagens};
        // With a list value "N" and "S" stored now, the send must be confirmed; with "S" in both,
        // the user already knew and it goes on. Without a list, the comparison detects just a
        // change between the lookup and the claim.
        const QString enviadoNaLista =
            FViagens->enviado_na_lista.isEmpty() ? FViagens->enviado : FViagens->enviado_na_lista;

        SendJournal diario(FDiario.isEmpty() ? SendJournal::defaultPath() : FDiario);
        const std::optional<SendJournal::Send> anterior = diario.latest(fChaveDoEnvio());
        // The service has already answered this send, so neither a login nor a post is needed, and
        // the Reenvio setting is not consulted.
        if (anterior && anterior->estado == SendJournal::Respondida) {
            pAplicarRespostaGuardada(diario, *anterior);
        } else {
            if (anterior && anterior->estado == SendJournal::Enviando)
                pConfirmarReenvio(fEnvioSemResposta(anterior->quando, false),
                                  fEnvioSemResposta(anterior->quando, true));
            // Sent by another station since this one's list was read.
            if (enviadoAgora == QLatin1String("S") && enviadoNaLista != QLatin1String("S"))
                pConfirmarReenvio(JaEnviada, JaEnviada + QStringLiteral(" Enviar novamente?"));
            pEnviarViagem(diario);
        }
        Fretornomensagem.append(FAvisos);
        return true;
    } catch (const std::exception& error) {
        FFalha = oneLine(Platform::textOf(error));
    } catch (...) {
        FFalha = QStringLiteral("Falha inesperada no envio da viagem.");
    }
    // An exception may carry a blank text, and an empty falha() means a completed send to the
    // caller.
    if (FFalha.isEmpty())
        FFalha = QStringLiteral("Falha sem descrição no envio da viagem.");
    // Journal warnings go in before the failure, which has to stay the last line.
    Fretornomensagem.append(FAvisos);
    Fretornomensagem.append(FFalha);
    return false;
}

void THttpMotorista::pConfirmarReenvio(const QString& motivo, const QString& pergunta) {
    // The flag is set before the throw so that the caller can tell this refusal from other
    // failures. Permitir matches neither test and simply returns.
    if (FReenvio == Reenvio::Recusar) {
        FReenvioPendente = true;
        throw Platform::Failure(motivo);
    }
    // The trip's row stays locked while the question is on screen, since both callers ask after
    // the claim.
    if (FReenvio == Reenvio::Perguntar && !Platform::messages().confirm(pergunta))
        throw Platform::Failure(ReenvioCancelado);
}

SendJournal::Send THttpMotorista::fChaveDoEnvio() const {
    // Needs id_viagem from pBuscarViagem. The same key serves the lookup and the new entry, so a
    // later send finds what this one wrote; orders, hash and time are filled in by pEnviarViagem.
    SendJournal::Send chave;
    chave.banco = FViagens->fBanco();
    chave.viagem = FViagens->id_viagem.toLongLong();
    chave.data = FViagens->data;
    chave.rota = FViagens->rota;
    chave.placa = FViagens->placa;
    return chave;
}

template <class F> void THttpMotorista::pAnotar(F&& escrita) {
    try {
        escrita();
    } catch (const std::exception& error) {
        FAvisos.append(QStringLiteral("Aviso: ") + oneLine(Platform::textOf(error)));
    }
}

void THttpMotorista::pEnviarViagem(SendJournal& diario) {
    // Login comes before the journal entry, so a failed login leaves no unanswered send behind. A
    // reason such as "HTTP 401" is added to the text in parentheses.
    if (!FLogarApi())
        throw Platform::Failure(
            FMotivoLogin.isEmpty()
                ? LoginFalhou
                : QString(LoginFalhou % QStringLiteral(" (") % FMotivoLogin % u')'));

    pLimparHeader();
    pAddHeader(QStringLiteral("Authorization"), FToken->AccessToken());
    pMontarHeader();

    // Building the document also fills listapedidos, so this must precede the loop over its stops.
    // Batches are appended and front() is the first one, which is why a second send needs a new
    // object.
    const QByteArray body = fDocumentoViagem();
    SendJournal::Send envio = fChaveDoEnvio();
    for (const TViagemHeader& parada : FViagens->listapedidos.front()->Trips())
        envio.pedidos << parada.ServiceOrderNumber();
    FPedidosEnviados = QSet<QString>(envio.pedidos.cbegin(), envio.pedidos.cend());
    envio.hash =
        QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    envio.quando = Platform::Clock::now();
    // On disk before the first byte goes out: whatever happens from here, the next send of
    // this trip knows that the service may have it.
    envio.id = diario.begin(envio);

    fUrl = fBaseUrl();
    fEnpoint = QStringLiteral("Trip/Trip/Insert");
    QString answer;
    // An exception here does not prove that the service got nothing. The journal entry is left as
    // begun, so the next send of this trip meets the re-send check.
    try {
        answer = fPost(body);
    } catch (const std::exception& error) {
        throw Platform::Failure(oneLine(Platform::textOf(error)) % QLatin1Char(' ') %
                                TalvezRecebida);
    }
    SendFault::at(SendFault::Point::AfterPost);
    // Discarding the entry lets the next send post without a question.
    if (!retorno()) {
        // The service refused the trip: there is nothing to recover.
        pAnotar([&] { diario.discard(envio.id); });
        throw Platform::Failure(EnvioFalhou);
    }
    // An answer that cannot be read says nothing of what the service kept: the send stays
    // "enviando", so the next one asks before posting again.
    FPegarRetorno(answer);
    // Kept after it has been parsed, so an answer that a later send takes from the journal is one
    // that FPegarRetorno could read.
    pAnotar([&] { diario.answered(envio.id, answer); });
    SendFault::at(SendFault::Point::AfterAnswer);

    // If this throws, the entry stays answered and the next send applies the kept answer.
    pGravarRetorno();
    SendFault::at(SendFault::Point::AfterCommit);
    // Written after the commit: were it written earlier, a failed commit would lose the answer. If
    // this write itself fails, the next send records the same answer again.
    pAnotar([&] { diario.recorded(envio.id); });
}

void THttpMotorista::pAplicarRespostaGuardada(SendJournal& diario,
                                              const SendJournal::Send& anterior) {
    // The order numbers come from the journal, not from a new batch, because the open orders may
    // have changed since the post.
    FPedidosEnviados = QSet<QString>(anterior.pedidos.cbegin(), anterior.pedidos.cend());
    Fretornomensagem.append(
        RespostaGuardada.arg(anterior.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
    FPegarRetorno(anterior.resposta);
    pGravarRetorno();
    pAnotar([&] { diario.recorded(anterior.id); });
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
        // The token is replaced after the answer has been parsed, so a failed login keeps any
        // earlier one; callers must go by the return value, not by Token().
        FToken = std::make_unique<TToken>(TToken::fromJson(answer));
        return true;
    } catch (const Web::RequestFailure& failure) {
        FMotivoLogin = failure.reason(); // never the address: its query holds the password
    } catch (const std::exception& failure) {
        FMotivoLogin = oneLine(Platform::textOf(failure));
    } catch (...) {
    }
    // An exception of unknown type arrives here with FMotivoLogin empty, and pEnviarViagem then
    // shows LoginFalhou alone.
    return false;
}

bool THttpMotorista::FValidarDados() {
    if (FViagens->placa.isEmpty())
        throw Platform::Failure(PlacaVazia);
    // Zero is the initial value of rota, so a route that was never set is refused too.
    if (FViagens->rota <= 0)
        throw Platform::Failure(RotaVazia);
    return true;
}

void THttpMotorista::FPegarRetorno(const QString& answer) {
    // Cleared first and filled from local vectors at the end, so an answer that is no valid list
    // leaves both empty rather than holding earlier results.
    FLisError.clear();
    FIlegiveis.clear();
    const std::optional<QJsonArray> entries = TError::fEntradas(answer.toUtf8());
    if (!entries)
        throw Platform::Failure(RetornoInvalido);
    std::vector<TError> read;
    std::vector<QString> unreadable;
    read.reserve(size_t(entries->size()));
    unreadable.reserve(size_t(entries->size()));
    for (const QJsonValue& entry : *entries) {
        try {
            read.push_back(TError::fromJson(entry.toObject()));
            unreadable.emplace_back();
        } catch (const std::exception& failure) {
            // The blank entry keeps both vectors aligned by index. With the second of three
            // entries unreadable, each vector holds three items and just the second reason is
            // filled.
            read.emplace_back();
            unreadable.push_back(oneLine(Platform::textOf(failure)));
        }
    }
    FLisError = std::move(read);
    FIlegiveis = std::move(unreadable);
}

void THttpMotorista::pGravarRetorno() {
    QStringList linhas;
    QStringList aceitos;
    QList<qsizetype> linhaDoAceito; // the line of each accepted order
    for (size_t i = 0; i < FLisError.size(); ++i) {
        if (!entradaIlegivel(i).isEmpty()) {
            linhas << QStringLiteral("Entrada %1 da resposta ilegível (%2): não gravada.")
                          .arg(i + 1)
                          .arg(entradaIlegivel(i));
            continue;
        }
        const TError& entry = FLisError[i];
        QString linha = entry.fLinhaResultado();
        if (entry.fProcessado()) {
            if (FPedidosEnviados.contains(entry.ServiceOrderNumber())) {
                aceitos << entry.ServiceOrderNumber();
                // The line is appended further down, so the current size is the index it will get.
                // For accepted, refused, accepted, the indexes are 0 and 2.
                linhaDoAceito << linhas.size();
            } else {
                linha += QStringLiteral(" - não gravado: ") + NaoPertence;
            }
        }
        linhas << linha;
    }

    QStringList naoGravados;
    try {
        // Called even when no order was accepted, since it also marks the trip as sent.
        naoGravados = FViagens->fGravarEnvio(aceitos);
    } catch (const std::exception& error) {
        // The service's results are shown even though nothing was stored.
        Fretornomensagem.append(linhas);
        const QString pedidos = aceitos.size() == 1
                                    ? QStringLiteral("1 pedido")
                                    : QStringLiteral("%1 pedidos").arg(aceitos.size());
        QString motivo = oneLine(Platform::textOf(error));
        // GravacaoFalhou continues with a new sentence after the reason, so the reason must end in
        // a full stop.
        if (!motivo.endsWith(QLatin1Char('.')))
            motivo += QLatin1Char('.');
        // Both values go into one arg call, so a "%1" inside the database's text is not taken for
        // a placeholder.
        throw Platform::Failure(GravacaoFalhou.arg(pedidos, motivo));
    }
    // Despite its name, livres holds the accepted orders that could not be attached. An order that
    // the answer lists twice gets the note on both lines.
    const QSet<QString> livres(naoGravados.cbegin(), naoGravados.cend());
    for (qsizetype k = 0; k < aceitos.size(); ++k) {
        if (livres.contains(aceitos[k]))
            linhas[linhaDoAceito[k]] += QStringLiteral(" - não gravado: ") + JaEmOutraViagem;
    }
    Fretornomensagem.append(linhas);
}

void THttpMotorista::pMontarHeader() {
    // dmHTTP is a shared module created elsewhere, so its absence becomes a readable failure
    // instead of a null access.
    if (!dmHTTP)
        throw Platform::Failure(QStringLiteral("O módulo HTTP do sistema não foi criado."));
    dmHTTP->IdHTTP().request().contentType = QByteArrayLiteral("application/json");
}

QByteArray THttpMotorista::fDocumentoViagem() {
    // Appends the new batch; the check that follows protects front() from an empty list.
    FViagens->pMontarLista();
    if (FViagens->listapedidos.empty())
        throw Platform::Failure(NenhumaViagem);
    // The document is plain ASCII, so these bytes are also its ANSI (Windows-1252) form.
    return TripDocument::toBytes(*FViagens->listapedidos.front());
}
