// The map window on a real X server (Xvfb): the browser in its native child window, as on a
// desktop, drawing the markers over the tiles. CORVANA_FOTO_MAPA=file.png keeps what the
// screen showed.
#include "config/Settings.h"
#include "httpserver/LocalServer.h"
#include "mapa/Mapa.View.h"
#include "support/MapaPagina.h"
#include "support/RecordingMessageService.h"
#include "support/TestFolder.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

const QColor CorDoBloco(0xA8, 0xD5, 0xA2);
const QColor CorDoMarcador(0x15, 0x65, 0xC0);

bool parecida(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

TEST(MapaNaTela, TheMarkersAreDrawnOverTheTiles) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Testing::TestFolder pasta;
    Testing::RecordingMessageService mensagens;

    QImage imagem(256, 256, QImage::Format_RGB32);
    imagem.fill(CorDoBloco);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    imagem.save(&buffer, "PNG");
    LocalHttp::Server blocos;
    blocos.setHandler([&png](const LocalHttp::Request&) {
        LocalHttp::Answer resposta;
        resposta.contentType = "image/png";
        resposta.body = png.toStdString();
        return resposta;
    });
    Settings::write(Mapa::Secao, Mapa::ChaveUrlBlocos,
                    QString::fromStdString(blocos.baseUrl()) + QStringLiteral("/{z}/{x}/{y}.png"));

    TfrMapa mapa;
    mapa.setGeometry(40, 40, 1100, 700);
    mapa.pMostrar(QStringLiteral("Viagem de 15/03/2024 · rota 10 (ROTA CENTRO) · placa ABC1D23"),
                  {{1, "Padaria Central", "Rua das Flores, 10 - Centro, São Paulo/SP", "P001", "",
                    -23.5505, -46.6333},
                   {2, "Maria Silva", "Rua Sem Número", "P002", "", 0, 0},
                   {3, "Mercado Norte", "Av. Norte, 5 - Santana, São Paulo/SP", "P004", "",
                    -23.5010, -46.6250},
                   {4, "Açougue Boi Bom", "Rua Voluntários da Pátria, 300 - Santana, São Paulo/SP",
                    "P007", "", -23.5120, -46.6200}});
    mapa.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mapa));
    const QJsonObject estado = Testing::estadoDoMapa(
        mapa, [](const QJsonObject& e) { return e.value("blocosCarregados").toInt() >= 4; });
    ASSERT_EQ(estado.value("marcadores").toArray().size(), 3);

    // What the X server shows: the tiles' colour around the markers, each marker's colour at its
    // place. A frame may still be on its way: the screen is read until it shows them.
    QImage tela;
    const auto mostra = [&] {
        tela = mapa.screen()->grabWindow(0).toImage();
        const QPoint origem = mapa.WebBrowser()->mapToGlobal(QPoint(0, 0));
        for (const QJsonValue& valor : estado.value("marcadores").toArray()) {
            const QJsonObject m = valor.toObject();
            const QPoint ponto = origem + QPoint(m.value("x").toInt(), m.value("y").toInt());
            // The centre carries the number: the ring of the disc, 8 pixels left of it.
            if (!parecida(tela.pixelColor(ponto - QPoint(8, 0)), CorDoMarcador))
                return false;
        }
        return parecida(tela.pixelColor(origem + QPoint(20, mapa.WebBrowser()->height() - 60)),
                        CorDoBloco);
    };
    const bool mostrou = QTest::qWaitFor(mostra, 15000);
    if (const QByteArray foto = qgetenv("CORVANA_FOTO_MAPA"); !foto.isEmpty())
        tela.copy(mapa.frameGeometry()).save(QString::fromLocal8Bit(foto));
    EXPECT_TRUE(mostrou) << "a tela não mostra os marcadores sobre os blocos";
}

} // namespace
