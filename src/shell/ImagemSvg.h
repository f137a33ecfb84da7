#pragma once

#include <QString>
#include <QWidget>

class QSvgRenderer;

namespace Shell {

// A picture drawn from an SVG file at the size of the widget, so it stays sharp at any size:
// stretched over the whole widget, or centred and proportional inside it.
class ImagemSvg : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString arquivo READ arquivo WRITE setArquivo)
    Q_PROPERTY(bool esticar READ esticar WRITE setEsticar)

public:
    explicit ImagemSvg(QWidget* parent = nullptr);

    QString arquivo() const { return m_arquivo; }
    void setArquivo(const QString& arquivo);
    bool esticar() const { return m_esticar; }
    void setEsticar(bool esticar);
    // True when the file was read and can be drawn.
    bool valida() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_arquivo;
    bool m_esticar = false;
    QSvgRenderer* m_renderer;
};

} // namespace Shell
