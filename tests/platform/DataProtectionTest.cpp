#include "platform/DataProtection.h"
#include "platform/Failure.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using Platform::DataProtection;

namespace {

// Each test gets its own user configuration folder, hence its own key.
class DataProtectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
    EXPECT_EQ(DataProtection::unprotect(QStringLiteral("digitada")), QStringLiteral("digitada"));
    EXPECT_FALSE(QFile::exists(DataProtection::keyFilePath()));
}

TEST_F(DataProtectionTest, TamperedOrForeignValuesFail)
{
    const QString stored = DataProtection::protect(QStringLiteral("segredo"));
    QString tampered = stored;
    const int last = tampered.size() - 3;
    tampered[last] = tampered[last] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_THROW(DataProtection::unprotect(tampered), Platform::Failure);
    EXPECT_THROW(DataProtection::unprotect(DataProtection::Prefix + "não é base64!"),
                 Platform::Failure);
    EXPECT_THROW(DataProtection::unprotect(DataProtection::Prefix + "AAAA"), Platform::Failure);

    // Another user: a different key file.
    QFile::remove(DataProtection::keyFilePath());
    DataProtection::protect(QStringLiteral("cria outra chave"));
    EXPECT_THROW(DataProtection::unprotect(stored), Platform::Failure);
}

} // namespace
