#include "platform/Navegador.h"

#include "platform/Failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringList>

namespace Platform {
namespace {

const char* const Arquivo = "libcorvana_navegador.so";

using Criador = QWidget* (*)(QWidget*);

// Loading the engine after the application object exists is what makes the start-up fast; the
// engine says so on the log each time, and these notices are expected here.
QtMessageHandler& anterior() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

void semAvisosDeCarga(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
    static const char* const esperados[] = {"initialized from a plugin",
                                            "called with QCoreApplication object already created",
                                            "must be set before QCoreApplication is created"};
    if (tipo == QtWarningMsg) {
        for (const char* esperado : esperados) {
            if (texto.contains(QLatin1String(esperado)))
                return;
        }
    }
    if (anterior() != nullptr)
        anterior()(tipo, contexto, texto);
}

Criador carregar() {
    static Criador criador = nullptr;
    if (criador != nullptr)
        return criador;
    QStringList erros;
    for (const QString& local : locaisDoNavegador()) {
        QLibrary biblioteca(local);
        anterior() = qInstallMessageHandler(semAvisosDeCarga);
        const bool carregada = biblioteca.load();
        qInstallMessageHandler(anterior());
        if (!carregada) {
            erros.append(biblioteca.errorString());
            continue;
        }
        criador = reinterpret_cast<Criador>(biblioteca.resolve("corvanaCriarNavegador"));
        if (criador != nullptr)
            return criador;
        erros.append(biblioteca.errorString());
    }
    throw Platform::Failure(QStringLiteral("Não foi possível carregar o navegador: ") %
                            erros.join(QStringLiteral("; ")));
}

} // namespace

QStringList locaisDoNavegador() {
    // Beside the executable, as in the build tree or a portable copy; in the program's private
    // library folder, found from the executable's folder wherever the program is installed; the
    // build's bin folder serves the test programs, which run from folders of their own.
    const QDir pasta(QCoreApplication::applicationDirPath());
    return {pasta.filePath(QLatin1String(Arquivo)),
            QDir::cleanPath(pasta.filePath(QStringLiteral(CORVANA_PASTA_MODULOS) %
                                           QLatin1Char('/') % QLatin1String(Arquivo))),
            QDir(QStringLiteral(CORVANA_PASTA_BIN)).filePath(QLatin1String(Arquivo))};
}

QWidget* criarNavegador(QWidget* parent) {
    const Criador criador = carregar();
    anterior() = qInstallMessageHandler(semAvisosDeCarga);
    QWidget* navegador = criador(parent);
    qInstallMessageHandler(anterior());
    return navegador;
}

} // namespace Platform
