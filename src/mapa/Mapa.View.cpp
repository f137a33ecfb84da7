/*
 * Runs the map window as a chain of asynchronous steps around an embedded browser that is known
 * only as a QWidget. pMostrar stores the stops and asks for the page, pCargaConcluida answers the
 * finished load by running the drawing script, and pScriptConcluido receives its result and
 * announces mapaPronto. Script calls are matched to their results by the number pExecutar returns.
 * A step that fails puts its reason in the warning label through pSemMapa, and the window stays
 * open.
 */
#include "mapa/Mapa.View.h"
#include "ui_Mapa.View.h"

#include "platform/Failure.h"
#include "platform/Navegador.h"

#include <QJsonDocument>
#include <QScreen>
#include <QUrl>

namespace {

// A browser module of an older build beside the program has no page of ours to show.
const QString NavegadorAntigo =
    QStringLiteral("O navegador embutido desta instalação não mostra mapas: reinstale o programa.");

} // namespace

TfrMapa::TfrMapa(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrMapa>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // Hidden explicitly, because fAviso reads the hidden state as "no warning".
    ui->lblAviso->hide();
    connect(ui->btnFechar, &QToolButton::clicked, this, &QDialog::close);

    // Both early returns below leave m_navegador null, which pMostrar and pConsultarPagina test
    // before they use the browser.
    const QString falta = Mapa::fFaltaLeaflet();
    if (!falta.isEmpty()) {
        pSemMapa(falta);
        return;
    }
    try {
        m_navegador = Platform::criarNavegador(this);
    } catch (const std::exception& erro) {
        pSemMapa(Platform::textOf(erro));
        return;
    }
    m_navegador->setObjectName(QStringLiteral("WebBrowser"));
    ui->layMapa->addWidget(m_navegador);
    // The signals are named as text because the browser's class is not known here; they are looked
    // up at run time, and connect returns false when one is absent.
    connect(m_navegador, SIGNAL(cargaConcluida(QUrl)), this, SLOT(pCargaConcluida(QUrl)));
    connect(m_navegador, SIGNAL(cargaFalhou(QUrl, QString)), this,
            SLOT(pCargaFalhou(QUrl, QString)));
    if (!connect(m_navegador, SIGNAL(scriptConcluido(int, QVariant)), this,
                 SLOT(pScriptConcluido(int, QVariant))))
        pSemMapa(NavegadorAntigo);
}

// Defined here, where Ui::TfrMapa is complete: the header only declares it, and unique_ptr needs
// the full type to delete it.
TfrMapa::~TfrMapa() = default;

TfrMapa* TfrMapa::fAbrir(QWidget* dono, const QString& titulo,
                         std::vector<Mapa::TParadaMapa> paradas) {
    auto* janela = new TfrMapa(dono);
    janela->setAttribute(Qt::WA_DeleteOnClose);
    janela->resize(1100, 720);
    // Must follow resize, since it uses the new size. With the owner's centre at 960,540 and this
    // window's at 549,359, the window moves to 411,181.
    if (dono != nullptr)
        janela->move(dono->window()->frameGeometry().center() - janela->rect().center());
    janela->pMostrar(titulo, std::move(paradas));
    janela->show();
    return janela;
}

