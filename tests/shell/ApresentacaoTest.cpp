// The presentation page when the maker's page cannot be loaded: our own page in Portuguese in
// place of the browser's, and "Tentar novamente" loading the page again.
#include "httpserver/LocalServer.h"
#include "shell/Apresentacao.View.h"
#include "shell/PaginasWeb.h"
#include "support/RecordingMessageService.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Runs the event loop while it waits, which the browser needs to load and to signal. Returns as
// soon as the condition holds, or false once the time is up; the 20 second default stays well
// above the delays used below.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 20000) {
    return QTest::qWaitFor(condition, milliseconds);
}

// Joins the two parts as they are, so `path` brings its own leading slash.
QUrl urlOf(const LocalHttp::Server& server, const char* path) {
    return QUrl(QString::fromStdString(server.baseUrl()) + QLatin1String(path));
}

// A port of 127.0.0.1 where nothing listens: the connection is refused.
int refusingPort() {
    // Starting a server and stopping it again yields a port that was free a moment ago. The number
    // has to be read while the server still runs, and TryAgainLoadsThePageOnceItAnswers later
    // starts a server on that same port.
    LocalHttp::Server closed;
    const int port = closed.port();
    closed.stop();
    return port;
}

class Presentation : public ::testing::Test {
protected:
    // The substituted addresses are held statically and would otherwise reach the tests that
    // follow. This body runs before the members are destroyed, so `page` still exists here.
    ~Presentation() override { Shell::PaginasWeb::restaurar(); }

    // Opens the presentation page with `home` as the maker's home page.
    void open(const QUrl& home, std::optional<int> timeLimit = {}) {
        // Replaced before the page is built, so it finds these addresses whenever it reads them.
        // Only `home` varies; the other three are data: addresses and need no network.
        Shell::PaginasWeb::substituir({home, QUrl("data:text/html,produto"),
                                       QUrl("data:text/html,manual"),
                                       QUrl("data:text/html,videos")});
        page = std::make_unique<TfrApresentacao>();
        ASSERT_NE(page->WebBrowser(), nullptr);
        // Milliseconds, set by property name before the page is shown. Without a value the browser
        // keeps its own limit.
        if (timeLimit)
            page->WebBrowser()->setProperty("tempoLimite", *timeLimit);
        page->resize(787, 525);
        page->show();
    }
    // The stack's current page tells the state: pgErro after a failure, pgNavegador while the
    // browser is shown.
    QWidget* shown() const {
        return page->findChild<QStackedWidget*>(QStringLiteral("pgsConteudo"))->currentWidget();
    }
    bool showsFailure() const { return shown()->objectName() == QStringLiteral("pgErro"); }
    QString text(const char* label) const {
        return page->findChild<QLabel*>(QString::fromLatin1(label))->text();
    }

    // Declared before `page`, so it is destroyed after it and outlives whatever the page still
    // does while closing.
    Testing::RecordingMessageService messages;
    std::unique_ptr<TfrApresentacao> page;
};

struct FailureCase {
    // Called inside the test with that test's own server, so the answer is set up before the page
    // asks for it.
    const char* name;
    // Sets the server up and answers the home page's address.
    std::function<QUrl(LocalHttp::Server&)> address;
    std::optional<int> timeLimit;
    // A fragment in UTF-8 that the reason shown must contain, not the whole text.
    const char* reason;
};

class PresentationFailure : public Presentation,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PresentationFailure, ShowsOurPageNamingThePageAndWhy) {
    LocalHttp::Server server;
    const QUrl home = GetParam().address(server);
    open(home, GetParam().timeLimit);

