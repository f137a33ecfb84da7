#include "web/uDmHttp.h"

#include "config/uController.ArquivoIni.h"
#include "platform/ExecutablePath.h"

#include <QDir>

TdmHTTP* dmHTTP = nullptr;

namespace {

// Seconds as typed in config.ini ("15", "2.5"); anything that is not a positive number gives
// the default, since a request must never wait without limit.
std::chrono::milliseconds timeoutSetting(const TArquivoIni& ini, const char* key,
                                         std::chrono::milliseconds fallback) {
    bool ok = false;
    const double seconds =
        ini.fConfigINI(QStringLiteral("API"), QLatin1String(key)).trimmed().toDouble(&ok);
    if (!ok || !(seconds > 0) || seconds > 24 * 3600)
        return fallback;
    return std::chrono::milliseconds(qint64(seconds * 1000 + 0.5));
}

} // namespace

TdmHTTP::TdmHTTP(QObject* parent) : QObject(parent) {
    const TArquivoIni ini;
    m_client.setConnectTimeout(
        timeoutSetting(ini, "TEMPO_CONEXAO", Web::HttpClient::DefaultConnectTimeout));
    m_client.setTransferTimeout(
        timeoutSetting(ini, "TEMPO_LIMITE", Web::HttpClient::DefaultTransferTimeout));
    // API/LIMITE_RESPOSTA: the largest answer taken, in MiB ("64", "0.5"); anything that is not
    // a positive number gives the default.
    bool ok = false;
    const double mebibytes =
        ini.fConfigINI(QStringLiteral("API"), QStringLiteral("LIMITE_RESPOSTA")).trimmed().toDouble(&ok);
    if (ok && mebibytes > 0 && mebibytes <= 1024 * 1024)
        m_client.setAnswerLimit(qint64(mebibytes * 1024 * 1024));
    const QString bundle = ini.fConfigINI(QStringLiteral("API"), QStringLiteral("CERTIFICADOS"));
    if (!bundle.trimmed().isEmpty())
        m_client.tls().caBundle =
            QDir(Platform::executableDirectory()).absoluteFilePath(bundle.trimmed());
}

TdmHTTP::~TdmHTTP() {
    if (dmHTTP == this)
        dmHTTP = nullptr;
}
