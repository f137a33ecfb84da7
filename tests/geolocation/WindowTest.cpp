// The geolocation window under the offscreen platform, on a real Firebird file and the sandbox.
#include "GeoFixture.h"

#include "config/Settings.h"
#include "geolocation/Cadastro.View.LatLongDao.h"
#include "support/MapaPagina.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using Testing::customerRow;

// Every test starts with three customers that have no coordinates yet, so a full run sends three
// requests, writes codes 1 to 3 and leaves the bar at 3. The counts below depend on these three
// rows.
class Window : public Testing::GeoTest {
protected:
    Window() {
        useDatabase(customerRow(1, "Rua Um", "1", "Centro", "SP") +
                    customerRow(2, "Rua Dois", "2", "Centro", "SP") +
                    customerRow(3, "Rua Três", "3", "Centro", "SP"));
    }

    // Looks a widget up by object name at any depth below the window. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value. A wrong name is therefore reported,
    // but the caller still gets the null pointer.
    template <class T> static T* child(QWidget* window, const char* name) {
        T* widget = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // The click is delivered synchronously: a run started by it is over when this returns, so
    // tests check the results on the next line.
    static void click(QWidget* window, const char* name) {
        QTest::mouseClick(child<QToolButton>(window, name), Qt::LeftButton);
    }
    // Gives the window runs that record, each made with `afterEach`.
    void useRecordingRuns(TfrAtualizacao& window,
                          std::function<void(const TTentativaLatLong&)> afterEach) {
        // The factory is called once per run, later than this call, so it keeps its own copy of
        // `afterEach`. What that callback captured by reference must still be alive when a run
        // starts.
        window.SetFabricaRodada([this, afterEach] {
            auto run = std::make_unique<Testing::RecordingRun>();
            run->afterEach = afterEach;
            ++runsMade;
            return run;
        });
    }

    // Counts the runs made, not the clicks: a click that is ignored leaves it unchanged.
    int runsMade = 0;
};

TEST_F(Window, LooksAsDesigned) {
    QWidget owner;
    owner.setGeometry(120, 80, 1000, 700);
    owner.show();
    TfrAtualizacao window(&owner);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.size(), QSize(446, 282));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.frameGeometry().center(), owner.frameGeometry().center());

    auto* explanation = child<QLabel>(&window, "Label1");
    // The two spaces in "Google  Maps" belong to the expected text.
    EXPECT_EQ(explanation->text(),
              "Esta rotina atualizará as posições geográficas dos clientes com base no endereço. "
              "Utilizamos o Google  Maps para esta rotina.");
    EXPECT_TRUE(explanation->wordWrap());
    EXPECT_EQ(explanation->font().family(), "Segoe UI");
    EXPECT_EQ(explanation->font().pixelSize(), 13);

    auto* title = child<QLabel>(&window, "Label3");
    EXPECT_EQ(title->text(), "Atualizar Geo Localização");
    EXPECT_EQ(title->font().family(), "Arial");
    EXPECT_EQ(title->font().pixelSize(), 19);
    EXPECT_TRUE(title->font().bold());
    EXPECT_TRUE(title->alignment().testFlag(Qt::AlignHCenter));

    // The object names do not match the captions: btnImprimir is the button that leaves and
    // btnSalvar the one that starts the run. The other tests click them by these names.
    const std::pair<const char*, const char*> buttons[] = {{"btnImprimir", "Sair"},
                                                           {"btnSalvar", "Atualizar"}};
    for (const auto& [name, caption] : buttons) {
        auto* button = child<QToolButton>(&window, name);
        EXPECT_EQ(button->text(), caption);
        EXPECT_EQ(button->width(), 64) << name;
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_FALSE(button->icon().isNull()) << name;
        EXPECT_EQ(button->font().family(), "Arial");
        EXPECT_EQ(button->font().pixelSize(), 11);
        EXPECT_TRUE(button->font().bold());
    }
    EXPECT_EQ(child<QWidget>(&window, "pnlTop")->height(), 40);
    EXPECT_EQ(child<QToolButton>(&window, "btnSalvar")->height(),
              child<QWidget>(&window, "pnlMeio")->height());

    auto* bar = child<QProgressBar>(&window, "Gauge1");
    EXPECT_EQ(bar->height(), 18);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(bar->isTextVisible());

    // The frame of 15 pixels in the suite's dark colour around the white working area.
    const QImage image = window.grab().toImage();
    // The window is 446 by 282, so (7, 7) lies halfway into the top left of the frame and (440,
    // 276) lies 5 pixels from the last column and row, also within its 15 pixels. The point (17,
    // 17) is just inside the working area.
    EXPECT_EQ(image.pixelColor(7, 7).name(), "#443e46");
    EXPECT_EQ(image.pixelColor(440, 276).name(), "#443e46");
    EXPECT_EQ(image.pixelColor(17, 17), window.palette().color(QPalette::Window));
}

