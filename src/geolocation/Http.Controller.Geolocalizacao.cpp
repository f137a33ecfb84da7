/*
 * Builds a geocoding request from four address parts, sends it through the inherited transport and
 * keeps the parsed answer in FGeo. FConsumir drives the whole path: it checks the address, loads
 * the settings if none are held, prepares header and address, fetches and parses. Exceptions
 * raised on that path end there as a false return with a text in FFalha. The parts stay set
 * between lookups, so a caller sets all four for each customer.
 */
#include "geolocation/Http.Controller.Geolocalizacao.h"

#include "config/uConfigIni.h"
#include "config/uController.ArquivoIni.h"
#include "platform/Failure.h"

#include <QUrl>

namespace {

QString blanksAsPlus(QString text) {
    return text.replace(QLatin1Char(' '), QLatin1Char('+'));
}

// Leading and trailing blanks and control characters off, as the suite's Trim does.
QString trimmed(const QString& text) {
    // Both ends move inward by character code: "12    " gives "12", and a text of blanks alone
    // ends with begin equal to end and gives an empty one.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// One address part as a query component: unreserved characters and the "+" that stands for a
// blank stay, everything else goes as %XX of its UTF-8 bytes, so "&", "#", "," or an accented
// letter can neither end the address early nor reach the service mangled.
QString component(const QString& part) {
    // "São+João" becomes "S%C3%A3o+Jo%C3%A3o": without the exception for "+", the blanks already
    // replaced by the setters would go out as %2B.
    return QString::fromLatin1(QUrl::toPercentEncoding(part, QByteArrayLiteral("+")));
}

} // namespace

THttpGeolocalizacao::THttpGeolocalizacao() = default;

THttpGeolocalizacao::~THttpGeolocalizacao() = default;

void THttpGeolocalizacao::Setlogradouro(const QString& value) {
    Flogradouro = blanksAsPlus(value);
}

void THttpGeolocalizacao::Setbairro(const QString& value) {
    Fbairro = blanksAsPlus(value);
}

void THttpGeolocalizacao::Setuf(const QString& value) {
    Fuf = blanksAsPlus(value);
}

// Blanks are not replaced here, so one inside the number is encoded later: "12 A" goes out as
// "12%20A".
void THttpGeolocalizacao::Setnumero(const QString& value) {
    Fnumero = value;
}

QString THttpGeolocalizacao::fUrlServico() {
    QString url = trimmed(fConfigINI(QStringLiteral("GEOLOCALIZACAO"), QStringLiteral("URL")));
    // A value ending in "api//" is cut to "api", so the joined path gets no double slash; a lone
    // "/" ends empty and gives UrlGoogle.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url.isEmpty() ? UrlGoogle : url;
}

void THttpGeolocalizacao::pLerConfiguracao() {
    // Filled aside and moved in last, so a failure while reading leaves the settings held before
    // untouched.
    Configuracao configuracao;
    configuracao.url = fUrlServico();
    configuracao.chave = fConfigINI(QStringLiteral("GEOLOCALIZACAO"), QStringLiteral("CHAVE"));
    configuracao.autorizacao =
        TArquivoIni().fConfigINI(QStringLiteral("API"), QStringLiteral("CHAVE"));
    FConfiguracao = std::move(configuracao);
}

void THttpGeolocalizacao::pMontarHeader() {
    // Loads the settings itself because it can also be called outside FConsumir, where none may
    // have been read yet.
    if (!FConfiguracao)
        pLerConfiguracao();
    pMontarHeaderCom(FConfiguracao->autorizacao);
}

QString THttpGeolocalizacao::fEndereco(const QString& chave) const {
    // "Rua+A", " 10 ", "Centro" and "SP" give "Rua+A,10,Centro,SP". A comma inside a part becomes
    // %2C, so the three plain ones still separate the parts; an empty number leaves two commas
    // together.
    return QStringLiteral("geocode/json?address=") % component(Flogradouro) % u',' %
           component(trimmed(Fnumero)) % u',' % component(Fbairro) % u',' % component(Fuf) %
           QStringLiteral("&key=") % chave;
}

bool THttpGeolocalizacao::FConsumir() {
    FFalha.clear();
    // The house number is not required: an address without one is still looked up.
    if (Flogradouro.isEmpty() || Fbairro.isEmpty() || trimmed(Fuf).isEmpty()) {
        FFalha = QStringLiteral("Endereço incompleto: rua, bairro ou UF em branco.");
        return false;
    }
    try {
        if (!FConfiguracao)
            pLerConfiguracao();
        // Must come before the header is built, or it would clear what was just set.
        pLimparHeader();
        pMontarHeader();
        fUrl = FConfiguracao->url;
        fEnpoint = fEndereco(FConfiguracao->chave);
        const QString answer = fGet();
        // fromJson throws before the assignment, so FGeo then still holds the previous customer's
        // answer; check the return value before reading it.
        FGeo = TGeolocalizacaoResult::fromJson(answer);
        return true;
    } catch (const std::exception& error) {
        FFalha = Platform::textOf(error);
    } catch (...) {
        FFalha = QStringLiteral("Falha inesperada na consulta de geolocalização.");
    }
    // An exception may carry no text, and an empty falha() is the sign of success.
    if (FFalha.isEmpty())
        FFalha = QStringLiteral("Falha sem descrição na consulta de geolocalização.");
    return false;
}
