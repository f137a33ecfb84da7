/*
 * Checks how secrets are stored under a per-user key file, and that core dumps can be switched
 * off. The fixture points XDG_CONFIG_HOME at an empty temporary folder, where protect() makes its
 * key on first need. A KeyFaults case spoils that folder, calls protect() through
 * protectFailure(), then looks for a path and a reason in the failure's text. Steps that cannot be
 * undone in the test process, giving up root or disabling dumps, run in a forked child that
 * answers through a pipe or its exit status.
 */
#include "platform/DataProtection.h"
#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Platform::DataProtection;

namespace {

// Each test gets its own user configuration folder, hence its own key.
class DataProtectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A variable that was unset comes back empty after the test, which the XDG base directory
        // rules treat as unset.
        m_saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_saved); }

    QTemporaryDir m_home;
    QByteArray m_saved;
};

TEST_F(DataProtectionTest, RoundTripWithAFreshKeyOfMode0600)
{
    const QString secret = QStringLiteral("s3nh@ çõ € & = +");
    const QString stored = DataProtection::protect(secret);
    EXPECT_TRUE(stored.startsWith(DataProtection::Prefix));
    EXPECT_FALSE(stored.contains(QStringLiteral("s3nh")));
    EXPECT_NE(stored, DataProtection::protect(secret)) << "a fresh nonce each time";
    EXPECT_EQ(DataProtection::unprotect(stored), secret);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(DataProtection::keyFilePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DataProtectionTest, PlainTextPassesUnchanged)
{
    // Without the prefix the value is returned as it stands, before any key is needed, so no key
    // file may appear.
    EXPECT_EQ(DataProtection::unprotect(QStringLiteral("digitada")), QStringLiteral("digitada"));
    EXPECT_FALSE(QFile::exists(DataProtection::keyFilePath()));
}

TEST_F(DataProtectionTest, TamperedOrForeignValuesFail)
{
    const QString stored = DataProtection::protect(QStringLiteral("segredo"));
    QString tampered = stored;
    const int last = tampered.size() - 3;
    // An A becomes B and anything else becomes A, so the text differs whatever stood there.
    tampered[last] = tampered[last] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_THROW(DataProtection::unprotect(tampered), Platform::Failure);
    EXPECT_THROW(DataProtection::unprotect(DataProtection::Prefix + "não é base64!"),
                 Platform::Failure);
    // Unlike the value above, AAAA is well-formed base64, but for three bytes only.
    EXPECT_THROW(DataProtection::unprotect(DataProtection::Prefix + "AAAA"), Platform::Failure);

    // Another user: a different key file.
    QFile::remove(DataProtection::keyFilePath());
    // Called for its side effect: with the file gone it makes a new key, so the next line meets a
    // wrong key and not a missing one.
    DataProtection::protect(QStringLiteral("cria outra chave"));
    EXPECT_THROW(DataProtection::unprotect(stored), Platform::Failure);
}

// The text protect() fails with, or "" when it succeeds. Permission bits do not stop root, so
// as root the call runs in a child that drops to "nobody" and sends the text back in a pipe.
QString protectFailure(bool unprivileged)
{
    auto attempt = [] {
        try {
            DataProtection::protect(QStringLiteral("segredo"));
            return QString();
        } catch (const Platform::Failure& failure) {
            return failure.text();
        }
    };
    if (!unprivileged || ::geteuid() != 0)
        return attempt();
    int channel[2];
    // The words "pipe" and "setuid" report a broken setup. They hold neither the path nor the
    // reason a case expects, so the test fails and prints them.
    if (::pipe(channel) != 0)
        return QStringLiteral("pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The group is dropped first: once setuid() has given up root, setgid() would be refused.
        const QByteArray text = ::setgid(65534) == 0 && ::setuid(65534) == 0
                                    ? attempt().toUtf8()
                                    : QByteArray("setuid");
        // The child must leave by _exit(): returning would run the remaining tests a second time
        // in the copy.
        const bool ok = ::write(channel[1], text.constData(), size_t(text.size())) == text.size();
        ::_exit(ok ? 0 : 1);
    }
    ::close(channel[1]);
    // Reading ends when no write end is open, which is why the parent closed its own copy first.
    // The wait comes after the reading, so a child with a long text cannot block on a full pipe.
    QByteArray text;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return QString::fromUtf8(text);
}

struct KeyFault {
    const char* name;
    // Spoils the user folder (the test's XDG_CONFIG_HOME) before the key is needed.
    void (*spoil)(const QString& home);
    // True where the fault is made of permission bits.
    bool unprivileged;
    const char* named;  // the path the text names, under home
    const char* reason;
};

class KeyFaults : public DataProtectionTest, public ::testing::WithParamInterface<KeyFault> {};

// Storing a secret under a key that can never be read back would lose it: every such fault is
// a failure that names the file and says why.
TEST_P(KeyFaults, FailWithAMessageNamingThePath)
{
    const QString home = m_home.path();
    GetParam().spoil(home);
    const QString text = protectFailure(GetParam().unprivileged);
    EXPECT_TRUE(text.contains(home + QLatin1String(GetParam().named))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().reason))) << text.toStdString();
}

