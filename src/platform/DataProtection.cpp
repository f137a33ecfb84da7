/*
 * Encrypts strings with AES-256-GCM under a key kept in a file of the user's configuration folder,
 * and decrypts them again. protect creates the key file when it is missing; unprotect only reads
 * it. A protected value is the prefix followed by the Base64 of nonce, ciphertext and tag in that
 * order, so both methods must agree on the sizes below. The OpenSSL functions are reached through
 * one table filled at first use, and failures are reported by throwing Failure.
 */
#include "platform/DataProtection.h"

#include "platform/Failure.h"
#include "platform/SharedLibrary.h"

#include <QByteArray>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

// These sizes define the stored format: changing one makes existing values or the existing key
// file unreadable.
constexpr int KeySize = 32;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;

// libcrypto is opened at the first value protected or read, not with the program: loading it
// costs the start several milliseconds, and the window needs no protected value to appear.
struct CryptoApi {
    // Each pointer takes its type from the OpenSSL header, so calls are checked by the compiler
    // although the function is found by name at run time.
    decltype(&::RAND_bytes) randBytes;
    decltype(&::EVP_CIPHER_CTX_new) contextNew;
    decltype(&::EVP_CIPHER_CTX_free) contextFree;
    decltype(&::EVP_CIPHER_CTX_ctrl) contextCtrl;
    decltype(&::EVP_aes_256_gcm) aes256Gcm;
    decltype(&::EVP_EncryptInit_ex) encryptInit;
    decltype(&::EVP_EncryptUpdate) encryptUpdate;
    decltype(&::EVP_EncryptFinal_ex) encryptFinal;
    decltype(&::EVP_DecryptInit_ex) decryptInit;
    decltype(&::EVP_DecryptUpdate) decryptUpdate;
    decltype(&::EVP_DecryptFinal_ex) decryptFinal;

    explicit CryptoApi(SharedLibrary& library)
        : randBytes(library.function<decltype(randBytes)>("RAND_bytes")),
          contextNew(library.function<decltype(contextNew)>("EVP_CIPHER_CTX_new")),
          contextFree(library.function<decltype(contextFree)>("EVP_CIPHER_CTX_free")),
          contextCtrl(library.function<decltype(contextCtrl)>("EVP_CIPHER_CTX_ctrl")),
          aes256Gcm(library.function<decltype(aes256Gcm)>("EVP_aes_256_gcm")),
          encryptInit(library.function<decltype(encryptInit)>("EVP_EncryptInit_ex")),
          encryptUpdate(library.function<decltype(encryptUpdate)>("EVP_EncryptUpdate")),
          encryptFinal(library.function<decltype(encryptFinal)>("EVP_EncryptFinal_ex")),
          decryptInit(library.function<decltype(decryptInit)>("EVP_DecryptInit_ex")),
          decryptUpdate(library.function<decltype(decryptUpdate)>("EVP_DecryptUpdate")),
          decryptFinal(library.function<decltype(decryptFinal)>("EVP_DecryptFinal_ex")) {}
};

// Once per process; a failure to open is thrown again at the next try.
const CryptoApi& crypto()
{
    // The library must be declared before the table: the table's pointers lead into it, and
    // statics are destroyed in reverse order.
    static SharedLibrary library(CORVANA_CRYPTO_SONAME,
                                 QStringLiteral("a biblioteca de criptografia"));
    static const CryptoApi api(library);
    return api;
}

// One sentence serves bad Base64, a value that is too short, a missing key and a failed tag check.
const QString& unreadable()
{
    static const QString text =
        QStringLiteral("Valor protegido ilegível: não foi gravado por este usuário ou está danificado.");
    return text;
}

QString configFolder()
{
    QByteArray base = qgetenv("XDG_CONFIG_HOME");
    // A variable that is set but empty counts as unset. With HOME=/home/ana the result is
    // /home/ana/.config/IntegradorCorvana.
    if (base.isEmpty())
        base = qgetenv("HOME") + "/.config";
    return QFile::decodeName(base) + QStringLiteral("/IntegradorCorvana");
}

