// The map window and its page under the offscreen platform: the markers and the "sem
// coordenadas" list as the page shows them (read back through the bridge), the tiles from the
// setting, and the markers without the tiles.
#include "config/Settings.h"
#include "httpserver/LocalServer.h"
#include "mapa/Mapa.Controller.h"
#include "mapa/Mapa.View.h"
#include "support/MapaPagina.h"
#include "support/RecordingMessageService.h"
#include "support/TestFolder.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Lets GoogleTest print a QString as readable text in failures. It is found by argument-dependent
// lookup, so it must stand in QString's own namespace, the global one, and not in the anonymous
// namespace below.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Mapa::TParadaMapa;

// One row: the two settings as they are stored, then the address and attribution that must come
// out. The texts are UTF-8 literals and are converted in the test.
struct FundoCase {
    const char* nome;
    const char* url;
    const char* atribuicao;
    const char* urlEsperada; // empty: no background
    const char* atribuicaoEsperada;
};

class FundoDoMapa : public ::testing::TestWithParam<FundoCase> {};

// The result is either an address with no notice, or no address with a notice that names the
// setting to correct.
TEST_P(FundoDoMapa, ComesFromTheSettingOrSaysWhyNot) {
    const FundoCase& c = GetParam();
    const Mapa::TFundoMapa fundo =
        Mapa::fFundoMapa(QString::fromUtf8(c.url), QString::fromUtf8(c.atribuicao));
    EXPECT_EQ(fundo.urlBlocos, QString::fromUtf8(c.urlEsperada));
    EXPECT_EQ(fundo.atribuicao, QString::fromUtf8(c.atribuicaoEsperada));
    if (fundo.urlBlocos.isEmpty())
        EXPECT_TRUE(fundo.aviso.contains(QStringLiteral("MAPA/URL_BLOCOS")))
            << fundo.aviso.toStdString();
    else
        EXPECT_TRUE(fundo.aviso.isEmpty());
}

const char* const Osm = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
// The default attribution is HTML with a working link, whereas one taken from the setting is
// escaped and shown as text.
const char* const AtribuicaoOsm =
    "&copy; <a href=\"https://www.openstreetmap.org/copyright\">colaboradores do "
    "OpenStreetMap</a>";

// Blank settings give the default pair, and spaces around an address are trimmed. The last four
// rows are refused for another scheme, a missing {y}, no host, and a script address that does
// contain all three placeholders. The lambda turns `nome` into the test's name, so it may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Casos, FundoDoMapa,
    ::testing::Values(FundoCase{"Padrao", "", "", Osm, AtribuicaoOsm},
                      FundoCase{"Brancos", "  ", "  ", Osm, AtribuicaoOsm},
                      // An office's own server: its attribution as plain text, none unless set.
                      FundoCase{"ServidorProprio", "http://mapas.local:8080/{z}/{x}/{y}.png", "",
                                "http://mapas.local:8080/{z}/{x}/{y}.png", ""},
                      FundoCase{"AtribuicaoComoTexto", " https://a.local/t/{z}/{x}/{y}.png ",
                                "Mapas <Escritório> & cia", "https://a.local/t/{z}/{x}/{y}.png",
                                "Mapas &lt;Escritório&gt; &amp; cia"},
                      FundoCase{"Ftp", "ftp://a.local/{z}/{x}/{y}.png", "", "", ""},
                      FundoCase{"SemY", "https://a.local/{z}/{x}.png", "", "", ""},
                      FundoCase{"SemServidor", "{z}/{x}/{y}.png", "", "", ""},
                      FundoCase{"Javascript", "javascript:alert(1)//{z}{x}{y}", "", "", ""}),
    [](const auto& info) { return std::string(info.param.nome); });

// The limits themselves are valid: 90 and 180 pass, 90.0001 does not. A single zero is a real
// place on the equator or the prime meridian; only both zeros together count as having no
// coordinates.
TEST(CoordenadasDoMapa, OnlyPointsOnTheGlobeOtherThanZeroZero) {
    // Every ordered comparison with NaN is false, so a check that only looks for values outside
    // the limits would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double lat, lng;
        bool temCoordenadas;
    } casos[] = {{-23.5505, -46.6333, true},
                 {0, -46.6, true},
                 {-23.5, 0, true},
                 {0, 0, false},
                 {90, 180, true},
                 {90.0001, 10, false},
                 {10, -180.5, false},
                 {nan, -46.6, false},
                 {-23.5, INFINITY, false}};
    for (const auto& caso : casos)
        EXPECT_EQ(Mapa::fTemCoordenadas(caso.lat, caso.lng), caso.temCoordenadas)
            << caso.lat << ", " << caso.lng;
}

