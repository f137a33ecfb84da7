// The main window on a real X server: the native windows that the offscreen platform does not
// have.
#include "platform/Connectivity.h"
#include "shell/Apresentacao.View.h"
#include "shell/Menu.View.h"
#include "shell/PaginasWeb.h"
#include "support/RecordingMessageService.h"
#include "support/TestFolder.h"

#include <QFile>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QTimer>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Counts the native windows made and destroyed for a window.
class SurfaceWatch : public QObject {
public:
    explicit SurfaceWatch(QWindow* window) { window->installEventFilter(this); }
    int created = 0;
    int destroyed = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface) {
            const auto type = static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType();
            (type == QPlatformSurfaceEvent::SurfaceCreated ? created : destroyed) += 1;
        }
        return false;
    }
};

// The browser draws through OpenGL, the main window without: when the presentation page
// attaches, the main window keeps the native window it was shown with (a new one is seen as the
// window vanishing and coming back).
TEST(MainWindow, KeepsItsNativeWindowWhenThePresentationAttaches) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Testing::RecordingMessageService messages;
    Testing::TestFolder folder;
    QTemporaryDir userFolder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(userFolder.path()));
    const QUrl home("data:text/html,<body style='background:%23F29F05'>inicial</body>");
    Shell::PaginasWeb::substituir({home, home, home, home});
    Platform::Connectivity::install([] { return true; });

    {
        TfrMenu menu;
        menu.pPrepararExibicao();
        const QPointer<QWindow> window = menu.windowHandle();
        const WId native = menu.winId();
        SurfaceWatch watch(window);

        menu.showMaximized();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return frApresentacao != nullptr && frApresentacao->WebBrowser() != nullptr &&
                       !frApresentacao->WebBrowser()->property("carregando").toBool();
            },
            30000));
        QTest::qWait(200);
        EXPECT_EQ(frApresentacao->fEndereco(), home);
        EXPECT_EQ(menu.windowHandle(), window.data());
        EXPECT_EQ(menu.winId(), native);
        EXPECT_EQ(watch.destroyed, 0);
        EXPECT_EQ(watch.created, 0);
        EXPECT_TRUE(menu.windowHandle()->isExposed());
        EXPECT_TRUE(messages.messages().isEmpty());

        // The browser's window lives inside the main window's: closing the main window still
        // ends the message loop, as it ends the program.
        QTimer::singleShot(0, &menu, &QWidget::close);
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QApplication::exec(), 0);
    }
    Platform::Connectivity::install({});
    Shell::PaginasWeb::restaurar();
}

} // namespace
