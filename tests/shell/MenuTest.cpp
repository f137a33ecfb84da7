/*
 * Drives a real TfrMenu with synthetic mouse clicks and checks what appears in its content panel,
 * which dialogs open and which web address is loaded. The fixture first replaces the process-wide
 * inputs (settings folder, page addresses, connectivity check) and only then builds the window;
 * its destructor undoes them once the window is gone. Tests steer the check through `online` and
 * count its calls in `checks`, which tells an element that asked and got "no" from one that never
 * asked. The fixture does not show the window, so tests that depend on showing do it themselves.
 */
#include "dialogs/Config.View.h"
#include "platform/Connectivity.h"
#include "platform/ExecutablePath.h"
#include "platform/UserRegistry.h"
#include "shell/Apresentacao.View.h"
#include "shell/Generico.controller.lib.h"
#include "shell/Menu.View.h"
#include "shell/PaginasWeb.h"
#include "support/RecordingMessageService.h"
#include "support/TestFolder.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Pages that never leave the machine, each recognisable.
Shell::PaginasWeb localPages() {
    // The pages differ only in their text, so opening the wrong one shows up as a different
    // fEndereco().
    return {QUrl("data:text/html,inicial"), QUrl("data:text/html,produto"),
            QUrl("data:text/html,manual"), QUrl("data:text/html,videos")};
}

// Events keep being processed while it waits, so queued steps, page loads and deferred deletions
// can make the condition true. It returns as soon as that happens, or false after 10 seconds.
bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 10000);
}

class Menu : public ::testing::Test {
protected:
    Menu() : m_savedConfigHome(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_userFolder.path()));
        Shell::PaginasWeb::substituir(localPages());
        // `online` is read at each check, not here, so a test may switch it after the window is
        // built. The lambda holds `this` and must be uninstalled before the fixture goes.
        Platform::Connectivity::install([this] {
            ++checks;
            return online;
        });
        // Built last, so that the window finds the replaced settings folder, pages and check
        // already in place.
        menu = std::make_unique<TfrMenu>();
    }

    // The window goes first, while everything it was built on is still installed. The factories
    // registered by tests capture locals of the test body, so they must not stay registered for
    // the next test.
    ~Menu() override {
        menu.reset();
        TfrMenu::registrarPesquisar({});
        TfrMenu::registrarAtualizacao({});
        Platform::Connectivity::install({});
        Shell::PaginasWeb::restaurar();
        qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
    }

    QWidget* element(const char* name) const {
        auto* widget = menu->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // The event is sent straight to the widget, so this also works in the tests that never show
    // the main window.
    void click(const char* name) const {
        QWidget* widget = element(name);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    QWidget* contentPanel() const { return element("pnlForms"); }
    // The windows hosted in the content panel and not hidden.
    QList<QWidget*> hosted() const {
        QList<QWidget*> found;
        for (QWidget* child : contentPanel()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // isHidden() is used because isVisible() would be false for every child while the main
            // window itself is not shown. The background picture lives in the same panel and is
            // not a hosted window.
            if (child != element("imgFundo") && !child->isHidden())
                found.append(child);
        }
        return found;
    }
    void showMenu() {
        menu->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    }
    // Runs `action`, which opens a modal window; answers with the class of the window that was
    // modal while it ran, closing it.
    static QString modalOpenedBy(const std::function<void()>& action) {
        // The action blocks in the dialog's own loop, so the timer has to be running beforehand:
        // it fires inside that loop, notes the class and rejects the dialog, which lets the action
        // return. The answer is empty if no QDialog became modal.
        QString seen;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                seen = QString::fromLatin1(modal->metaObject()->className());
                modal->reject();
            }
        });
        poll.start(10);
        action();
        return seen;
    }

    Testing::RecordingMessageService messages;
    Testing::TestFolder folder;
    bool online = false;
    int checks = 0;
    std::unique_ptr<TfrMenu> menu;

private:
    QTemporaryDir m_userFolder;
    QByteArray m_savedConfigHome;
};

// ---- the web step ---------------------------------------------------------------------------

struct WebCase {
    const char* element;
    // Names a field instead of an address: applied to localPages(), &PaginasWeb::manual gives
    // "data:text/html,manual".
    QUrl Shell::PaginasWeb::*page;
};

// Each TEST_P below runs once for every element in the list, on a new window each time.
class WebElement : public Menu, public ::testing::WithParamInterface<WebCase> {};

