// The yardstick of the start-up benchmark: the least a Qt Widgets program does to show a window
// of the main window's size, painted in the colour the paint watcher looks for.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Integrador Corvana"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x35, 0x44, 0x4C));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(949, 549);
    window.showMaximized();
    return application.exec();
}
