/*
 * Keeps rendered images as raw pixel files and hands one back only when its header, dimensions and
 * length all agree with the request. A caller gets a key from fChave, tries fLer, and after a miss
 * draws the picture and passes the same name and key to pGuardar. Both reach the same file because
 * fArquivo derives its path from that pair. The folder is the only member, and an empty one turns
 * reading and writing off.
 */
#include "shell/DesenhosGuardados.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstring>

namespace Shell {

namespace {

// A kept drawing: this header, then its rows of premultiplied ARGB32 pixels as they lie in
// memory (the file is this machine's own, read back by the same program).
struct Cabecalho {
    // The fields add up to 8 + 32 + 4 * 4 = 56 bytes with no padding, so the struct is written and
    // read whole.
    char marca[8];
    char chave[32];
    quint32 largura;
    quint32 altura;
    quint32 bytesPorLinha;
    quint32 formato;
};
constexpr char Marca[8] = {'C', 'O', 'R', 'V', 'D', 'S', 'N', '1'};
constexpr auto Formato = QImage::Format_ARGB32_Premultiplied;
const QString Extensao = QStringLiteral(".desenho");

// The picture's name as part of a file name: letters, digits, '-' and '_' only.
QString fNomeSeguro(const QString& nome) {
    // Separators, dots and wildcards are dropped, so the result stays one path component and can
    // go into pGuardar's name filter: "fundo azul.1" becomes "fundoazul1".
    QString seguro;
    for (const QChar c : nome) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
            c == u'-' || c == u'_')
            seguro += c;
    }
    return seguro.isEmpty() ? QStringLiteral("desenho") : seguro;
}

} // namespace

DesenhosGuardados::DesenhosGuardados(QString pasta) : m_pasta(std::move(pasta)) {}

QString DesenhosGuardados::pastaPadrao() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // An unknown cache location stays empty instead of becoming "/desenhos" at the root.
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/desenhos");
}

QByteArray DesenhosGuardados::fChave(const QByteArray& svg, const QSize& pixels, qreal escala,
                                     bool esticar) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Another Qt may draw the same SVG a little differently.
    hash.addData(qVersion());
    hash.addData(QByteArrayView(Marca, sizeof Marca));
    const QByteArray medidas = QByteArray::number(pixels.width()) + 'x' +
                               QByteArray::number(pixels.height()) + '@' +
                               QByteArray::number(escala, 'g', 17) + (esticar ? "e" : "c");
    hash.addData(medidas);
    hash.addData(svg);
    return hash.result();
}

QString DesenhosGuardados::fArquivo(const QString& nome, const QByteArray& chave) const {
    // Eight key bytes give 16 hex digits, a length pGuardar relies on. Keys that share those bytes
    // share a file, and the full key in the header tells them apart.
    return m_pasta + u'/' + fNomeSeguro(nome) + u'-' + QString::fromLatin1(chave.left(8).toHex()) +
           Extensao;
}

QImage DesenhosGuardados::fLer(const QString& nome, const QByteArray& chave,
                               const QSize& pixels) const {
    if (m_pasta.isEmpty() || chave.size() != 32 || pixels.isEmpty())
        return {};
    QFile arquivo(fArquivo(nome, chave));
    if (!arquivo.open(QIODevice::ReadOnly))
        return {};
    Cabecalho cabecalho{};
    if (arquivo.read(reinterpret_cast<char*>(&cabecalho), sizeof cabecalho) != sizeof cabecalho ||
        std::memcmp(cabecalho.marca, Marca, sizeof Marca) != 0 ||
        std::memcmp(cabecalho.chave, chave.constData(), 32) != 0 ||
        cabecalho.largura != quint32(pixels.width()) ||
        cabecalho.altura != quint32(pixels.height()) || cabecalho.formato != quint32(Formato))
        return {};
    QImage desenho(pixels, Formato);
    // The length must match exactly: 100 by 50 pixels take 400 bytes a row, so 56 + 20000 = 20056
    // bytes.
    if (desenho.isNull() || cabecalho.bytesPorLinha != quint32(desenho.bytesPerLine()) ||
        arquivo.size() != qint64(sizeof cabecalho) + desenho.sizeInBytes())
        return {};
    if (arquivo.read(reinterpret_cast<char*>(desenho.bits()), desenho.sizeInBytes()) !=
        desenho.sizeInBytes())
        return {};
    // The scale is not stored, so the caller has to set the device pixel ratio again.
    return desenho;
}

void DesenhosGuardados::pGuardar(const QString& nome, const QByteArray& chave,
                                 const QImage& desenho) const {
    if (m_pasta.isEmpty() || chave.size() != 32 || desenho.isNull() || !QDir().mkpath(m_pasta))
        return;
    // fLer accepts this one format, so other images are converted first.
    const QImage pixels = desenho.format() == Formato ? desenho : desenho.convertToFormat(Formato);
    Cabecalho cabecalho{};
    std::memcpy(cabecalho.marca, Marca, sizeof Marca);
    std::memcpy(cabecalho.chave, chave.constData(), 32);
    cabecalho.largura = quint32(pixels.width());
    cabecalho.altura = quint32(pixels.height());
    cabecalho.bytesPorLinha = quint32(pixels.bytesPerLine());
    cabecalho.formato = quint32(Formato);

    // Written aside and renamed: another instance of the program reading meanwhile finds the
    // old file or the whole new one.
    const QString caminho = fArquivo(nome, chave);
    QSaveFile arquivo(caminho);
    // Leaving before commit discards the temporary file and keeps the earlier drawings, which are
    // removed only once the new one is in place.
    if (!arquivo.open(QIODevice::WriteOnly) ||
        arquivo.write(reinterpret_cast<const char*>(&cabecalho), sizeof cabecalho) !=
            sizeof cabecalho ||
        arquivo.write(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes()) !=
            pixels.sizeInBytes() ||
        !arquivo.commit())
        return;

    const QString prefixo = fNomeSeguro(nome) + u'-';
    const QDir pasta(m_pasta);
    // The filter for "fundo-" also matches "fundo-escuro-" files, but their names have 37
    // characters, not 6 + 16 + 8 = 30.
    for (const QString& outro :
         pasta.entryList({prefixo + u'*' + Extensao}, QDir::Files | QDir::NoDotAndDotDot)) {
        // Exactly the picture's own names: "fundo-…" is not "fundo-escuro-…".
        if (outro.size() == prefixo.size() + 16 + Extensao.size() &&
            pasta.filePath(outro) != caminho)
            QFile::remove(pasta.filePath(outro));
    }
}

} // namespace Shell