void mode(const QString& path, mode_t bits) { ::chmod(QFile::encodeName(path).constData(), bits); }

// In FolderCannotBeCreated, a home of mode 0755 owned by root already keeps "nobody" from writing,
// while an ordinary user owns the folder and has to lose the write bit, hence 0555.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyFaults,
    ::testing::Values(
        KeyFault{"KeyIsAFolder",
                 [](const QString& home) { QDir().mkpath(home + "/IntegradorCorvana/protecao.key"); },
                 false, "/IntegradorCorvana/protecao.key", "não é um arquivo comum"},
        KeyFault{"KeyOfTheWrongSize",
                 [](const QString& home) {
                     QDir().mkpath(home + "/IntegradorCorvana");
                     QFile key(home + "/IntegradorCorvana/protecao.key");
                     if (key.open(QIODevice::WriteOnly))
                         key.write("curta");
                 },
                 false, "/IntegradorCorvana/protecao.key", "inválida"},
        KeyFault{"KeyUnreadable",
                 [](const QString& home) {
                     // The key is made whole first and locked afterwards, so its content is valid
                     // and only the access can fail.
                     DataProtection::protect(QStringLiteral("cria a chave"));
                     // QTemporaryDir makes its folder for the owner alone. Both folders are opened
                     // so that the child reaches the key and is refused there, not on the way.
                     mode(home, 0755);
                     mode(home + "/IntegradorCorvana", 0755);
                     // Root's 0600 shuts out "nobody", but would still let an ordinary owner read,
                     // so that run takes every bit away.
                     mode(home + "/IntegradorCorvana/protecao.key", ::geteuid() == 0 ? 0600 : 0);
                 },
                 true, "/IntegradorCorvana/protecao.key", "permissão negada"},
        KeyFault{"FolderCannotBeCreated",
                 [](const QString& home) { mode(home, ::geteuid() == 0 ? 0755 : 0555); }, true,
                 "/IntegradorCorvana", "permissão negada"},
        KeyFault{"UserFolderIsAFile",
                 [](const QString& home) {
                     QFile file(home + "/arquivo");
                     if (file.open(QIODevice::WriteOnly))
                         file.write("x");
                     // The configuration folder is now a plain file inside home. TearDown() still
                     // restores the value saved before the test.
                     qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/arquivo"));
                 },
                 false, "/arquivo/IntegradorCorvana", "não é uma pasta"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

#include "platform/CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

// Checked in a child, since the test process itself should stay debuggable.
TEST(CoreDumps, AreTurnedOffForTheProcess)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit {};
        // With the hard limit at zero too, an unprivileged process cannot raise the soft one
        // again. The dumpable flag is a separate kernel setting and is asked for by itself.
        const bool ok = Platform::disableCoreDumps() && ::getrlimit(RLIMIT_CORE, &limit) == 0 &&
                        limit.rlim_cur == 0 && limit.rlim_max == 0 &&
                        ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
