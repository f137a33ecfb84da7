#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace Shell {

// The drawings of the main window's pictures, kept on disk from one start to the next: the
// window appears at the same size every day, and reading a drawing back costs a fraction of
// drawing its SVG again. A drawing is found by a key made of everything it was drawn from (the
// SVG's bytes, the size in pixels, the scale, how it is placed); anything else (another key, a
// file cut short or not of this format) is no drawing, and the picture is drawn as before.
// Safe to use from any thread; every failure to read or write is silent.
class DesenhosGuardados {
public:
    // No folder: nothing is kept, nothing is found.
    explicit DesenhosGuardados(QString pasta);

    // The user's cache folder of the program, "desenhos" in it.
    static QString pastaPadrao();

    // The key of a drawing of these SVG bytes at this size, scale and placing.
    static QByteArray fChave(const QByteArray& svg, const QSize& pixels, qreal escala,
                             bool esticar);

    // The drawing kept for the picture named nome under chave, or a null image.
    QImage fLer(const QString& nome, const QByteArray& chave, const QSize& pixels) const;

    // Keeps the drawing under chave, in place of the picture's earlier ones (one size is kept
    // per picture: the window's).
    void pGuardar(const QString& nome, const QByteArray& chave, const QImage& desenho) const;

private:
    QString fArquivo(const QString& nome, const QByteArray& chave) const;

    QString m_pasta;
};

} // namespace Shell