// A 256-pixel tile in one colour, as PNG.
std::string blocoPng() {
    QImage imagem(256, 256, QImage::Format_RGB32);
    imagem.fill(QColor(0xA8, 0xD5, 0xA2));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagem.save(&buffer, "PNG");
    // The conversion goes by length, so the zero bytes inside a PNG are kept.
    return bytes.toStdString();
}

// A port of 127.0.0.1 where nothing listens: the connection is refused.
int portaRecusada() {
    // Starting a server yields a port that was free, and stopping it leaves that port without a
    // listener. The number is read before the stop.
    LocalHttp::Server fechado;
    const int porta = fechado.port();
    fechado.stop();
    return porta;
}

// Stops 1 and 3 have usable coordinates. Stop 2 is at 0, 0 and stop 4 has latitude 95, beyond the
// pole, so both belong in the list. Stop 4 also has no address.
std::vector<TParadaMapa> paradas() {
    return {
        {1, "Padaria Central", "Rua das Flores, 10 - Centro, São Paulo/SP", "P001", "", -23.5505,
         -46.6333},
        // A name that looks like markup stays text.
        {2, "Maria <b>Silva</b>", "Rua Sem Número", "P002", "", 0, 0},
        {3, "Mercado Norte", "Av. Norte, 5", "P004", "", -23.40, -46.50},
        {4, "Loja Perdida", "", "P005", "", 95, 10},
    };
}

class PaginaDoMapa : public ::testing::Test {
protected:
    // Called before abrir(), so that the setting is in place when the window is built.
    void usarBlocos(const QString& url) { Settings::write(Mapa::Secao, Mapa::ChaveUrlBlocos, url); }
    // Builds the window, hands it the stops and only then shows it, at a fixed size so that the
    // fitted view has a known area. The fixture owns the window: a second call would replace it
    // and leave the earlier reference dangling.
    TfrMapa& abrir() {
        mapa = std::make_unique<TfrMapa>();
        mapa->resize(1000, 650);
        mapa->pMostrar(QStringLiteral("Viagem de teste"), paradas());
        mapa->show();
        return *mapa;
    }

    // Members are destroyed in reverse order, so the window goes first, while the folder and the
    // message service still exist.
    Testing::TestFolder pasta;
    Testing::RecordingMessageService mensagens;
    std::unique_ptr<TfrMapa> mapa;
};