TEST_F(Window, AtualizarRunsOnceWhileTheBarAdvances) {
    TfrAtualizacao window;
    auto* bar = child<QProgressBar>(&window, "Gauge1");
    QList<int> seen;
    // Called from within the run, after each customer's attempt, so the nested click reaches the
    // window while the first run is still on the stack.
    useRecordingRuns(window, [&](const TTentativaLatLong&) {
        seen << bar->value();
        // A second click during the run does nothing.
        click(&window, "btnSalvar");
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    click(&window, "btnSalvar");

    // Three customers mean three nested clicks besides the outer one. A single run and three
    // requests show that none of them started another.
    EXPECT_EQ(runsMade, 1);
    EXPECT_EQ(server.requests().size(), 3u);
    // Each customer's step shows once it is done: the bar moves after the handler above.
    EXPECT_EQ(seen, (QList<int>{0, 1, 2}));
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_EQ(bar->value(), 3);
    EXPECT_EQ(window.Gauge().progresso(), 3);
    for (int code : {1, 2, 3})
        EXPECT_NE(coordinates(code), "null null") << code;
    EXPECT_TRUE(window.isVisible()) << "the window stays open with the bar at its end";
    // The filled bar in the suite's colour.
    const QImage image = bar->grab().toImage();
    // The centre pixel has the fill colour only when the filled part reaches at least half the
    // bar; here the value equals the maximum.
    EXPECT_EQ(image.pixelColor(bar->width() / 2, bar->height() / 2).name(), "#443e46");

    // A later click runs again; nobody is left, so the bar is empty and still.
    click(&window, "btnSalvar");
    // A new run object is made even though nobody is left to look up. The request count was not
    // cleared, so 3 below means that this run sent nothing.
    EXPECT_EQ(runsMade, 2);
    // A QProgressBar whose minimum and maximum are both 0 shows a moving busy indicator. The empty
    // range is therefore read from the gauge, and the bar is checked by its value.
    EXPECT_EQ(window.Gauge().maximo(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(Window, SairDuringARunEndsItAfterTheCustomerInHandAndCloses) {
    TfrAtualizacao window;
    useRecordingRuns(window, [&](const TTentativaLatLong&) { click(&window, "btnImprimir"); });
    // exec() blocks until the window closes, so the click is queued beforehand and delivered by
    // the event loop that exec() starts. The handler above then clicks the leave button in the
    // middle of that run.
    QTimer::singleShot(0, &window, [&] { click(&window, "btnSalvar"); });
    const int result = window.exec(); // returns once the window closed

    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(window.isVisible());
    // Leaving does not drop the customer in hand: customer 1 is asked for and written, while 2 and
    // 3 are never sent.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_NE(coordinates(1), "null null");
    EXPECT_EQ(coordinates(2), "null null");
    EXPECT_EQ(coordinates(3), "null null");
    // The latitude of the one customer, and no closing count: the user left.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, Platform::MessageKind::Plain);
}

TEST_F(Window, VerNoMapaShowsTheCustomersTheRunWrote) {
    // Tiles from a port where nothing listens: tests reach no other host.
    Settings::write("MAPA", "URL_BLOCOS", "http://127.0.0.1:1/{z}/{x}/{y}.png");
    TfrAtualizacao window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* verNoMapa = child<QToolButton>(&window, "btnMapa");
    // The button stays hidden until a run has written somebody, so its visibility is checked on
    // both sides of the run.
    EXPECT_FALSE(verNoMapa->isVisible()) << "nothing written yet";

    click(&window, "btnSalvar");
    ASSERT_TRUE(verNoMapa->isVisible());
    EXPECT_EQ(verNoMapa->text(), "Ver no mapa");
    click(&window, "btnMapa");

    // Found by type, which also shows that the map window is a child of this one.
    auto* mapa = window.findChild<TfrMapa*>();
    ASSERT_NE(mapa, nullptr);
    EXPECT_TRUE(mapa->isVisible());
    const QJsonObject estado = Testing::estadoDoMapa(*mapa);
    const QJsonArray marcadores = estado.value("marcadores").toArray();
    ASSERT_EQ(marcadores.size(), 3);
    const QStringList ruas{"Rua Um, 1 - Centro/SP", "Rua Dois, 2 - Centro/SP", "Rua Três, 3 - Centro/SP"};
    for (int code : {1, 2, 3}) {
        const QJsonObject marcador = marcadores[code - 1].toObject();
        // The database gives the pair as one text, such as "-23.5 -46.6", split here at the space.
        // The markers follow the order of the codes, so code 1 is at index 0.
        const QStringList gravado = coordinates(code).split(u' ');
        ASSERT_EQ(gravado.size(), 2);
        EXPECT_NEAR(marcador.value("latitude").toDouble(), gravado[0].toDouble(), 1e-9);
        EXPECT_NEAR(marcador.value("longitude").toDouble(), gravado[1].toDouble(), 1e-9);
        // arg() fills both places of %1. For code 1 the text is "1. Cliente 1Rua Um, 1 -
        // Centro/SP": the popup's lines are read as plain text, with nothing between them.
        EXPECT_EQ(marcador.value("popup").toString(),
                  QStringLiteral("%1. Cliente %1").arg(code) + ruas[code - 1]);
    }
    EXPECT_TRUE(estado.value("semCoordenadas").toArray().isEmpty());
}

// Opening and leaving without starting a run sends no request.
TEST_F(Window, SairClosesTheWindow) {
    TfrAtualizacao window;
    QTimer::singleShot(0, &window, [&] { click(&window, "btnImprimir"); });
    EXPECT_EQ(window.exec(), QDialog::Rejected);
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