void TfrMapa::pMostrar(const QString& titulo, std::vector<Mapa::TParadaMapa> paradas) {
    ui->lblTitulo->setText(titulo);
    // The counting comes before the stops are moved into m_paradas, which leaves the parameter
    // without dependable contents.
    int comCoordenadas = 0;
    for (const Mapa::TParadaMapa& p : paradas)
        comCoordenadas += Mapa::fTemCoordenadas(p.latitude, p.longitude) ? 1 : 0;
    const int total = int(paradas.size());
    ui->lblResumo->setText(
        total == 0 ? QStringLiteral("Nenhuma parada: todos os pedidos já estão em uma viagem ou "
                                    "não há pedidos.")
                   : QStringLiteral("%1 parada(s): %2 no mapa, %3 sem coordenadas.")
                         .arg(total)
                         .arg(comCoordenadas)
                         .arg(total - comCoordenadas));
    // Kept even when there is no browser, and kept after drawing, because each later load of the
    // page draws from this copy.
    m_paradas = std::move(paradas);
    m_pronto = false;
    if (m_navegador == nullptr)
        return;
    const QString pagina = Mapa::fPagina();
    if (pagina.isEmpty()) {
        pSemMapa(QStringLiteral("A página do mapa não foi encontrada nos recursos do programa."));
        return;
    }
    // The base URL needs its closing slash: without it, relative addresses would resolve against
    // the folder above Leaflet's. invokeMethod returns false when the browser has no such method.
    if (!QMetaObject::invokeMethod(
            m_navegador, "pCarregarHtml", Q_ARG(QString, pagina),
            Q_ARG(QUrl, QUrl::fromLocalFile(Mapa::fPastaLeaflet() + QLatin1Char('/')))))
        pSemMapa(NavegadorAntigo);
}

QString TfrMapa::fAviso() const {
    // isHidden tells whether the label itself was hidden; isVisible would also be false while the
    // window has not been shown yet.
    return ui->lblAviso->isHidden() ? QString() : ui->lblAviso->text();
}

void TfrMapa::pSemMapa(const QString& motivo) {
    ui->lblAviso->setText(motivo);
    ui->lblAviso->show();
}

int TfrMapa::pExecutar(const QString& script) {
    // Stays 0 when the call could not be made.
    int numero = 0;
    QMetaObject::invokeMethod(m_navegador, "pExecutarScript", Q_RETURN_ARG(int, numero),
                              Q_ARG(QString, script));
    return numero;
}

void TfrMapa::pCargaConcluida(const QUrl&) {
    // Every load of the page is a page without markers (the browser's own "Recarregar" too):
    // each one gets them.
    m_pronto = false;
    // The stops go in as a JSON literal: the page takes them as data, never as script text.
    const QJsonObject dados = Mapa::fDados(m_paradas, Mapa::fFundoMapa());
    // The number is kept so that pScriptConcluido can tell the drawing script from the queries.
    // The settings are read again at each load.
    m_scriptMostrar =
        pExecutar(QStringLiteral("corvanaMapa.mostrar(%1)")
                      .arg(QString::fromUtf8(QJsonDocument(dados).toJson(QJsonDocument::Compact))));
}

void TfrMapa::pCargaFalhou(const QUrl&, const QString& motivo) {
    pSemMapa(QStringLiteral("O mapa não pôde ser aberto: %1").arg(motivo));
}

void TfrMapa::pConsultarPagina(std::function<void(const QJsonObject&)> resposta) {
    if (m_navegador == nullptr) {
        // Here the callback runs before this method returns, unlike the normal path.
        resposta({});
        return;
    }
    // typeof does not raise an error for an undeclared name, so a page without corvanaMapa answers
    // with an empty string, which pScriptConcluido turns into an empty object.
    const int numero = pExecutar(QStringLiteral(
        "typeof corvanaMapa === 'undefined' ? '' : JSON.stringify(corvanaMapa.estado())"));
    m_consultas[numero] = std::move(resposta);
}

void TfrMapa::pScriptConcluido(int numero, const QVariant& valor) {
    if (numero == m_scriptMostrar) {
        // An invalid value means the script gave no result; m_pronto then stays false and
        // mapaPronto is not emitted.
        if (!valor.isValid()) {
            pSemMapa(QStringLiteral("O mapa não pôde ser desenhado (o Leaflet não carregou)."));
            return;
        }
        m_pronto = true;
        Q_EMIT mapaPronto();
        return;
    }
    const auto consulta = m_consultas.find(numero);
    if (consulta == m_consultas.end())
        return;
    // Taken out of the map before it is called, so a callback that starts another query finds
    // m_consultas in a settled state and each answer is delivered once.
    const auto resposta = std::move(consulta->second);
    m_consultas.erase(consulta);
    resposta(QJsonDocument::fromJson(valor.toString().toUtf8()).object());
}
