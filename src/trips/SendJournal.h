#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

struct sqlite3;

// This workstation's record of its trip sends, kept so that a send cut short (the program died,
// the answer never came, the recording failed) is neither lost nor posted again unknowingly.
// The suite's database stays the record that every workstation shares; this one only knows
// what this workstation sent.
//
// One row per send, written at three moments, each write on disk before the call returns
// (SQLite, write-ahead log, synchronous=FULL):
//   "enviando"   before the trip document is posted;
//   "respondida" when the service's answer arrived (the answer text is kept with it);
//   "gravada"    once the answer is recorded in the database.
// A send answered with an HTTP error status is removed: the service took nothing.
//
// The file is envios.db in the user's data folder ($XDG_DATA_HOME, else ~/.local/share,
// then IntegradorCorvana). Rows older than KeepDays are removed whenever the journal is opened.
// Every failure throws Platform::Failure.
class SendJournal {
public:
    static inline const QString Enviando = QStringLiteral("enviando");
    static inline const QString Respondida = QStringLiteral("respondida");
    static inline const QString Gravada = QStringLiteral("gravada");
    static constexpr int KeepDays = 90;

    struct Send {
        qint64 id = 0;
        QString banco;     // the database the trip lives in (driver, server, file or name)
        qint64 viagem = 0; // VIAGENS.ID
        QDate data;        // issue date of the orders
        int32_t rota = 0;
        QString placa;
        QString hash;     // SHA-256 of the posted document, in hex
        QDateTime quando; // when the send began (local time)
        QString estado;
        QStringList pedidos; // the order numbers of the posted document, in its order
        QString resposta;    // the service's answer; empty until it arrived
    };

    // The journal file of the current user.
    static QString defaultPath();

    // Opens (creating folder and file when missing) and prunes old rows.
    explicit SendJournal(const QString& path = defaultPath());
    ~SendJournal();
    SendJournal(const SendJournal&) = delete;
    SendJournal& operator=(const SendJournal&) = delete;

    const QString& path() const { return m_path; }

    // The latest send of this trip (same database, trip, date, route and plate), if any.
    std::optional<Send> latest(const Send& trip);
    // Writes a new send in state "enviando" and returns its id.
    qint64 begin(const Send& send);
    // "respondida", keeping the answer.
    void answered(qint64 id, const QString& answer);
    // "gravada".
    void recorded(qint64 id);
    // Removes the send.
    void discard(qint64 id);
    // The last sends, newest first.
    QList<Send> recent(int count);

private:
    void execute(const char* sql);
    void setState(qint64 id, const QString& state, const QString* answer);

    QString m_path;
    sqlite3* m_db = nullptr;
};