TEST_F(PaginaDoMapa, OneNumberedMarkerPerStopWithCoordinatesAndTheOthersListedInRed) {
    LocalHttp::Server blocos;
    const std::string png = blocoPng();
    blocos.setHandler([&png](const LocalHttp::Request&) {
        LocalHttp::Answer resposta;
        resposta.contentType = "image/png";
        resposta.body = png;
        return resposta;
    });
    usarBlocos(QString::fromStdString(blocos.baseUrl()) + QStringLiteral("/{z}/{x}/{y}.png"));
    TfrMapa& janela = abrir();
    // Without the browser view there is no page to read back, so the test stops here and prints
    // the window's own notice.
    ASSERT_NE(janela.WebBrowser(), nullptr) << janela.fAviso().toStdString();

    // Tiles arrive some time after the page, so the state is wanted only once at least one has
    // loaded.
    const QJsonObject estado = Testing::estadoDoMapa(
        janela, [](const QJsonObject& e) { return e.value("blocosCarregados").toInt() > 0; });

    // Stops 1 and 3, in the trip's order, each labelled with its number and inside the view.
    const QJsonArray marcadores = estado.value("marcadores").toArray();
    ASSERT_EQ(marcadores.size(), 2);
    EXPECT_EQ(marcadores[0].toObject().value("rotulo").toString(), "1");
    EXPECT_EQ(marcadores[1].toObject().value("rotulo").toString(), "3");
    EXPECT_DOUBLE_EQ(marcadores[0].toObject().value("latitude").toDouble(), -23.5505);
    EXPECT_DOUBLE_EQ(marcadores[1].toObject().value("longitude").toDouble(), -46.50);
    for (const QJsonValue& m : marcadores)
        EXPECT_TRUE(m.toObject().value("visivel").toBool())
            << m.toObject().value("rotulo").toString().toStdString();
    // The popup is read as plain text, so name, address and order number follow each other without
    // a separator.
    EXPECT_EQ(Testing::textos(estado, "marcadores", "popup"),
              (QStringList{"1. Padaria CentralRua das Flores, 10 - Centro, São Paulo/SPPedido P001",
                           "3. Mercado NorteAv. Norte, 5Pedido P004"}));

    // The view is fitted to the markers, not the world.
    const QJsonObject limites = estado.value("limites").toObject();
    // The two markers are 0.1505 degrees of latitude apart. A height under 2 degrees leaves room
    // for a margin but excludes a view of the world, and the next two checks require some margin
    // beyond both markers.
    EXPECT_LT(limites.value("norte").toDouble() - limites.value("sul").toDouble(), 2.0);
    EXPECT_LT(limites.value("sul").toDouble(), -23.5505);
    EXPECT_GT(limites.value("norte").toDouble(), -23.40);

    // The tags show up in the text that is read back, so the page did not take the name as markup.
    // Stop 4 has an empty address, and its order number follows the name directly.
    EXPECT_EQ(Testing::textos(estado, "semCoordenadas", "texto"),
              (QStringList{"2. Maria <b>Silva</b>Rua Sem NúmeroPedido P002",
                           "4. Loja PerdidaPedido P005"}));
    for (const QJsonValue& item : estado.value("semCoordenadas").toArray())
        EXPECT_EQ(item.toObject().value("cor").toString(), "rgb(192, 57, 43)");

    // The tiles were asked of the server in the setting, by {z}/{x}/{y}, and the page fetched
    // nothing else.
    EXPECT_EQ(estado.value("aviso").toString(), "");
    const std::vector<LocalHttp::Request> pedidos = blocos.requests();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(pedidos.empty());
    // Anchored at both ends: "/12/1517/2323.png" matches, while a request such as "/favicon.ico"
    // would fail the test.
    const QRegularExpression bloco(QStringLiteral("^/\\d+/\\d+/\\d+\\.png$"));
    for (const LocalHttp::Request& pedido : pedidos)
        EXPECT_TRUE(bloco.match(QString::fromStdString(pedido.target)).hasMatch()) << pedido.target;
}

// The address is a function so that it is worked out when the test runs and not when the cases are
// registered; one case needs a port that has just been closed.
struct SemFundoCase {
    const char* nome;
    std::function<QString()> url;
    QString aviso; // contained in the page's line
};

// Adds the parameter to the existing fixture, so these tests open the same window with the same
// four stops.
class MapaSemFundo : public PaginaDoMapa, public ::testing::WithParamInterface<SemFundoCase> {};

TEST_P(MapaSemFundo, TheMarkersStayOnAPlainBackgroundWithALineSayingWhy) {
    usarBlocos(GetParam().url());
    TfrMapa& janela = abrir();
    // Waits for the notice, since a refused connection is known only after the page has tried to
    // load a tile.
    const QJsonObject estado = Testing::estadoDoMapa(
        janela, [](const QJsonObject& e) { return !e.value("aviso").toString().isEmpty(); });

    EXPECT_TRUE(estado.value("aviso").toString().contains(GetParam().aviso))
        << estado.value("aviso").toString().toStdString();
    EXPECT_EQ(estado.value("blocosCarregados").toInt(), 0);
    // The missing background changes nothing about the stops: two markers in view and two in the
    // list, as with tiles.
    const QJsonArray marcadores = estado.value("marcadores").toArray();
    ASSERT_EQ(marcadores.size(), 2);
    for (const QJsonValue& m : marcadores)
        EXPECT_TRUE(m.toObject().value("visivel").toBool());
    EXPECT_EQ(estado.value("semCoordenadas").toArray().size(), 2);
}

// The background can fail in two ways, each with its own notice: a well-formed address whose
// server does not answer, and an address without scheme and host, whose notice names the setting.
INSTANTIATE_TEST_SUITE_P(
    Casos, MapaSemFundo,
    ::testing::Values(SemFundoCase{"ServidorFora",
                                   [] {
                                       // arg() replaces only %1 with the port; the placeholders in
                                       // braces stay for the page to fill.
                                       return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png")
                                           .arg(portaRecusada());
                                   },
                                   Mapa::AvisoOffline},
                      SemFundoCase{"EnderecoInvalido",
                                   [] { return QStringLiteral("blocos/{z}/{x}/{y}.png"); },
                                   QStringLiteral("MAPA/URL_BLOCOS")}),
    [](const auto& info) { return std::string(info.param.nome); });

} // namespace
