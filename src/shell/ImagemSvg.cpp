#include "shell/ImagemSvg.h"

#include <QPainter>
#include <QSvgRenderer>

namespace Shell {

ImagemSvg::ImagemSvg(QWidget* parent) : QWidget(parent), m_renderer(new QSvgRenderer(this)) {}

void ImagemSvg::setArquivo(const QString& arquivo) {
    m_arquivo = arquivo;
    m_renderer->load(arquivo);
    update();
}

void ImagemSvg::setEsticar(bool esticar) {
    m_esticar = esticar;
    update();
}

bool ImagemSvg::valida() const {
    return m_renderer->isValid();
}

void ImagemSvg::paintEvent(QPaintEvent*) {
    if (!m_renderer->isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF area = rect();
    if (!m_esticar) {
        QSizeF size = m_renderer->defaultSize();
        size.scale(area.size(), Qt::KeepAspectRatio);
        area = QRectF(QPointF(), size);
        area.moveCenter(QRectF(rect()).center());
    }
    m_renderer->setAspectRatioMode(Qt::IgnoreAspectRatio);
    m_renderer->render(&painter, area);
}

} // namespace Shell
