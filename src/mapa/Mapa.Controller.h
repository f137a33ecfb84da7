#pragma once

#include <QJsonObject>
#include <QString>

#include <vector>

// What the map window shows, apart from the window: the stops, the background's tiles as the
// settings give them, and the page that draws them with Leaflet.
namespace Mapa {

// One point of the map: a stop of a trip (its place in the trip document, the customer, the
// order) or a customer of a geolocation run.
struct TParadaMapa {
    int numero = 0;
    QString nome;
    QString endereco;
    QString pedido;     // empty for a customer that is no order
    QString observacao; // an extra line of the popup (why a customer has no coordinates)
    double latitude = 0;
    double longitude = 0;
};

// Whether a point can be placed: 0,0 is what a customer without coordinates is sent with, and
// a value outside the globe (or no number) cannot be drawn.
bool fTemCoordenadas(double latitude, double longitude);

// The settings of the map's background.
inline const QString Secao = QStringLiteral("MAPA");
inline const QString ChaveUrlBlocos = QStringLiteral("URL_BLOCOS");
inline const QString ChaveAtribuicao = QStringLiteral("ATRIBUICAO");
inline const QString UrlBlocosPadrao =
    QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
inline const QString AtribuicaoPadrao =
    QStringLiteral("&copy; <a href=\"https://www.openstreetmap.org/copyright\">colaboradores do "
                   "OpenStreetMap</a>");
inline const QString AvisoOffline = QStringLiteral(
    "O fundo do mapa está offline (sem conexão com o servidor de mapas): as paradas aparecem "
    "sobre um fundo liso.");

struct TFundoMapa {
    QString urlBlocos;  // the {z}/{x}/{y} template; empty when the setting is not usable
    QString atribuicao; // HTML of the attribution line
    QString aviso;      // why there is no background, when urlBlocos is empty
};

// MAPA/URL_BLOCOS (OpenStreetMap's standard tiles when empty) and MAPA/ATRIBUICAO (the text
// shown for the tiles: OpenStreetMap's by default, none for another server unless set; plain
// text, shown as written). A template that is not http(s) with {z}, {x} and {y} gives no
// background and says why.
TFundoMapa fFundoMapa();
TFundoMapa fFundoMapa(const QString& urlBlocos, const QString& atribuicao);

// What the page receives: the title, the background and the stops in their order.
QJsonObject fDados(const std::vector<TParadaMapa>& paradas, const TFundoMapa& fundo);

// The page (from the program's resources) and the folder of Leaflet it is loaded from.
QString fPagina();
QString fPastaLeaflet();
// Empty when Leaflet is installed; else the sentence that says what is missing.
QString fFaltaLeaflet();

} // namespace Mapa