// The reason of a failed file call, as a user reads it.
QString reasonOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("permissão negada");
    case ENOTDIR:
        return QStringLiteral("uma parte do caminho não é uma pasta");
    case EROFS:
        return QStringLiteral("o disco é somente leitura");
    case ENOSPC:
        return QStringLiteral("não há espaço no disco");
    default:
        // strerror answers in the locale's encoding, hence fromLocal8Bit.
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// The key, or an empty array when the file does not exist yet. A key file that is there but
// cannot be used is an error that names it: a new key in its place would make every value
// protected before unreadable.
QByteArray readKey(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a named pipe, and
    // O_NOCTTY keeps a terminal from becoming the controlling one. The file type is then checked
    // on the open descriptor, so it is the same file that gets read.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Only this error means "no key yet"; with any other, the caller must not go on to create
        // one.
        if (errno == ENOENT)
            return {};
        throw Failure(QStringLiteral("Não foi possível ler a chave de proteção %1: %2.")
                          .arg(path, reasonOf(errno)));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw Failure(QStringLiteral("A chave de proteção %1 não é um arquivo comum: remova-a ou "
                                     "corrija o caminho.")
                          .arg(path));
    }
    // One byte more than a key, so a file that is too long shows itself: a 40-byte file stops at
    // 33 and is refused, while a correct one stops at 32 on end of file.
    QByteArray key(KeySize + 1, '\0');
    qsizetype got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, size_t(key.size() - got));
        // A read interrupted by a signal is repeated, and a short read simply continues from got.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first because close may change errno.
            const int error = errno;
            ::close(fd);
            throw Failure(QStringLiteral("Não foi possível ler a chave de proteção %1: %2.")
                              .arg(path, reasonOf(error)));
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    // An empty file is refused here too, so an empty array returned by this function can only mean
    // that the file is absent.
    if (got != KeySize)
        throw Failure(QStringLiteral("Chave de proteção inválida: ") + path);
    key.truncate(KeySize);
    return key;
}

// The key folder and the ones above it, private to the user.
void makeFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // The search starts at 1 to skip the root slash. For /home/ana/.config/IntegradorCorvana it
    // tries /home, /home/ana, /home/ana/.config and then, with no slash left, the whole path.
    // Folders that exist are passed over by EEXIST and keep their mode, except the last, which the
    // chmod after the loop sets to 0700 even if it was there before.
    for (qsizetype slash = path.indexOf('/', 1); ; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? path : path.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            throw Failure(QStringLiteral("Não foi possível criar a pasta da chave de proteção "
                                         "%1: %2.")
                              .arg(QFile::decodeName(part), reasonOf(errno)));
        if (slash < 0)
            break;
    }
    ::chmod(path.constData(), 0700);
}

// Reads the key, creating it when absent. Creation uses O_EXCL so two processes that start
// together end up with the same key.
QByteArray loadOrCreateKey()
{
    const QString path = DataProtection::keyFilePath();
    QByteArray key = readKey(path);
    if (!key.isEmpty())
        return key;

    // Reached only when the key is absent, so reading an existing key changes no folder.
    makeFolder(configFolder());

    key.resize(KeySize);
    if (crypto().randBytes(reinterpret_cast<unsigned char*>(key.data()), KeySize) != 1)
        throw Failure(QStringLiteral("Falha ao gerar a chave de proteção."));
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Another process created the file after the first readKey: the key just generated is
        // dropped and the one in the file is used.
        if (errno == EEXIST)
            return readKey(path);
        throw Failure(QStringLiteral("Não foi possível gravar a chave de proteção %1: %2.")
                          .arg(path, reasonOf(errno)));
    }
    // A short write counts as a failure. fsync comes before the key is returned, so no value is
    // encrypted with a key that has not yet been flushed to disk.
    const bool ok = ::write(fd, key.constData(), KeySize) == KeySize && ::fsync(fd) == 0;
    ::close(fd);
    // The incomplete file is removed, because readKey would refuse it on every later run instead
    // of letting a new key be made.
    if (!ok) {
        ::unlink(name.constData());
        throw Failure(QStringLiteral("Falha ao gravar a chave de proteção: ") + path);
    }
    return key;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&::EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    // The deleter is the function found in the loaded library, so the context is freed on every
    // way out, exceptions included.
    CipherContext context(crypto().contextNew(), crypto().contextFree);
    if (!context)
        throw Failure(QStringLiteral("Falha ao iniciar a criptografia."));
    return context;
}

