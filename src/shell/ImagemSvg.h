#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <future>
#include <memory>

class QSvgRenderer;

namespace Shell {

// A picture drawn from an SVG file at the size of the widget, so it stays sharp at any size:
// stretched over the whole widget, or centred and proportional inside it. The drawing is kept
// for as long as the size stays: a repaint copies it instead of drawing the SVG again.
class ImagemSvg : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString arquivo READ arquivo WRITE setArquivo)
    Q_PROPERTY(bool esticar READ esticar WRITE setEsticar)

public:
    explicit ImagemSvg(QWidget* parent = nullptr);
    ~ImagemSvg() override;

    QString arquivo() const { return m_arquivo; }
    void setArquivo(const QString& arquivo);
    bool esticar() const { return m_esticar; }
    void setEsticar(bool esticar);
    // True when the file was read and can be drawn.
    bool valida() const;

    // Where pPrepararDesenhos keeps its drawings between starts (DesenhosGuardados); empty:
    // nowhere. The user's cache folder unless set.
    static void setPastaDesenhos(const QString& pasta);

    // Draws the pictures at their widgets' present sizes, one after the other, on a thread of
    // their own, so that a first paint only copies its picture: for the pictures of a window
    // about to appear, while the main thread still gets the window ready. A paint that comes
    // before the thread has reached its picture draws the picture itself, and one at another
    // size draws it anew. A drawing kept from an earlier start at the same size is read back
    // instead of drawn (DesenhosGuardados). Returns the thread's end (no future when there was
    // nothing to draw).
    static std::shared_future<void> pPrepararDesenhos(const QList<ImagemSvg*>& imagens);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Preparo;

    QSvgRenderer& fRenderer() const;
    // Lets a drawing being prepared go; the thread then skips it or its result is dropped.
    void pDescartarPreparo();

    QString m_arquivo;
    bool m_esticar = false;
    mutable std::unique_ptr<QSvgRenderer> m_renderer; // read at its first use
    QImage m_desenho; // the widget's whole area, at the device's pixels
    std::shared_ptr<Preparo> m_preparo;
    std::future<QImage> m_preparado;
    // The preparing thread: the last widget that lets it go waits for its end.
    std::shared_future<void> m_trabalho;
};

} // namespace Shell
