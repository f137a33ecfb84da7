// The drawings kept between starts: what is read back is exactly what was kept, under the same
// key only; anything else in the folder is no drawing, and keeping a drawing replaces only the
// same picture's earlier one.
#include "shell/DesenhosGuardados.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

using Shell::DesenhosGuardados;

const QSize Tamanho(64, 40);

// A drawing with something in every row, and transparency, as the pictures have.
QImage fDesenho(const QSize& tamanho, int semente) {
    QImage desenho(tamanho, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < desenho.height(); ++y) {
        for (int x = 0; x < desenho.width(); ++x)
            desenho.setPixel(x, y,
                             qPremultiply(qRgba((x * 7 + semente) % 256, (y * 13) % 256,
                                                semente % 256, (x + y) % 2 ? 255 : 96)));
    }
    return desenho;
}

QString fUnicoArquivo(const QString& pasta) {
    const QStringList arquivos = QDir(pasta).entryList({QStringLiteral("*.desenho")}, QDir::Files);
    return arquivos.size() == 1 ? QDir(pasta).filePath(arquivos.first()) : QString();
}

class KeptDrawings : public ::testing::Test {
protected:
    QTemporaryDir pasta;
    DesenhosGuardados guardados{pasta.path() + QStringLiteral("/desenhos")};
    const QByteArray chave = DesenhosGuardados::fChave("<svg/>", Tamanho, 1.0, true);
};

TEST_F(KeptDrawings, ReadsBackExactlyWhatWasKept) {
    const QImage desenho = fDesenho(Tamanho, 1);
    guardados.pGuardar(QStringLiteral("fundo"), chave, desenho);
    const QImage lido = guardados.fLer(QStringLiteral("fundo"), chave, Tamanho);
    ASSERT_FALSE(lido.isNull());
    EXPECT_EQ(lido, desenho);
}

// The key holds everything the drawing was made from.
TEST_F(KeptDrawings, TheKeyChangesWithWhatTheDrawingWasMadeFrom) {
    const QByteArray outras[] = {
        DesenhosGuardados::fChave("<svg />", Tamanho, 1.0, true),
        DesenhosGuardados::fChave("<svg/>", QSize(64, 41), 1.0, true),
        DesenhosGuardados::fChave("<svg/>", Tamanho, 2.0, true),
        DesenhosGuardados::fChave("<svg/>", Tamanho, 1.0, false),
    };
    for (const QByteArray& outra : outras)
        EXPECT_NE(outra, chave);
    EXPECT_EQ(DesenhosGuardados::fChave("<svg/>", Tamanho, 1.0, true), chave);
}

struct Estrago {
    friend void PrintTo(const Estrago& estrago, std::ostream* os) { *os << estrago.nome; }
    const char* nome;
    // What happens to the kept file (its path given) before it is read.
    std::function<void(const QString&)> fazer;
    QSize lido = Tamanho; // the size asked for
};

class DamagedDrawing : public KeptDrawings, public ::testing::WithParamInterface<Estrago> {};

// Anything but the drawing kept under this key at this size is no drawing, and is not a
// failure either: the picture is then drawn.
TEST_P(DamagedDrawing, IsNoDrawing) {
    guardados.pGuardar(QStringLiteral("fundo"), chave, fDesenho(Tamanho, 2));
    const QString arquivo = fUnicoArquivo(pasta.path() + QStringLiteral("/desenhos"));
    ASSERT_FALSE(arquivo.isEmpty());
    GetParam().fazer(arquivo);
    EXPECT_TRUE(guardados.fLer(QStringLiteral("fundo"), chave, GetParam().lido).isNull());
}

void pReescrever(const QString& arquivo, const std::function<void(QByteArray&)>& mudar) {
    QFile file(arquivo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    mudar(bytes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, DamagedDrawing,
    ::testing::Values(
        Estrago{"CutShort",
                [](const QString& a) { pReescrever(a, [](QByteArray& b) { b.chop(1); }); }},
        Estrago{"LongerThanItsRows",
                [](const QString& a) { pReescrever(a, [](QByteArray& b) { b.append('x'); }); }},
        Estrago{"Empty",
                [](const QString& a) { pReescrever(a, [](QByteArray& b) { b.clear(); }); }},
        Estrago{"NotOfThisFormat",
                [](const QString& a) { pReescrever(a, [](QByteArray& b) { b[0] = 'X'; }); }},
        Estrago{"AnotherKeyInside",
                [](const QString& a) { pReescrever(a, [](QByteArray& b) { b[20] ^= 1; }); }},
        Estrago{"AnotherSizeInside",
                [](const QString& a) {
                    pReescrever(a, [](QByteArray& b) { b[40] = char(b[40] + 1); });
                }},
        Estrago{"Removed", [](const QString& a) { QFile::remove(a); }},
        Estrago{"AskedAtAnotherSize", [](const QString&) {}, QSize(64, 41)}),
    [](const ::testing::TestParamInfo<Estrago>& info) { return std::string(info.param.nome); });

// One drawing per picture: the window's size is the one that counts. Another picture whose
// name begins alike keeps its own.
TEST_F(KeptDrawings, KeepingReplacesOnlyThePicturesEarlierDrawing) {
    const QString desenhos = pasta.path() + QStringLiteral("/desenhos");
    const QByteArray outraChave = DesenhosGuardados::fChave("<svg/>", QSize(80, 50), 1.0, true);
    guardados.pGuardar(QStringLiteral("fundo-escuro"), chave, fDesenho(Tamanho, 3));
    guardados.pGuardar(QStringLiteral("fundo"), chave, fDesenho(Tamanho, 4));
    guardados.pGuardar(QStringLiteral("fundo"), outraChave, fDesenho(QSize(80, 50), 5));

    EXPECT_EQ(QDir(desenhos).entryList({QStringLiteral("*.desenho")}, QDir::Files).size(), 2);
    EXPECT_TRUE(guardados.fLer(QStringLiteral("fundo"), chave, Tamanho).isNull());
    EXPECT_EQ(guardados.fLer(QStringLiteral("fundo"), outraChave, QSize(80, 50)),
              fDesenho(QSize(80, 50), 5));
    EXPECT_EQ(guardados.fLer(QStringLiteral("fundo-escuro"), chave, Tamanho), fDesenho(Tamanho, 3));
}

TEST(KeptDrawingsWithoutAFolder, KeepAndFindNothing) {
    const DesenhosGuardados nenhum{QString()};
    const QByteArray chave = DesenhosGuardados::fChave("<svg/>", Tamanho, 1.0, true);
    nenhum.pGuardar(QStringLiteral("fundo"), chave, fDesenho(Tamanho, 6));
    EXPECT_TRUE(nenhum.fLer(QStringLiteral("fundo"), chave, Tamanho).isNull());
}

} // namespace