// The non-const data() detaches a shared array, so OpenSSL writes into this array's own buffer.
auto* bytes(QByteArray& array) { return reinterpret_cast<unsigned char*>(array.data()); }
auto* bytes(const QByteArray& array) { return reinterpret_cast<const unsigned char*>(array.constData()); }

} // namespace

const QString DataProtection::Prefix = QStringLiteral("PROTEGIDO:");

QString DataProtection::keyFilePath() { return configFolder() + QStringLiteral("/protecao.key"); }

// Tests the mark alone, case-sensitively; whether the rest can be decoded is found out in
// unprotect.
bool DataProtection::isProtected(const QString& text) { return text.startsWith(Prefix); }

// Text that is already protected is not recognised here: it would be encrypted again, and one
// unprotect call removes one layer.
QString DataProtection::protect(const QString& plain)
{
    const QByteArray key = loadOrCreateKey();
    const QByteArray input = plain.toUtf8();
    QByteArray nonce(NonceSize, '\0');
    const CryptoApi& api = crypto();
    // A new nonce for each call, since GCM must not use one twice with the same key. It also makes
    // equal texts give different results.
    if (api.randBytes(bytes(nonce), NonceSize) != 1)
        throw Failure(QStringLiteral("Falha ao gerar o vetor de inicialização."));

    QByteArray cipher(input.size() + 16, '\0');
    QByteArray tag(TagSize, '\0');
    int length = 0;
    int finalLength = 0;
    CipherContext context = newContext();
    // The order matters: GCM has its tag ready only after encryptFinal. The || chain stops at the
    // first call that does not return 1.
    if (api.encryptInit(context.get(), api.aes256Gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
        api.encryptUpdate(context.get(), bytes(cipher), &length, bytes(input), int(input.size())) != 1 ||
        api.encryptFinal(context.get(), bytes(cipher) + length, &finalLength) != 1 ||
        api.contextCtrl(context.get(), EVP_CTRL_GCM_GET_TAG, TagSize, tag.data()) != 1)
        throw Failure(QStringLiteral("Falha ao proteger o valor."));
    // GCM adds no padding, so "abc" leaves 3 bytes here. With nonce and tag that is 12 + 3 + 16 =
    // 31 bytes, or 44 Base64 characters after the prefix.
    cipher.resize(length + finalLength);
    return Prefix + QString::fromLatin1(QByteArray(nonce + cipher + tag).toBase64());
}

QString DataProtection::unprotect(const QString& text)
{
    // Values without the prefix come back unchanged, so callers can pass plain settings through as
    // well.
    if (!isProtected(text))
        return text;
    // Decoding is strict because the default mode skips invalid characters and would hide damage
    // until later.
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        text.mid(Prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // 28 bytes is the least possible, the form of an empty text. The check also keeps the slice
    // lengths below from going negative.
    if (!decoded || decoded.decoded.size() < NonceSize + TagSize)
        throw Failure(unreadable());
    // readKey is used rather than loadOrCreateKey: a newly made key could not decrypt a value
    // written earlier.
    const QByteArray key = readKey(keyFilePath());
    if (key.isEmpty())
        throw Failure(unreadable());

    const QByteArray& all = decoded.decoded;
    const QByteArray nonce = all.left(NonceSize);
    // For 31 decoded bytes this takes 3, starting at offset 12, and the tag is the last 16.
    const QByteArray cipher = all.mid(NonceSize, all.size() - NonceSize - TagSize);
    QByteArray tag = all.right(TagSize);
    QByteArray plain(cipher.size() + 16, '\0');
    int length = 0;
    int finalLength = 0;
    const CryptoApi& api = crypto();
    CipherContext context = newContext();
    // The tag must be set before decryptFinal, which compares it. A wrong key or a changed byte
    // fails there, and the text decrypted so far is not returned.
    if (api.decryptInit(context.get(), api.aes256Gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
        api.decryptUpdate(context.get(), bytes(plain), &length, bytes(cipher), int(cipher.size())) != 1 ||
        api.contextCtrl(context.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) != 1 ||
        api.decryptFinal(context.get(), bytes(plain) + length, &finalLength) != 1)
        throw Failure(unreadable());
    plain.resize(length + finalLength);
    return QString::fromUtf8(plain);
}

} // namespace Platform