TEST_P(WebElement, OnlineOpensThePresentationOnItsPage) {
    online = true;
    click(GetParam().element);

    ASSERT_NE(frApresentacao, nullptr);
    EXPECT_EQ(hosted(), QList<QWidget*>{frApresentacao.data()});
    const QUrl expected = localPages().*(GetParam().page);
    EXPECT_TRUE(waitFor([&] { return frApresentacao->fEndereco() == expected; }))
        << frApresentacao->fEndereco().toString().toStdString();
    // Opening the page also writes this registry value under the executable's file name; the
    // offline test checks that not even the registry file appears.
    EXPECT_EQ(Platform::UserRegistry::currentUser().readDword(TLib::ChaveEmulacao,
                                                              Platform::executableFileName()),
              11900u);
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_P(WebElement, OfflineDoesNothingAtAll) {
    click(GetParam().element);
    // Shows that the click was handled and stopped at the check; without it, an element connected
    // to nothing would pass too.
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(frApresentacao, nullptr);
    EXPECT_TRUE(hosted().isEmpty());
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_FALSE(QFile::exists(Platform::UserRegistry::currentUser().filePath()));
}

// The element's name becomes the suffix of the test name, which keeps imgGlobo and imgCabecalho
// apart although both open the home page.
INSTANTIATE_TEST_SUITE_P(Elements, WebElement,
                         ::testing::Values(WebCase{"imgGlobo", &Shell::PaginasWeb::inicial},
                                           WebCase{"imgLivro", &Shell::PaginasWeb::manual},
                                           WebCase{"imgImagem", &Shell::PaginasWeb::produto},
                                           WebCase{"imgVideo", &Shell::PaginasWeb::videos},
                                           WebCase{"imgCabecalho", &Shell::PaginasWeb::inicial}),
                         [](const auto& info) { return std::string(info.param.element); });

TEST_F(Menu, HeaderCaptionAndBackgroundDoNothing) {
    // Online on purpose: offline, a click that wrongly started the web step would leave the panel
    // empty as well.
    online = true;
    for (const char* name : {"lblArquivos", "pnlCabecalho", "lblTitulo", "pnlTopo"})
        click(name);
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(hosted().isEmpty());
}

// The colours of the bars and entries, and the captions in white bold Arial of their sizes.
TEST_F(Menu, BarsAndEntriesHaveTheirColoursAndCaptions) {
    // A fixed size makes the sampled points repeatable; grab() renders the window without showing
    // it.
    menu->resize(949, 549);
    const QImage image = menu->grab().toImage();
    // The point is given in the widget's own coordinates and mapped to the window's, which are
    // those of the image.
    const auto colourAt = [this, &image](QWidget* widget, QPoint point) {
        return image.pixelColor(widget->mapTo(menu.get(), point)).name().toStdString();
    };
    EXPECT_EQ(colourAt(element("pnlTopo"), {150, 2}), "#35444c");
    EXPECT_EQ(colourAt(element("pnlCabecalho"), {200, 2}), "#242e34");
    for (const char* entry : {"pnlViagens", "pnlLocalizacao", "pnlConfiguracao", "pnlSair"})
        EXPECT_EQ(colourAt(element(entry), {5, 5}), "#2d3940") << entry;

    const std::pair<const char*, int> captions[] = {
        {"lblTitulo", 16}, {"lblArquivos", 15}, {"lblViagens", 15}, {"lblSair", 15}};
    for (const auto& [name, pixels] : captions) {
        auto* label = static_cast<QLabel*>(element(name));
        EXPECT_EQ(label->font().pixelSize(), pixels) << name;
        EXPECT_TRUE(label->font().bold()) << name;
        EXPECT_EQ(label->font().family(), QStringLiteral("Arial")) << name;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white)) << name;
    }
}

TEST_F(Menu, ShowingTheWindowLoadsTheHomePageOnlyAfterItAppears) {
    online = true;
    menu->show();
    // The test has not yet returned to the event loop since show(), so the browser has to come
    // from a later event.
    EXPECT_EQ(frApresentacao, nullptr) << "the browser must not hold up the window";
    ASSERT_TRUE(waitFor([&] { return frApresentacao != nullptr; }));
    EXPECT_EQ(hosted(), QList<QWidget*>{frApresentacao.data()});
    EXPECT_TRUE(waitFor([&] { return frApresentacao->fEndereco() == localPages().inicial; }));
    EXPECT_TRUE(menu->windowHandle()->isExposed());
}

// Start-up prepares the window while the connection is checked: nothing of it may show yet, and
// the web step belongs to the show that follows.
TEST_F(Menu, PreparingTheWindowShowsNothingUntilItIsShown) {
    online = true;
    menu->pPrepararExibicao();
    // Gives a step that was wrongly queued by the preparation time to run before its absence is
    // checked.
    QTest::qWait(50);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_NE(menu->windowHandle(), nullptr);
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(frApresentacao, nullptr);

    menu->showMaximized();
    EXPECT_TRUE(menu->isMaximized());
    ASSERT_TRUE(waitFor([&] { return frApresentacao != nullptr; }));
    // One check in total: the preparation neither ran the web step early nor caused it to run
    // twice.
    EXPECT_EQ(checks, 1);
}

