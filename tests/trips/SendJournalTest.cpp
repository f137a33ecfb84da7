// The send journal on its own: which send is "the last of this trip", and how long rows stay.
#include "trips/SendJournal.h"
#include "platform/Clock.h"
#include "support/TestFolder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Gives each test a pinned clock and its own folder. A journal opened without a path lies under
// that folder's dados, so opening it twice in one test reaches the same file.
class SendJournalTest : public ::testing::Test {
protected:
    void SetUp() override { setNow(QDateTime(QDate(2024, 3, 15), QTime(9, 30))); }
    void TearDown() override { Platform::Clock::install({}); }

    // The time is captured by value, so the clock stands still until the next call replaces it.
    void setNow(const QDateTime& now) {
        Platform::Clock::install([now] { return now; });
    }

    // A sample send whose defaults describe one trip. Tests vary viagem or banco to get a
    // different one, and quando is the pinned time, from which the age of the row is later
    // counted.
    static SendJournal::Send trip(qint64 viagem = 7, const char* banco = "LOCAL  /a.fdb") {
        SendJournal::Send send;
        send.banco = QLatin1String(banco);
        send.viagem = viagem;
        send.data = QDate(2024, 3, 15);
        send.rota = 10;
        send.placa = QStringLiteral("ABC1D23");
        send.hash = QStringLiteral("ab12");
        send.quando = Platform::Clock::now();
        send.pedidos = {QStringLiteral("P001"), QStringLiteral("P003")};
        return send;
    }

    Testing::TestFolder m_folder;
};

TEST_F(SendJournalTest, TheLatestSendOfTheSameTripInTheSameDatabaseCounts) {
    {
        // The block closes this journal before the next one opens, so what reopened finds has come
        // from the file and not from memory.
        SendJournal journal;
        EXPECT_TRUE(journal.path().startsWith(m_folder.path() + QStringLiteral("/dados/")));
        const qint64 first = journal.begin(trip());
        journal.answered(first, QStringLiteral("[]"));
        journal.begin(trip(8));                  // another trip
        journal.begin(trip(7, "LOCAL  /b.fdb")); // the same ID in another database
    }
    SendJournal reopened;
    // Write-ahead log: the program and integrador-cli read the journal while the other writes.
    QFile file(reopened.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Twenty bytes are enough: SQLite's signature fills the first sixteen, and the two version
    // bytes are at offsets 18 and 19.
    const QByteArray header = file.read(20);
    EXPECT_TRUE(header.startsWith("SQLite format 3")) << header.toHex().constData();
    EXPECT_EQ(header.mid(18, 2), QByteArray("\x02\x02", 2)); // read and write versions: WAL
    std::optional<SendJournal::Send> latest = reopened.latest(trip());
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(latest->estado, SendJournal::Respondida);
    EXPECT_EQ(latest->resposta, QStringLiteral("[]"));
    EXPECT_EQ(latest->pedidos, trip().pedidos);
    EXPECT_EQ(latest->quando, QDateTime(QDate(2024, 3, 15), QTime(9, 30)));

    // A later send of the trip is the one that counts; a removed one leaves the earlier.
    const qint64 later = reopened.begin(trip());
    EXPECT_EQ(reopened.latest(trip())->estado, SendJournal::Enviando);
    reopened.recorded(later);
    EXPECT_EQ(reopened.latest(trip())->estado, SendJournal::Gravada);
    reopened.discard(later);
    EXPECT_EQ(reopened.latest(trip())->estado, SendJournal::Respondida);
    EXPECT_FALSE(reopened.latest(trip(9)).has_value());
    // Four sends were begun and one discarded, which leaves three.
    EXPECT_EQ(reopened.recent(10).size(), 3);
}

TEST_F(SendJournalTest, RowsOlderThanNinetyDaysArePrunedWhenOpened) {
    {
        SendJournal journal;
        journal.begin(trip());
    }
    // The row dates from 9:30. After KeepDays days, 9:29 is one minute short of the limit and
    // keeps it; 9:31 is one minute past and drops it. Each check opens a new journal because
    // pruning happens on opening.
    setNow(QDateTime(QDate(2024, 3, 15).addDays(SendJournal::KeepDays), QTime(9, 29)));
    EXPECT_EQ(SendJournal().recent(10).size(), 1);
    setNow(QDateTime(QDate(2024, 3, 15).addDays(SendJournal::KeepDays), QTime(9, 31)));
    EXPECT_TRUE(SendJournal().recent(10).isEmpty());
}

TEST_F(SendJournalTest, AFileThatIsNoJournalFailsWithItsPath) {
    const QString path = m_folder.file(QStringLiteral("lixo.db"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A run of x has no SQLite signature, so the file exists and can be read but is no database.
    file.write(QByteArray(4096, 'x'));
    file.close();
    try {
        SendJournal journal(path);
        FAIL() << "opened";
    } catch (const std::exception& error) {
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf(path), -1) << error.what();
    }
}

} // namespace
