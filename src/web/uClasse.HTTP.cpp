/*
 * Turns method calls into requests on the one client of dmHTTP and its answers into text, a flag
 * or bytes in a stream. The constructor takes address and credentials from the settings once, so a
 * later change of config.ini is not seen by an object that already exists. The header methods
 * write straight into the client's request, so they have to run before the call they are meant
 * for.
 */
#include "web/uClasse.HTTP.h"

#include "config/uController.ArquivoIni.h"
#include "platform/Failure.h"
#include "web/AnswerText.h"
#include "web/uDmHttp.h"

#include <chrono>

using Web::HttpAnswer;
using Web::Method;

namespace {

// Looks dmHTTP up on every call instead of keeping a reference, so an object made before the
// module exists, or before it was replaced, still finds the current one. With no module the caller
// gets a Failure, not a null dereference.
Web::HttpClient& sharedClient() {
    if (!dmHTTP)
        throw Platform::Failure(QStringLiteral("O módulo HTTP do sistema não foi criado."));
    return dmHTTP->IdHTTP();
}

QString textOf(const HttpAnswer& answer) {
    return Web::answerText(answer.body, answer.contentType);
}

bool breaksHeaderLine(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

} // namespace

// FArq starts at the object's own open buffer, so fGetImg works without SetArq. FArq is a plain
// pointer: m_ownArq frees its buffer at destruction even when SetArq has pointed FArq elsewhere.
Thttp::Thttp() : m_ownArq(std::make_unique<QBuffer>()) {
    m_ownArq->open(QIODevice::ReadWrite);
    FArq = m_ownArq.get();
    const TArquivoIni ini;
    fUrl = ini.fConfigINI(QStringLiteral("API"), QStringLiteral("URL"));
    fUserName = ini.fConfigINI(QStringLiteral("API"), QStringLiteral("USUARIO"));
    fPassword = ini.fConfigINI(QStringLiteral("API"), QStringLiteral("SENHA"));
}

Thttp::~Thttp() = default;

void Thttp::pLimparHeader() {
    sharedClient().request().customHeaders.clear();
}

void Thttp::pAddHeader(const QString& vChave, const QString& vValor) {
    if (vChave.isEmpty() || vValor.isEmpty())
        return;
    // A line break would let a value smuggle in headers of its own.
    if (breaksHeaderLine(vChave) || breaksHeaderLine(vValor) || vChave.contains(u':') ||
        vChave.trimmed() != vChave)
        throw Platform::Failure(
            QStringLiteral("Cabeçalho HTTP inválido: \"%1\".").arg(vChave.left(60)));
    sharedClient().request().customHeaders.append({vChave.toUtf8(), vValor.toUtf8()});
}

void Thttp::pMontarHeader() {
    pMontarHeaderCom(TArquivoIni().fConfigINI(QStringLiteral("API"), QStringLiteral("CHAVE")));
}

void Thttp::pMontarHeaderCom(const QString& autorizacao) {
    Web::HttpClient& client = sharedClient();
    client.request().contentType = QByteArrayLiteral("application/json");
    // This appends, so preparing a second request needs pLimparHeader first, or two Authorization
    // lines go out.
    pAddHeader(QStringLiteral("Authorization"), autorizacao);
    client.installDecompressor();
}

void Thttp::pMontarHeaderBasic() {
    Web::HttpClient& client = sharedClient();
    Web::RequestSettings& request = client.request();
    // The reset comes first so that it cannot undo the fields set below.
    request.clearStandard();
    request.contentType = QByteArrayLiteral("application/json");
    request.acceptLanguage = QByteArrayLiteral("pt-BR");
    request.basicAuthentication = true;
    // Replaces the time-out that TdmHTTP read from API/TEMPO_CONEXAO, for later requests of other
    // objects too: a configured 15 gave 15000 ms and becomes 10000 here.
    client.setConnectTimeout(std::chrono::milliseconds(10000));
    request.password = fPassword;
    request.username = fUserName;
}

QString Thttp::fGet() {
    return textOf(sharedClient().perform(Method::Get, fUrl + u'/' + fEnpoint));
}

QString Thttp::fPost(const QByteArray& jsonEnvio) {
    const HttpAnswer answer =
        sharedClient().perform(Method::Post, fUrl + u'/' + fEnpoint, jsonEnvio);
    m_status = answer.status;
    const QString text = textOf(answer);
    // A success leaves fRetornoErro as it was, so its text belongs to this call just when Fretorno
    // is false.
    Fretorno = answer.isSuccess();
    if (!Fretorno)
        fRetornoErro = text;
    return text;
}

QString Thttp::fPut(const QByteArray& jsonEnvio) {
    const HttpAnswer answer =
        sharedClient().perform(Method::Put, fUrl + u'/' + fEnpoint, jsonEnvio);
    if (answer.isSuccess())
        return textOf(answer);
    fRetornoErro = textOf(answer);
    return QString(QLatin1String(""));
}

QString Thttp::fDelete() {
    return textOf(sharedClient().perform(Method::Delete, fUrl + u'/' + fEnpoint));
}

bool Thttp::fGetImg() {
    const HttpAnswer answer = sharedClient().perform(Method::Get, fUrl);
    if (!answer.isSuccess())
        return false;
    // SetArq accepts null, so the target is tested before use; after an error status the method
    // has already returned.
    if (!FArq)
        throw Platform::Failure(QStringLiteral("Não há onde gravar a resposta (Arq vazio)."));
    if (!FArq->isOpen())
        FArq->open(QIODevice::ReadWrite);
    // A short write counts as a failure. The position ends up behind the written bytes, so a
    // reader of Arq has to seek back first.
    if (FArq->write(answer.body) != answer.body.size())
        throw Platform::Failure(QStringLiteral("Não foi possível gravar a resposta em Arq."));
    return true;
}
