#include <QApplication>
#include <QMainWindow>

// The program reads no command line: argc/argv only reach Qt.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Integrador Corvana"));
    window.showMaximized();
    return application.exec();
}
