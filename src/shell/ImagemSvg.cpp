#include "shell/ImagemSvg.h"

#include "platform/ThreadPriority.h"
#include "shell/DesenhosGuardados.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

#include <atomic>
#include <vector>

namespace Shell {

// One picture to prepare: what to draw, shared by the widget and the preparing thread; whoever
// takes it first (the thread, or a paint that comes before it) draws it.
struct ImagemSvg::Preparo {
    QString arquivo;
    QString nome; // under which its drawing is kept
    QSize pixels;
    qreal escala = 1;
    QRectF retangulo; // the widget's, in its own coordinates
    bool esticar = false;
    std::atomic<bool> tomado{false};
    std::promise<QImage> desenho;
};

namespace {

// The widget's whole area (size in device pixels) with the picture drawn in area, antialiased,
// over transparency: copied onto the widget it gives what drawing there directly gives.
QImage fDesenhar(QSvgRenderer& renderer, const QSize& pixels, qreal escala, const QRectF& area) {
    QImage desenho(pixels, QImage::Format_ARGB32_Premultiplied);
    desenho.setDevicePixelRatio(escala);
    desenho.fill(Qt::transparent);
    QPainter painter(&desenho);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    renderer.render(&painter, area);
    return desenho;
}

// Where the picture goes in the widget's rectangle: all of it, or centred and proportional.
QRectF fArea(const QSvgRenderer& renderer, const QRectF& retangulo, bool esticar) {
    if (esticar)
        return retangulo;
    QSizeF size = renderer.defaultSize();
    size.scale(retangulo.size(), Qt::KeepAspectRatio);
    QRectF area(QPointF(), size);
    area.moveCenter(retangulo.center());
    return area;
}

QString& pastaDesenhos() {
    static QString pasta = DesenhosGuardados::pastaPadrao();
    return pasta;
}

// The preparing thread's work for one picture: the drawing kept from an earlier start when
// there is one, else the SVG drawn (and kept for the next start). A null image for an SVG that
// cannot be read.
QImage fPreparar(const QString& arquivo, const QString& nome, const QSize& pixels, qreal escala,
                 const QRectF& retangulo, bool esticar, const DesenhosGuardados& guardados) {
    QFile fonte(arquivo);
    const QByteArray svg = fonte.open(QIODevice::ReadOnly) ? fonte.readAll() : QByteArray();
    const QByteArray chave = DesenhosGuardados::fChave(svg, pixels, escala, esticar);
    QImage desenho = guardados.fLer(nome, chave, pixels);
    if (!desenho.isNull()) {
        desenho.setDevicePixelRatio(escala);
        return desenho;
    }
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    desenho = fDesenhar(renderer, pixels, escala, fArea(renderer, retangulo, esticar));
    guardados.pGuardar(nome, chave, desenho);
    return desenho;
}

} // namespace

ImagemSvg::ImagemSvg(QWidget* parent) : QWidget(parent) {}

ImagemSvg::~ImagemSvg() {
    pDescartarPreparo();
}

void ImagemSvg::setArquivo(const QString& arquivo) {
    pDescartarPreparo();
    m_arquivo = arquivo;
    // Read at its first use: a picture prepared on the thread never needs it here.
    m_renderer.reset();
    m_desenho = QImage();
    update();
}

void ImagemSvg::setEsticar(bool esticar) {
    pDescartarPreparo();
    m_esticar = esticar;
    m_desenho = QImage();
    update();
}

bool ImagemSvg::valida() const {
    return fRenderer().isValid();
}

void ImagemSvg::setPastaDesenhos(const QString& pasta) {
    pastaDesenhos() = pasta;
}

QSvgRenderer& ImagemSvg::fRenderer() const {
    if (!m_renderer)
        m_renderer = std::make_unique<QSvgRenderer>(m_arquivo);
    return *m_renderer;
}

std::shared_future<void> ImagemSvg::pPrepararDesenhos(const QList<ImagemSvg*>& imagens) {
    std::vector<std::shared_ptr<Preparo>> preparos;
    for (ImagemSvg* imagem : imagens) {
        imagem->pDescartarPreparo();
        const qreal escala = imagem->devicePixelRatioF();
        const QSize pixels = (QSizeF(imagem->size()) * escala).toSize();
        if (imagem->m_arquivo.isEmpty() || pixels.isEmpty() ||
            (imagem->m_desenho.size() == pixels && imagem->m_desenho.devicePixelRatio() == escala))
            continue;
        auto preparo = std::make_shared<Preparo>();
        preparo->arquivo = imagem->m_arquivo;
        // The picture's file and the widget: one SVG shown by two widgets at two sizes keeps
        // a drawing for each.
        preparo->nome = QFileInfo(imagem->m_arquivo).completeBaseName();
        if (!imagem->objectName().isEmpty())
            preparo->nome += u'_' + imagem->objectName();
        preparo->pixels = pixels;
        preparo->escala = escala;
        preparo->retangulo = imagem->rect();
        preparo->esticar = imagem->m_esticar;
        imagem->m_preparado = preparo->desenho.get_future();
        imagem->m_preparo = preparo;
        preparos.push_back(std::move(preparo));
    }
    if (preparos.empty())
        return {};
    // Each picture is read into a renderer of the thread's own: nothing of a widget is touched
    // there.
    const std::shared_future<void> trabalho =
        std::async(std::launch::async, [preparos, guardados = DesenhosGuardados(pastaDesenhos())] {
            // Below the user-interface thread, which meanwhile gets the window ready.
            Platform::lowerThisThreadsPriority();
            for (const std::shared_ptr<Preparo>& preparo : preparos) {
                if (preparo->tomado.exchange(true))
                    continue;
                preparo->desenho.set_value(
                    fPreparar(preparo->arquivo, preparo->nome, preparo->pixels, preparo->escala,
                              preparo->retangulo, preparo->esticar, guardados));
            }
        }).share();
    for (ImagemSvg* imagem : imagens) {
        if (imagem->m_preparo)
            imagem->m_trabalho = trabalho;
    }
    return trabalho;
}

void ImagemSvg::pDescartarPreparo() {
    if (m_preparo)
        m_preparo->tomado.store(true);
    m_preparo.reset();
    m_preparado = {};
    m_trabalho = {};
}

void ImagemSvg::paintEvent(QPaintEvent*) {
    const qreal escala = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * escala).toSize();
    if (pixels.isEmpty())
        return;
    if (m_preparo) {
        // Taken by the thread, at this size: its drawing is waited for. Not reached yet, or
        // for another size (the window manager gave the window another): the paint draws.
        const bool peloTrabalho = m_preparo->tomado.exchange(true);
        if (peloTrabalho && m_preparo->pixels == pixels && m_preparo->escala == escala)
            m_desenho = m_preparado.get();
        pDescartarPreparo();
    }
    if (m_desenho.size() != pixels || m_desenho.devicePixelRatio() != escala) {
        QSvgRenderer& renderer = fRenderer();
        if (!renderer.isValid())
            return;
        m_desenho = fDesenhar(renderer, pixels, escala, fArea(renderer, rect(), m_esticar));
    }
    QPainter(this).drawImage(QPointF(), m_desenho);
}

} // namespace Shell
