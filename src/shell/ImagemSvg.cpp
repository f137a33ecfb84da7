#include "shell/ImagemSvg.h"

#include <QPainter>
#include <QSvgRenderer>

#include <atomic>
#include <vector>

namespace Shell {

// One picture to prepare: what to draw, shared by the widget and the preparing thread; whoever
// takes it first (the thread, or a paint that comes before it) draws it.
struct ImagemSvg::Preparo {
    QString arquivo;
    QSize pixels;
    qreal escala = 1;
    QRectF area;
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

} // namespace

ImagemSvg::ImagemSvg(QWidget* parent) : QWidget(parent), m_renderer(new QSvgRenderer(this)) {}

ImagemSvg::~ImagemSvg() {
    pDescartarPreparo();
}

void ImagemSvg::setArquivo(const QString& arquivo) {
    pDescartarPreparo();
    m_arquivo = arquivo;
    m_renderer->load(arquivo);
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
    return m_renderer->isValid();
}

QRectF ImagemSvg::fArea() const {
    QRectF area = rect();
    if (!m_esticar) {
        QSizeF size = m_renderer->defaultSize();
        size.scale(area.size(), Qt::KeepAspectRatio);
        area = QRectF(QPointF(), size);
        area.moveCenter(QRectF(rect()).center());
    }
    return area;
}

std::shared_future<void> ImagemSvg::pPrepararDesenhos(const QList<ImagemSvg*>& imagens) {
    std::vector<std::shared_ptr<Preparo>> preparos;
    for (ImagemSvg* imagem : imagens) {
        imagem->pDescartarPreparo();
        const qreal escala = imagem->devicePixelRatioF();
        const QSize pixels = (QSizeF(imagem->size()) * escala).toSize();
        if (!imagem->m_renderer->isValid() || pixels.isEmpty() ||
            (imagem->m_desenho.size() == pixels && imagem->m_desenho.devicePixelRatio() == escala))
            continue;
        auto preparo = std::make_shared<Preparo>();
        preparo->arquivo = imagem->m_arquivo;
        preparo->pixels = pixels;
        preparo->escala = escala;
        preparo->area = imagem->fArea();
        imagem->m_preparado = preparo->desenho.get_future();
        imagem->m_preparo = preparo;
        preparos.push_back(std::move(preparo));
    }
    if (preparos.empty())
        return {};
    // Each picture is read into a renderer of the thread's own: nothing of a widget is touched
    // there.
    const std::shared_future<void> trabalho =
        std::async(std::launch::async, [preparos] {
            for (const std::shared_ptr<Preparo>& preparo : preparos) {
                if (preparo->tomado.exchange(true))
                    continue;
                QSvgRenderer renderer(preparo->arquivo);
                preparo->desenho.set_value(
                    fDesenhar(renderer, preparo->pixels, preparo->escala, preparo->area));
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
    if (!m_renderer->isValid())
        return;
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
    if (m_desenho.size() != pixels || m_desenho.devicePixelRatio() != escala)
        m_desenho = fDesenhar(*m_renderer, pixels, escala, fArea());
    QPainter(this).drawImage(QPointF(), m_desenho);
}

} // namespace Shell