TEST_F(Menu, OfflineStartKeepsTheBackgroundPicture) {
    showMenu();
    // The check marks the moment the web step runs; the short wait after it lets a page that
    // should not open show itself.
    ASSERT_TRUE(waitFor([&] { return checks == 1; }));
    QTest::qWait(50);
    EXPECT_TRUE(hosted().isEmpty());
    EXPECT_TRUE(element("imgFundo")->isVisible());
    EXPECT_TRUE(messages.messages().isEmpty());
}

// ---- entries and hosting ---------------------------------------------------------------------

TEST_F(Menu, TripSearchIsHostedAndASecondOpeningReplacesTheFirst) {
    int created = 0;
    // The number in the object name tells the windows apart: the first opening makes "pesquisa1",
    // the second "pesquisa2". The factory gives no parent, so it is the menu that turns the window
    // into a child of the panel.
    TfrMenu::registrarPesquisar([&] {
        auto* window = new QWidget;
        window->setObjectName(QStringLiteral("pesquisa%1").arg(++created));
        return window;
    });
    showMenu();

    click("lblViagens");
    ASSERT_EQ(hosted().size(), 1);
    QPointer<QWidget> first = hosted().first();
    EXPECT_EQ(first->objectName(), QStringLiteral("pesquisa1"));
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isWindow());
    EXPECT_TRUE(waitFor([&] { return first->geometry() == contentPanel()->rect(); }));

    click("pnlViagens");
    ASSERT_EQ(hosted().size(), 1);
    EXPECT_EQ(hosted().first()->objectName(), QStringLiteral("pesquisa2"));
    // The panel shows only the new window at once, but the old one may be deleted later, hence the
    // wait. The QPointer turns null when that happens.
    EXPECT_TRUE(waitFor([&] { return first.isNull(); })) << "earlier windows are released";
}

TEST_F(Menu, WebIconCoversAHostedTripSearch) {
    online = true;
    TfrMenu::registrarPesquisar([] { return new QWidget; });
    click("imgViagens");
    // value(0) gives null for an empty list, which the assertion then reports.
    QPointer<QWidget> search = hosted().value(0);
    ASSERT_FALSE(search.isNull());

    click("imgGlobo");
    EXPECT_EQ(hosted(), QList<QWidget*>{frApresentacao.data()});
    EXPECT_TRUE(waitFor([&] { return search.isNull(); }));
}

TEST_F(Menu, GeolocationOpensModallyOverTheMainWindowAndIsReleased) {
    QPointer<QDialog> opened;
    TfrMenu::registrarAtualizacao([&](QWidget* parent) {
        opened = new QDialog(parent);
        return opened.data();
    });
    EXPECT_EQ(modalOpenedBy([&] { click("lblLocalizacao"); }), QStringLiteral("QDialog"));
    // Checked without waiting: the dialog must already be deleted when the click returns.
    EXPECT_TRUE(opened.isNull());
    EXPECT_TRUE(hosted().isEmpty());
}

TEST_F(Menu, SettingsEntryOpensTheSettingsDialogModally) {
    QWidget* parent = nullptr;
    // Queued before the click, it runs inside the dialog's loop and is due ahead of the 10 ms poll
    // that closes it. The parent has to be read there, since frConfig is null afterwards.
    QTimer::singleShot(0, [&] {
        if (frConfig)
            parent = frConfig->parentWidget();
    });
    EXPECT_EQ(modalOpenedBy([&] { click("imgConfiguracao"); }), QStringLiteral("TfrConfig"));
    EXPECT_EQ(parent, menu.get());
    EXPECT_TRUE(frConfig.isNull()) << "released when closed";
    EXPECT_TRUE(hosted().isEmpty());
}

TEST_F(Menu, SairClosesTheMainWindow) {
    for (const char* name : {"pnlSair", "lblSair", "imgSair"}) {
        // Closing only hides this window, so the same one is shown again for the next element.
        showMenu();
        click(name);
        EXPECT_FALSE(menu->isVisible()) << name;
    }
}

TEST_F(Menu, KeyNavigatorActsOnOtherWindowsWhileTheMainWindowExists) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    window.activateWindow();
    // hasFocus() is true only in the active window, so the focus checks depend on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(second->hasFocus());

    // With the main window gone the key is no longer turned into a move, and the focus stays where
    // it was.
    menu.reset();
    QTest::keyClick(second, Qt::Key_Up);
    EXPECT_TRUE(second->hasFocus());
}

} // namespace
