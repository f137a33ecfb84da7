/*
 * Runs the coordinate update from the command line, printing a line per treated customer and a
 * closing summary. geocodeCommand connects, publishes its local modules through the globals
 * DmConexao, dmHTTP and dmLatLong, then calls pAtualizar on a LinhaAtualizacao. That class
 * receives each outcome through overridden hooks and shares a TerminalGauge with the run, so
 * progress on stderr and result lines on stdout do not overwrite each other.
 */
#include "cli/CollectedMessages.h"
#include "cli/Command.h"
#include "database/uDmConexao.h"
#include "geolocation/Cadastro.Controller.LatLongDao.h"
#include "geolocation/Cadastro.Model.LatLong.h"
#include "platform/Failure.h"
#include "web/uDmHttp.h"

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace Cli {

namespace {

QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

// Flushing per line lets a reader on a pipe see each customer as it is finished.
void printLine(std::FILE* stream, const QString& line) {
    std::fprintf(stream, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stream);
}

// "geocode: 12/40" rewritten in place on a terminal's standard error.
class TerminalGauge : public TGauge {
public:
    void pFaixa(int minimo, int maximo) override {
        m_minimo = minimo;
        m_maximo = maximo;
        m_atual = minimo;
        show();
    }
    // valor is a step, not a position: after pFaixa(0, 40), twelve calls with 1 show 12/40.
    void AddProgress(int valor) override {
        m_atual += valor;
        show();
    }
    // Clears the progress line, so what follows starts on a clean line.
    void clear() {
        // The escape sequence returns to column one and erases to the end of the line. It is
        // written only after show() has drawn something, so a redirected stderr receives none.
        if (m_shown)
            std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        m_shown = false;
    }

private:
    void show() {
        std::fprintf(stderr, "\rgeocode: %d/%d", m_atual - m_minimo, m_maximo - m_minimo);
        std::fflush(stderr);
        m_shown = true;
    }

    int m_minimo = 0;
    int m_maximo = 0;
    int m_atual = 0;
    bool m_shown = false;
};

// The run of the window with lines instead of boxes: one per customer on stdout, the refusal
// kept for stderr.
class LinhaAtualizacao : public TCadastroLatLong {
public:
    // A null gauge means stderr is no terminal and there is no progress line to clear.
    explicit LinhaAtualizacao(TerminalGauge* gauge) : m_gauge(gauge) {}

    QString recusa;

protected:
    void pMostrarLatitude(double) override {}
    void pClienteTratado(const TTentativaLatLong& tentativa) override {
        QString linha = QString::number(tentativa.codcad) + QLatin1Char(' ');
        switch (tentativa.desfecho) {
        case TTentativaLatLong::Desfecho::Gravado:
            linha += tentativa.latitude.toString() + QLatin1Char(' ') +
                     tentativa.longitude.toString();
            break;
        case TTentativaLatLong::Desfecho::SemResultado:
            linha += QStringLiteral("sem resultado: ") + oneLine(tentativa.motivo);
            break;
        case TTentativaLatLong::Desfecho::Falha:
            linha += QStringLiteral("falha: ") + oneLine(tentativa.motivo);
            break;
        }
        // Both streams may share one terminal, so the progress text goes first; the next step of
        // the gauge draws it again.
        if (m_gauge)
            m_gauge->clear();
        printLine(stdout, linha);
    }
    void pRecusado(const QString& texto) override { recusa = texto; }
    // Nothing to do here, since geocodeCommand prints the totals from resumo() itself.
    void pConcluido(const TResumoLatLong&) override {}

private:
    TerminalGauge* m_gauge;
};

} // namespace

// geocode: the "Atualizar" of the geolocation window without a window, on the database and
// settings of config.ini.
int geocodeCommand(const QStringList& arguments) {
    if (!arguments.isEmpty()) {
        std::fprintf(stderr, "uso: integrador-cli geocode\n");
        return Usage;
    }
    // The program's start-up order: connection, HTTP module, geolocation data module.
    TDmConexao conexao;
    // Resets the globals on every way out, exceptions included. Its place in the declarations
    // matters: latLong and http are destroyed first, while DmConexao still points at a live
    // connection module, then the pointers are cleared, and conexao goes last.
    struct Modules {
        ~Modules() {
            dmLatLong = nullptr;
            dmHTTP = nullptr;
            DmConexao = nullptr;
        }
    } modules;
    DmConexao = &conexao;
    {
        // The inner block limits the collector to the connection step; it is uninstalled before
        // the update starts.
        CollectedMessages messages;
        if (!fConectaBD())
            throw Platform::Failure(messages.text().isEmpty()
                                        ? QStringLiteral("Sem conexão com o banco de dados.")
                                        : messages.text());
    }
    TdmHTTP http;
    dmHTTP = &http;
    TdmLatLong latLong;
    dmLatLong = &latLong;

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    TerminalGauge gauge;
    LinhaAtualizacao rodada(terminal ? &gauge : nullptr);
    if (terminal)
        rodada.SetGauge(&gauge);
    try {
        rodada.pAtualizar();
    } catch (...) {
        // Clears the progress line before the exception reaches main, whose error line would
        // otherwise be appended to it.
        gauge.clear();
        throw;
    }
    gauge.clear();

    const TResumoLatLong& resumo = rodada.resumo();
    printLine(stdout, QStringLiteral("%1 cliente(s) sem coordenadas: %2 atualizado(s), %3 sem "
                                     "resultado, %4 com falha.")
                          .arg(resumo.clientes)
                          .arg(resumo.atualizados)
                          .arg(resumo.semResultado)
                          .arg(resumo.falhas));
    // Thrown after the summary, so a refused run still prints its totals and then ends with status
    // 1.
    if (resumo.recusado)
        throw Platform::Failure(oneLine(rodada.recusa));
    return Ok;
}

} // namespace Cli
