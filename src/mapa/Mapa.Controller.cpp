/*
 * Prepares what the map page needs: it checks coordinates, turns the two settings into a tile
 * background, and packs background and stops into one JSON object. A TFundoMapa comes out of
 * fFundoMapa and goes into fDados unchanged, so a rejected tile template reaches the page as an
 * empty URL plus a warning. The page text comes from the compiled-in resources, while Leaflet is
 * looked for in a folder on disk fixed at build time.
 */
#include "mapa/Mapa.Controller.h"

#include "config/uConfigIni.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QUrl>

#include <cmath>

// Stays outside namespace Mapa: Q_INIT_RESOURCE declares the resource function where it is used,
// and inside a namespace that declaration would name a function that does not exist.
static void iniciarRecursos() {
    // The page lives in this static library, so the linker keeps it only when asked.
    Q_INIT_RESOURCE(mapa);
}

namespace Mapa {

bool fTemCoordenadas(double latitude, double longitude) {
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return false;
    // Only the pair is refused. A point on the equator such as 0, -51.07 still counts, and so does
    // one on the Greenwich meridian.
    if (latitude == 0 && longitude == 0)
        return false;
    // The limits themselves are valid: 90 and 180 pass, while -23.5, 190 fails on the longitude.
    return std::abs(latitude) <= 90 && std::abs(longitude) <= 180;
}

TFundoMapa fFundoMapa() {
    return fFundoMapa(fConfigINI(Secao, ChaveUrlBlocos), fConfigINI(Secao, ChaveAtribuicao));
}

TFundoMapa fFundoMapa(const QString& urlBlocos, const QString& atribuicao) {
    TFundoMapa fundo;
    const QString url = urlBlocos.trimmed();
    // Blank settings take the default tiles. The default attribution is already HTML and goes in
    // as it is; a configured one is escaped, so "A & B" becomes "A &amp; B".
    if (url.isEmpty()) {
        fundo.urlBlocos = UrlBlocosPadrao;
        fundo.atribuicao = atribuicao.trimmed().isEmpty() ? AtribuicaoPadrao
                                                          : atribuicao.trimmed().toHtmlEscaped();
        return fundo;
    }
    const QUrl endereco(url);
    const QString esquema = endereco.scheme().toLower();
    // The host is checked apart because a file-like address can be a valid QUrl without one.
    // "tile.exemplo/{z}/{x}/{y}.png" fails for lack of a scheme.
    const bool valido = endereco.isValid() && !endereco.host().isEmpty() &&
                        (esquema == QLatin1String("http") || esquema == QLatin1String("https")) &&
                        url.contains(QLatin1String("{z}")) && url.contains(QLatin1String("{x}")) &&
                        url.contains(QLatin1String("{y}"));
    if (!valido) {
        // One arg call with three values fills all the places at once, so a "%1" or "%2" inside
        // the configured URL is not taken for a placeholder.
        fundo.aviso = QStringLiteral("O endereço dos blocos do mapa (%1/%2 = \"%3\") não é um "
                                     "modelo http(s) com {z}, {x} e {y}: as paradas aparecem "
                                     "sobre um fundo liso.")
                          .arg(Secao, ChaveUrlBlocos, url);
        return fundo;
    }
    fundo.urlBlocos = url;
    fundo.atribuicao = atribuicao.trimmed().toHtmlEscaped();
    return fundo;
}

QJsonObject fDados(const std::vector<TParadaMapa>& paradas, const TFundoMapa& fundo) {
    QJsonArray lista;
    for (const TParadaMapa& p : paradas) {
        // Stops without usable coordinates stay in the list, flagged, so the page can still name
        // them. Their numbers are sent as 0.0 because JSON cannot hold NaN or infinity.
        const bool temCoordenadas = fTemCoordenadas(p.latitude, p.longitude);
        lista.append(
            QJsonObject{{QStringLiteral("numero"), p.numero},
                        {QStringLiteral("nome"), p.nome},
                        {QStringLiteral("endereco"), p.endereco},
                        {QStringLiteral("pedido"), p.pedido},
                        {QStringLiteral("observacao"), p.observacao},
                        {QStringLiteral("temCoordenadas"), temCoordenadas},
                        {QStringLiteral("latitude"), temCoordenadas ? p.latitude : 0.0},
                        {QStringLiteral("longitude"), temCoordenadas ? p.longitude : 0.0}});
    }
    return QJsonObject{{QStringLiteral("urlBlocos"), fundo.urlBlocos},
                       {QStringLiteral("atribuicao"), fundo.atribuicao},
                       {QStringLiteral("avisoBlocos"), fundo.aviso},
                       {QStringLiteral("avisoOffline"), AvisoOffline},
                       {QStringLiteral("paradas"), lista}};
}

QString fPagina() {
    iniciarRecursos();
    QFile arquivo(QStringLiteral(":/mapa/pagina/mapa.html"));
    // An empty result is the failure signal that TfrMapa::pMostrar tests for.
    if (!arquivo.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(arquivo.readAll());
}

QString fPastaLeaflet() {
    return QStringLiteral(CORVANA_PASTA_LEAFLET);
}

QString fFaltaLeaflet() {
    const QString arquivo = fPastaLeaflet() + QStringLiteral("/leaflet.js");
    // Only leaflet.js is tested, as the sign that the package is there.
    if (QFileInfo(arquivo).isReadable())
        return {};
    return QStringLiteral("O mapa precisa do Leaflet (pacote libjs-leaflet), que não foi "
                          "encontrado em %1.")
        .arg(fPastaLeaflet());
}

} // namespace Mapa
