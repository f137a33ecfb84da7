// The pictures of the main window: drawn once per size and copied at each paint, or drawn ahead
// on another thread. Whatever the way, the widget must show what drawing the SVG onto it shows,
// at the size and from the file it has when it paints.
#include "shell/ImagemSvg.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

namespace {

const QString Fundo = QStringLiteral(":/shell/imagens/fundo.svg");
const QString Globo = QStringLiteral(":/shell/imagens/globo.svg");

// What the widget looked like when it drew the SVG straight onto itself: the window's
// background, then the picture, stretched or centred and proportional.
QImage fEsperada(const QString& arquivo, bool esticar, const QSize& tamanho, const QColor& fundo) {
    QSvgRenderer renderer(arquivo);
    QImage imagem(tamanho, QImage::Format_ARGB32_Premultiplied);
    imagem.fill(fundo);
    QRectF area{QPointF(), QSizeF(tamanho)};
    if (!esticar) {
        QSizeF proporcional = renderer.defaultSize();
        proporcional.scale(area.size(), Qt::KeepAspectRatio);
        area = QRectF(QPointF(), proporcional);
        area.moveCenter(QRectF(QPointF(), QSizeF(tamanho)).center());
    }
    QPainter painter(&imagem);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, area);
    return imagem;
}

// The largest difference of any channel of any pixel; -1 when the sizes differ.
int fDiferenca(QImage a, QImage b) {
    if (a.size() != b.size())
        return -1;
    a = a.convertToFormat(QImage::Format_ARGB32);
    b = b.convertToFormat(QImage::Format_ARGB32);
    int maior = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            maior = std::max({maior, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return maior;
}

struct Caso {
    friend void PrintTo(const Caso& caso, std::ostream* os) { *os << caso.nome; }

    const char* nome;
    QString arquivo;
    bool esticar;
    QSize tamanho;
    bool preparar; // drawn ahead on the thread, or painted once
    // What happens to the widget after that, before the paint looked at.
    std::function<void(Shell::ImagemSvg&)> depois;
    // The same picture prepared before by another widget, at this size (kept from an earlier
    // start); none when empty.
    QSize guardadoEm = {};
};

// Each test keeps its drawings in a folder of its own.
class KeptDrawingsFolder {
public:
    KeptDrawingsFolder() { Shell::ImagemSvg::setPastaDesenhos(pasta()); }
    ~KeptDrawingsFolder() { Shell::ImagemSvg::setPastaDesenhos(QString()); }
    QString pasta() const { return m_dir.path() + QStringLiteral("/desenhos"); }

private:
    QTemporaryDir m_dir;
};

void pPrepararEsperar(Shell::ImagemSvg& imagem) {
    const std::shared_future<void> trabalho = Shell::ImagemSvg::pPrepararDesenhos({&imagem});
    ASSERT_TRUE(trabalho.valid());
    trabalho.wait(); // the paint finds the thread's drawing done
}

class Picture : public ::testing::TestWithParam<Caso> {
protected:
    KeptDrawingsFolder guardados;
};

TEST_P(Picture, ShowsWhatDrawingTheSvgOntoItShows) {
    const Caso& caso = GetParam();
    Shell::ImagemSvg imagem;
    // The bars' colour behind, as in the main window (the icons are white).
    QPalette paleta = imagem.palette();
    paleta.setColor(QPalette::Window, QColor(0x35, 0x44, 0x4C));
    imagem.setPalette(paleta);
    imagem.setArquivo(caso.arquivo);
    imagem.setEsticar(caso.esticar);
    imagem.resize(caso.tamanho);
    ASSERT_TRUE(imagem.valida());
    if (!caso.guardadoEm.isEmpty()) {
        Shell::ImagemSvg anterior;
        anterior.setArquivo(caso.arquivo);
        anterior.setEsticar(caso.esticar);
        anterior.resize(caso.guardadoEm);
        pPrepararEsperar(anterior);
    }
    if (caso.preparar) {
        pPrepararEsperar(imagem);
    } else {
        static_cast<void>(imagem.grab()); // a first paint, kept
    }
    if (caso.depois)
        caso.depois(imagem);

    const QImage vista = imagem.grab().toImage();
    const QColor fundo = imagem.palette().color(QPalette::Window);
    EXPECT_LE(
        fDiferenca(vista, fEsperada(imagem.arquivo(), imagem.esticar(), imagem.size(), fundo)), 2);
    // Not two blank images alike: the picture is there.
    QImage vazia(vista.size(), QImage::Format_ARGB32_Premultiplied);
    vazia.fill(fundo);
    EXPECT_GT(fDiferenca(vista, vazia), 32);
}

const auto Redimensionar = [](Shell::ImagemSvg& imagem) { imagem.resize(500, 450); };
const auto OutroArquivo = [](Shell::ImagemSvg& imagem) { imagem.setArquivo(Globo); };
const auto Centralizar = [](Shell::ImagemSvg& imagem) { imagem.setEsticar(false); };

INSTANTIATE_TEST_SUITE_P(
    Shell, Picture,
    ::testing::Values(
        Caso{"PreparedArt", Fundo, true, {640, 400}, true, {}},
        Caso{"PreparedCentredIcon", Globo, false, {43, 30}, true, {}},
        Caso{"PreparedThenResized", Fundo, true, {640, 400}, true, Redimensionar},
        Caso{"PreparedThenAnotherFile", Fundo, true, {300, 200}, true, OutroArquivo},
        Caso{"PaintedThenResized", Fundo, true, {640, 400}, false, Redimensionar},
        Caso{"PaintedThenCentred", Globo, true, {90, 40}, false, Centralizar},
        Caso{"PreparedFromAKeptDrawing", Fundo, true, {640, 400}, true, {}, {640, 400}},
        Caso{"KeptAtAnotherSize", Fundo, true, {640, 400}, true, {}, {600, 400}},
        Caso{"KeptIconThenResized", Globo, false, {43, 30}, true, Redimensionar, {43, 30}}),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.nome); });