    ASSERT_TRUE(waitFor([&] { return showsFailure(); }));
    EXPECT_EQ(text("lblErroTitulo"), QStringLiteral("Não foi possível abrir a página inicial"));
    EXPECT_EQ(text("lblErroEndereco"), home.toDisplayString());
    EXPECT_TRUE(text("lblErroMotivo").contains(QString::fromUtf8(GetParam().reason)))
        << text("lblErroMotivo").toStdString();
    // Our page covers the browser's whole area, over the program's background art.
    EXPECT_TRUE(shown()->isVisible());
    // The browser has to be hidden as well, otherwise its own error page could still be seen.
    EXPECT_FALSE(page->WebBrowser()->isVisible());
    EXPECT_EQ(shown()->property("arquivo").toString(), QStringLiteral(":/shell/imagens/fundo.svg"));
    // The failure is told on the page alone; no message box comes with it.
    EXPECT_TRUE(messages.messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, PresentationFailure,
    ::testing::Values(
        FailureCase{"Refused",
                    [](LocalHttp::Server&) {
                        // The server given is left unused: the address points at a port just
                        // released.
                        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(refusingPort()));
                    },
                    {},
                    "recusou a conexão"},
        FailureCase{"ServerError",
                    [](LocalHttp::Server& server) {
                        // The answer has a body the browser could display, yet the status alone
                        // must make it a failure.
                        server.answerWith(LocalHttp::Answer::text(
                            502, "<html><body>Bad Gateway</body></html>", "text/html"));
                        return urlOf(server, "/");
                    },
                    {},
                    "erro HTTP 502"},
        FailureCase{"NoAnswerInTime",
                    [](LocalHttp::Server& server) {
                        // The request is taken but never answered, so only the time limit can end
                        // the load. The 1000 ms below must appear in the text as "1 segundos".
                        LocalHttp::Answer never;
                        never.silent = true;
                        server.answerWith(never);
                        return urlOf(server, "/");
                    },
                    1000, "não respondeu em 1 segundos"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Presentation, TryAgainLoadsThePageOnceItAnswers) {
    // The port is kept because one address must first refuse and later answer.
    const int port = refusingPort();
    const QUrl home(QStringLiteral("http://127.0.0.1:%1/inicio").arg(port));
    open(home);
    ASSERT_TRUE(waitFor([&] { return showsFailure(); }));

    LocalHttp::Server server(port);
    server.answerWith(LocalHttp::Answer::text(200, "<html><body>Tolmar</body></html>",
                                              "text/html; charset=utf-8"));
    // Attached after the failure and before the click, so it counts only what the retry loads.
    QSignalSpy loaded(page->WebBrowser(), SIGNAL(cargaConcluida(QUrl)));
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("btnTentarNovamente")),
                      Qt::LeftButton);

    ASSERT_TRUE(waitFor([&] { return loaded.count() > 0; }));
    EXPECT_EQ(loaded.first().first().toUrl(), home);
    // One click makes exactly one request, for the original path.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.lastRequest().target, "/inicio");
    EXPECT_EQ(shown()->objectName(), QStringLiteral("pgNavegador"));
    EXPECT_TRUE(page->WebBrowser()->isVisible());
    EXPECT_EQ(page->fEndereco(), home);
}

// A failure while another page is asked for is not reported: the new page is what counts.
TEST_F(Presentation, ANavigationThatReplacesALoadIsNoFailure) {
    LocalHttp::Server server;
    LocalHttp::Answer late = LocalHttp::Answer::text(200, "<html>tarde</html>", "text/html");
    // Three seconds keep the first load unfinished while the second navigation begins.
    late.delay = std::chrono::milliseconds(3000);
    server.answerWith(late);
    open(urlOf(server, "/lenta"));
    QSignalSpy loaded(page->WebBrowser(), SIGNAL(cargaConcluida(QUrl)));
    // Waits until the request has reached the server; navigating sooner might leave no load in
    // progress to replace.
    ASSERT_TRUE(waitFor([&] { return !server.requests().empty(); }));

    page->pNavegar(QUrl("data:text/html,produto"));
    ASSERT_TRUE(waitFor([&] { return loaded.count() > 0; }));
    // Leaves time for a late error from the abandoned load to arrive, since it could come after
    // the new page has loaded.
    QTest::qWait(200);
    EXPECT_FALSE(showsFailure());
}

} // namespace