// The window's pictures prepared at one start and at the next, at the same sizes: the next start
// reads every drawing back instead of drawing it. One SVG shown by two widgets at two sizes (as
// the top bar's and the header's video icon) keeps a drawing for each. Here the kept drawings
// are changed on disk, headers untouched: the next start shows them changed.
TEST(Picture, TheNextStartReadsEveryKeptDrawingBack) {
    KeptDrawingsFolder guardados;
    const QSize grande(320, 200);
    const QSize pequeno(60, 40);
    const auto janela = [&]() {
        auto a = std::make_unique<Shell::ImagemSvg>();
        a->setObjectName(QStringLiteral("imgGrande"));
        a->resize(grande);
        auto b = std::make_unique<Shell::ImagemSvg>();
        b->setObjectName(QStringLiteral("imgPequeno"));
        b->resize(pequeno);
        for (Shell::ImagemSvg* imagem : {a.get(), b.get()}) {
            imagem->setArquivo(Fundo);
            imagem->setEsticar(true);
        }
        const std::shared_future<void> trabalho =
            Shell::ImagemSvg::pPrepararDesenhos({a.get(), b.get()});
        EXPECT_TRUE(trabalho.valid());
        if (trabalho.valid())
            trabalho.wait();
        return std::make_pair(std::move(a), std::move(b));
    };
    static_cast<void>(janela());

    const QDir pasta(guardados.pasta());
    const QStringList arquivos = pasta.entryList({QStringLiteral("fundo_*.desenho")}, QDir::Files);
    ASSERT_EQ(arquivos.size(), 2) << arquivos.join(u' ').toStdString();
    const QRgb vermelho = qRgb(255, 0, 0);
    for (const QString& nome : arquivos) {
        QFile arquivo(pasta.filePath(nome));
        ASSERT_TRUE(arquivo.open(QIODevice::ReadWrite));
        const QSize tamanho = nome.contains(QLatin1String("Grande")) ? grande : pequeno;
        const qint64 pixels = qint64(tamanho.width()) * tamanho.height() * 4;
        ASSERT_TRUE(arquivo.seek(arquivo.size() - pixels));
        const QByteArray cor(reinterpret_cast<const char*>(&vermelho), sizeof vermelho);
        ASSERT_EQ(arquivo.write(cor.repeated(int(pixels / 4))), pixels);
    }

    const auto [grandeDepois, pequenoDepois] = janela();
    EXPECT_EQ(grandeDepois->grab().toImage().pixel(160, 100), vermelho);
    EXPECT_EQ(pequenoDepois->grab().toImage().pixel(30, 20), vermelho);
    EXPECT_EQ(pasta.entryList({QStringLiteral("fundo_*.desenho")}, QDir::Files), arquivos);
}

// A widget released while its picture is still being drawn: the thread draws on a copy of
// what it needs and nothing of the widget, and the last one to go waits for it.
TEST(Picture, ReleasedWhileBeingPrepared) {
    std::shared_future<void> trabalho;
    {
        Shell::ImagemSvg imagem;
        imagem.setArquivo(Fundo);
        imagem.setEsticar(true);
        imagem.resize(1600, 1000);
        trabalho = Shell::ImagemSvg::pPrepararDesenhos({&imagem});
    }
    ASSERT_TRUE(trabalho.valid());
    EXPECT_EQ(trabalho.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

} // namespace
