// Our thin layer over the Firebird client's object API. Qt's own Firebird driver does not fit:
// it always talks UTF8, cannot start read-committed transactions, passes NUMERIC through double
// and pads CHAR(n) to 4n characters; the suite's data needs all four done right.
#include "database/Backend.h"
#include "database/EngineFailure.h"
#include "database/EngineWarmUp.h"
#include "database/Termination.h"

#include "platform/Failure.h"
#include "platform/SharedLibrary.h"
#include "platform/Win1252.h"

#include <firebird/Interface.h>

#include <QElapsedTimer>
#include <QStringDecoder>

#include <cstring>
#include <mutex>
#include <vector>

using namespace Firebird;

namespace Database::Detail {

namespace {

constexpr unsigned charsetNone = 0;
constexpr unsigned charsetOctets = 1;
constexpr unsigned charsetWin1252 = 53;
// Days between the Julian day count and Firebird's day zero (17 November 1858).
constexpr qint64 julianDayOfZero = 2400001;

struct TerminationState {
    std::mutex mutex;
    std::function<bool()> handler;
};

TerminationState& termination() {
    static TerminationState state;
    return state;
}

// Called by the client before it shuts its engine down; a non-zero answer calls the shutdown
// off. Only a termination signal is answered, and only when the program ends by itself.
int onEngineShutdown(const int reason, const int mask, void*) {
    if (mask != fb_shut_confirmation || reason != fb_shutrsn_signal)
        return 0;
    // Held while the handler runs, so that one being removed is never running.
    std::lock_guard lock(termination().mutex);
    const std::function<bool()>& handler = termination().handler;
    return handler && handler() ? 1 : 0;
}

// The client library is opened by the first connection (at start-up, by the warm-up thread),
// not with the program.
IMaster* master() {
    static IMaster* instance = [] {
        static Platform::SharedLibrary library(CORVANA_FBCLIENT_SONAME,
                                               QStringLiteral("o cliente do Firebird"));
        IMaster* loaded = library.function<IMaster* (*)()>("fb_get_master_interface")();
        // Should the registration fail, the client keeps its own answer to the signals.
        using Register = ISC_STATUS (*)(ISC_STATUS*, FB_SHUTDOWN_CALLBACK, const int, void*);
        ISC_STATUS_ARRAY status{};
        library.function<Register>("fb_shutdown_callback")(status, onEngineShutdown,
                                                           fb_shut_confirmation, nullptr);
        return loaded;
    }();
    return instance;
}

// The database's own text of a failed call (which may quote data in the connection's
// character set).
QString engineTextOf(const IStatus* status) {
    char buffer[4096];
    master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, const_cast<IStatus*>(status));
    QString text = Platform::Win1252::decode(QByteArray(buffer));
    return text.trimmed();
}

// A lock that another transaction holds: a no-wait conflict, a lock time-out, a deadlock or an
// update conflict, wherever in the status vector its code stands.
// onTable tells a whole table's lock (a reservation, "Acquire lock for relation") from a row's.
bool isLockConflict(const IStatus* status, bool& onTable) {
    bool conflict = false;
    onTable = false;
    const ISC_STATUS* vector = const_cast<IStatus*>(status)->getErrors();
    while (vector && *vector != isc_arg_end) {
        const ISC_STATUS type = vector[0];
        if (type == isc_arg_gds) {
            switch (vector[1]) {
            case isc_lock_conflict:
            case isc_lock_timeout:
            case isc_deadlock:
            case isc_update_conflict:
                conflict = true;
                break;
            case isc_relation_lock:
                onTable = true;
                break;
            default:
                break;
            }
        }
        vector += type == isc_arg_cstring ? 3 : 2;
    }
    return conflict;
}

// The message of a failed call: what to do first where the failure is a known one, then the
// database's own text.
QString messageOf(const IStatus* status, const FailureContext& context = {}) {
    return failureText(firebirdError(const_cast<IStatus*>(status)->getErrors()),
                       engineTextOf(status), context);
}

// One status object per thread, reused: a new one per call would cost an allocation for every
// row fetched. The wrapper clears it before each call.
IStatus* threadStatus() {
    struct Holder {
        IStatus* status = master()->getStatus();
        ~Holder() { status->dispose(); }
    };
    thread_local Holder holder;
    return holder.status;
}

// A failed call as our exception: a lock another transaction holds, or any other failure.
[[noreturn]] void raise(const IStatus* status, const FailureContext& context = {}) {
    bool onTable = false;
    if (isLockConflict(status, onTable))
        throw LockConflict(messageOf(status, context), onTable);
    throw Platform::Failure(messageOf(status, context));
}

// Every call into fbclient goes through here, so that its exceptions become ours.
// The context, when given, says where the failure happened.
template <typename F>
auto call(F&& work, const FailureContext& context = {})
    -> decltype(work(std::declval<ThrowStatusWrapper&>())) {
    ThrowStatusWrapper status(threadStatus());
    status.init();
    try {
        return work(status);
    } catch (const FbException& error) {
        raise(error.getStatus(), context);
    }
}

// The dispatcher of the client library, taken once for the whole process.
IProvider* dispatcher() {
    static IProvider* instance = master()->getDispatcher();
    return instance;
}

// The engine of an embedded database runs threads of its own; they must stop before the
// process's static objects go away, or the exit may crash.
void shutdownAtExit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The client library is opened first: handlers run in reverse order of registration, so
        // this one runs while the library's own clean-up has not yet.
        master();
        std::atexit([] {
            // A status of its own: the per-thread one may already be gone at this point.
            ThrowStatusWrapper status(master()->getStatus());
            try {
                dispatcher()->shutdown(&status, 3000, fb_shutrsn_app_stopped);
            } catch (...) {
                // Nothing more can be done for a process that is ending.
            }
            status.dispose();
        });
    });
}

QByteArray encodeText(const QString& text) {
    return Platform::Win1252::encode(text);
}

class FirebirdSession;

// The output message of a statement and how to read each column of it.
struct Layout {
    IMessageMetadata* metadata = nullptr;
    QList<ColumnInfo> columns;
    std::vector<unsigned> types, subTypes, offsets, nullOffsets, lengths, charsets;
    std::vector<int> scales;
    unsigned length = 0;

    ~Layout() {
        if (metadata)
            metadata->release();
    }
};

void describe(ThrowStatusWrapper& s, IMessageMetadata* metadata, Layout& layout) {
    layout.metadata = metadata;
    layout.length = metadata->getMessageLength(&s);
    const unsigned count = metadata->getCount(&s);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned type = metadata->getType(&s, i) & ~1u;
        const int scale = metadata->getScale(&s, i);
        const unsigned length = metadata->getLength(&s, i);
        const unsigned charset = metadata->getCharSet(&s, i);
        const unsigned subType = metadata->getSubType(&s, i);
        layout.types.push_back(type);
        layout.subTypes.push_back(subType);
        layout.scales.push_back(scale);
        layout.lengths.push_back(length);
        layout.charsets.push_back(charset);
        layout.offsets.push_back(metadata->getOffset(&s, i));
        layout.nullOffsets.push_back(metadata->getNullOffset(&s, i));

        ColumnInfo column;
        column.name = QString::fromUtf8(metadata->getAlias(&s, i));
        column.table = QString::fromUtf8(metadata->getRelation(&s, i));
        column.field = QString::fromUtf8(metadata->getField(&s, i));
        column.nullable = metadata->isNullable(&s, i);
        switch (type) {
        case SQL_TEXT:
        case SQL_VARYING:
            column.type = charset == charsetOctets ? ValueType::Bytes : ValueType::Text;
            column.length = int(length);
            column.fixedLength = type == SQL_TEXT;
            break;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            column.type = scale < 0 ? ValueType::Decimal : ValueType::Integer;
            column.scale = -scale;
            column.precision = type == SQL_SHORT ? 4 : type == SQL_LONG ? 9 : 18;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            column.type = ValueType::Double;
            break;
        case SQL_TYPE_DATE:
            column.type = ValueType::Date;
            break;
        case SQL_TYPE_TIME:
            column.type = ValueType::Time;
            break;
        case SQL_TIMESTAMP:
            column.type = ValueType::DateTime;
            break;
        case SQL_BOOLEAN:
            column.type = ValueType::Boolean;
            break;
        case SQL_BLOB:
            column.type = subType == 1 ? ValueType::Text : ValueType::Bytes;
            column.isBlob = true;
            break;
        default:
            column.type = ValueType::Null;
            break;
        }
        layout.columns.append(column);
    }
}

QDate dateOf(ISC_DATE date) {
    return QDate::fromJulianDay(qint64(date) + julianDayOfZero);
}

QTime timeOf(ISC_TIME time) {
    return QTime::fromMSecsSinceStartOfDay(int(time / 10));
}

ISC_DATE iscDate(QDate date) {
    if (!date.isValid())
        throw Platform::Failure(QStringLiteral("Data inválida."));
    return ISC_DATE(date.toJulianDay() - julianDayOfZero);
}

ISC_TIME iscTime(QTime time) {
    if (!time.isValid())
        throw Platform::Failure(QStringLiteral("Hora inválida."));
    return ISC_TIME(time.msecsSinceStartOfDay()) * 10;
}

class FirebirdSession : public Session {
public:
    FirebirdSession(IAttachment* attachment) : m_attachment(attachment) {}
    ~FirebirdSession() override {
        if (m_transaction) {
            try {
                rollback();
            } catch (...) {
            }
        }
        try {
            call([&](ThrowStatusWrapper& s) {
                m_attachment->detach(&s);
                m_attachment = nullptr;
            });
        } catch (...) {
        }
        if (m_attachment)
            m_attachment->release();
    }

    void begin(const TransactionOptions& options) override {
        if (m_transaction)
            throw Platform::Failure(QStringLiteral("Já existe uma transação ativa nesta conexão."));
        if (options.reservedTables.isEmpty() && !options.noWait &&
            options.lockTimeoutSeconds <= 0) {
            static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write,
                                                isc_tpb_read_committed, isc_tpb_rec_version,
                                                isc_tpb_wait};
            m_transaction = call([&](ThrowStatusWrapper& s) {
                return m_attachment->startTransaction(&s, sizeof tpb, tpb);
            });
            return;
        }
        m_transaction = call([&](ThrowStatusWrapper& s) {
            IXpbBuilder* tpb =
                master()->getUtilInterface()->getXpbBuilder(&s, IXpbBuilder::TPB, nullptr, 0);
            struct Dispose {
                IXpbBuilder* b;
                ~Dispose() { b->dispose(); }
            } dispose{tpb};
            tpb->insertTag(&s, isc_tpb_write);
            tpb->insertTag(&s, isc_tpb_read_committed);
            tpb->insertTag(&s, isc_tpb_rec_version);
            if (options.noWait) {
                tpb->insertTag(&s, isc_tpb_nowait);
            } else {
                tpb->insertTag(&s, isc_tpb_wait);
                if (options.lockTimeoutSeconds > 0)
                    tpb->insertInt(&s, isc_tpb_lock_timeout, options.lockTimeoutSeconds);
            }
            // Reserved at the start: the transaction begins once no other one writes them.
            for (const QString& table : options.reservedTables) {
                tpb->insertString(&s, isc_tpb_lock_write, table.toUpper().toUtf8().constData());
                tpb->insertTag(&s, isc_tpb_protected);
            }
            return m_attachment->startTransaction(&s, tpb->getBufferLength(&s), tpb->getBuffer(&s));
        });
    }

    void commit() override { end(true); }

    void rollback() override { end(false); }

    bool inTransaction() const override { return m_transaction != nullptr; }

    std::unique_ptr<PreparedStatement> prepare(const QString& sql) override;
    std::optional<TableDescription> describeTable(const QString& name) override;
    std::optional<Row> lockRow(const QString& table, const QString& keyColumn, const Value& key,
                               const QStringList& columns) override {
        auto statement = prepare(QStringLiteral("SELECT ") % columns.join(QStringLiteral(", ")) %
                                 QStringLiteral(" FROM ") % table % QStringLiteral(" WHERE ") %
                                 keyColumn % QStringLiteral(" = ? WITH LOCK"));
        auto cursor = statement->openCursor({key});
        Row row;
        if (!cursor->fetch(row))
            return std::nullopt;
        return row;
    }

    IAttachment* attachment() const { return m_attachment; }
    ITransaction* transaction() const {
        if (!m_transaction)
            throw Platform::Failure(QStringLiteral("Não há transação ativa nesta conexão."));
        return m_transaction;
    }

private:
    void end(bool commit) {
        ITransaction* transaction = m_transaction;
        if (!transaction)
            return;
        call([&](ThrowStatusWrapper& s) {
            if (commit)
                transaction->commit(&s);
            else
                transaction->rollback(&s);
        });
        // Released by a successful commit or rollback; a failed commit leaves it active.
        m_transaction = nullptr;
    }

    IAttachment* m_attachment;
    ITransaction* m_transaction = nullptr;
};

Value readValue(FirebirdSession& session, const Layout& layout, const unsigned char* buffer,
                unsigned i) {
    if (*reinterpret_cast<const short*>(buffer + layout.nullOffsets[i]))
        return {};
    const unsigned char* data = buffer + layout.offsets[i];
    const int scale = layout.scales[i];
    const auto number = [&](qint64 units) {
        return scale < 0 ? Value(Decimal{units, -scale}) : Value(units);
    };
    const auto text = [&](const char* bytes, int length) {
        return layout.charsets[i] == charsetOctets
                   ? Value(QByteArray(bytes, length))
                   : Value(Platform::Win1252::decode(bytes, length));
    };
    switch (layout.types[i]) {
    case SQL_TEXT:
        return text(reinterpret_cast<const char*>(data), int(layout.lengths[i]));
    case SQL_VARYING: {
        unsigned short length;
        std::memcpy(&length, data, sizeof length);
        return text(reinterpret_cast<const char*>(data) + 2, length);
    }
    case SQL_SHORT: {
        qint16 v;
        std::memcpy(&v, data, sizeof v);
        return number(v);
    }
    case SQL_LONG: {
        qint32 v;
        std::memcpy(&v, data, sizeof v);
        return number(v);
    }
    case SQL_INT64: {
        qint64 v;
        std::memcpy(&v, data, sizeof v);
        return number(v);
    }
    case SQL_FLOAT: {
        float v;
        std::memcpy(&v, data, sizeof v);
        return Value(double(v));
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double v;
        std::memcpy(&v, data, sizeof v);
        return Value(v);
    }
    case SQL_TYPE_DATE: {
        ISC_DATE v;
        std::memcpy(&v, data, sizeof v);
        return Value(dateOf(v));
    }
    case SQL_TYPE_TIME: {
        ISC_TIME v;
        std::memcpy(&v, data, sizeof v);
        return Value(timeOf(v));
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP v;
        std::memcpy(&v, data, sizeof v);
        return Value(QDateTime(dateOf(v.timestamp_date), timeOf(v.timestamp_time)));
    }
    case SQL_BOOLEAN:
        return Value(*data != 0);
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, data, sizeof id);
        const QByteArray bytes = call([&](ThrowStatusWrapper& s) {
            // Released on every way out: a segment that fails must not leave the blob open.
            struct OpenBlob {
                IBlob* blob;
                ~OpenBlob() {
                    if (!blob)
                        return;
                    // A status of its own: the thread's one may hold the failure being thrown.
                    IStatus* status = master()->getStatus();
                    CheckStatusWrapper check(status);
                    blob->cancel(&check); // closes a blob open for reading, and releases it
                    if (check.getState() & IStatus::STATE_ERRORS)
                        blob->release();
                    status->dispose();
                }
            } open{session.attachment()->openBlob(&s, session.transaction(), &id, 0, nullptr)};
            QByteArray all;
            char chunk[32768];
            for (;;) {
                unsigned read = 0;
                const int result = open.blob->getSegment(&s, sizeof chunk, chunk, &read);
                if (result == IStatus::RESULT_NO_DATA)
                    break;
                all.append(chunk, read);
            }
            open.blob->close(&s); // releases it on success
            open.blob = nullptr;
            return all;
        });
        return layout.subTypes[i] == 1 ? Value(Platform::Win1252::decode(bytes)) : Value(bytes);
    }
    default:
        throw Platform::Failure(
            QStringLiteral("Tipo de coluna não suportado: %1.").arg(layout.types[i]));
    }
}

// One input message built for the types of the values at hand: the server converts them to
// the parameters' own types with its own rules and messages (string truncation, overflow).
class InputMessage {
public:
    ~InputMessage() {
        if (m_metadata)
            m_metadata->release();
    }

    IMessageMetadata* metadata() const { return m_metadata; }
    unsigned char* buffer() { return m_buffer.empty() ? nullptr : m_buffer.data(); }

    // The parameters as the statement declares them, read once when it is prepared.
    struct Declared {
        unsigned type, length, charset;
        int scale;
    };
    static std::vector<Declared> declaredOf(ThrowStatusWrapper& s, IMessageMetadata* metadata) {
        std::vector<Declared> declared;
        const unsigned count = metadata->getCount(&s);
        for (unsigned i = 0; i < count; ++i) {
            declared.push_back({metadata->getType(&s, i) & ~1u, metadata->getLength(&s, i),
                                metadata->getCharSet(&s, i), metadata->getScale(&s, i)});
        }
        return declared;
    }

    void build(ThrowStatusWrapper& s, IMessageMetadata* declaredMetadata,
               const std::vector<Declared>& declared, const Params& params) {
        // Plan each parameter: (type, length, scale, charset) sent for its value.
        std::vector<Slot>& slots = m_slots;
        slots.resize(std::size_t(params.size()));
        bool same = m_metadata != nullptr && m_signature.size() == slots.size();
        for (qsizetype i = 0; i < params.size(); ++i) {
            const Value& v = params[i];
            const Declared& d = declared[std::size_t(i)];
            Slot slot{d.type, d.length, d.charset, d.scale, {}};
            switch (v.type()) {
            case ValueType::Null:
                break;
            case ValueType::Integer:
                slot = {SQL_INT64, 8, 0, 0, {}};
                break;
            case ValueType::Decimal: {
                const Decimal dec = v.asDecimal();
                slot = {SQL_INT64, 8, 0, -dec.scale, {}};
                break;
            }
            case ValueType::Double:
                // Into a NUMERIC the double goes as the decimal of its shortest text, so
                // 0.1 is stored as 0.1 and not as the double's binary neighbour.
                if (slot.scale < 0 &&
                    (slot.type == SQL_SHORT || slot.type == SQL_LONG || slot.type == SQL_INT64))
                    slot = {SQL_INT64, 8, 0, slot.scale, {}};
                else
                    slot = {SQL_DOUBLE, 8, 0, 0, {}};
                break;
            case ValueType::Text:
            case ValueType::Bytes: {
                QByteArray bytes =
                    v.type() == ValueType::Text ? encodeText(v.asString()) : v.asBytes();
                // The declared length when the value fits it keeps the message the same
                // from one execution to the next; a longer value lets the server say that
                // it does not fit.
                const bool textTarget = slot.type == SQL_TEXT || slot.type == SQL_VARYING;
                const unsigned room = textTarget ? slot.length : 0;
                const unsigned length = std::max<unsigned>({unsigned(bytes.size()), room, 1u});
                slot = {SQL_VARYING, length,
                        v.type() == ValueType::Bytes ? charsetOctets : charsetWin1252, 0,
                        std::move(bytes)};
                break;
            }
            case ValueType::Date:
                slot = {SQL_TYPE_DATE, sizeof(ISC_DATE), 0, 0, {}};
                break;
            case ValueType::Time:
                slot = {SQL_TYPE_TIME, sizeof(ISC_TIME), 0, 0, {}};
                break;
            case ValueType::DateTime:
                slot = {SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP), 0, 0, {}};
                break;
            case ValueType::Boolean:
                slot = {SQL_BOOLEAN, 1, 0, 0, {}};
                break;
            }
            if (same) {
                const Slot& before = m_signature[std::size_t(i)];
                same = before.type == slot.type && before.length == slot.length &&
                       before.charset == slot.charset && before.scale == slot.scale;
            }
            slots[std::size_t(i)] = std::move(slot);
        }

        if (!same) {
            IMetadataBuilder* builder = declaredMetadata->getBuilder(&s);
            struct Release {
                IMetadataBuilder* b;
                ~Release() { b->release(); }
            } release{builder};
            for (unsigned i = 0; i < slots.size(); ++i) {
                builder->setType(&s, i, slots[i].type | 1u);
                builder->setLength(&s, i, slots[i].length);
                builder->setScale(&s, i, slots[i].scale);
                if (slots[i].type == SQL_VARYING || slots[i].type == SQL_TEXT)
                    builder->setCharSet(&s, i, slots[i].charset);
            }
            IMessageMetadata* metadata = builder->getMetadata(&s);
            if (m_metadata)
                m_metadata->release();
            m_metadata = metadata;
            m_signature.clear();
            for (const Slot& slot : slots)
                m_signature.push_back({slot.type, slot.length, slot.charset, slot.scale, {}});
            m_offsets.clear();
            m_nullOffsets.clear();
            for (unsigned i = 0; i < slots.size(); ++i) {
                m_offsets.push_back(m_metadata->getOffset(&s, i));
                m_nullOffsets.push_back(m_metadata->getNullOffset(&s, i));
            }
            m_buffer.assign(m_metadata->getMessageLength(&s), 0);
        }

        for (unsigned i = 0; i < m_slots.size(); ++i) {
            const Value& v = params[qsizetype(i)];
            unsigned char* data = m_buffer.data() + m_offsets[i];
            short isNull = v.isNull() ? -1 : 0;
            std::memcpy(m_buffer.data() + m_nullOffsets[i], &isNull, sizeof isNull);
            switch (v.type()) {
            case ValueType::Null:
                break;
            case ValueType::Integer: {
                const qint64 n = v.asInt();
                std::memcpy(data, &n, sizeof n);
                break;
            }
            case ValueType::Decimal: {
                const qint64 n = v.asDecimal().units;
                std::memcpy(data, &n, sizeof n);
                break;
            }
            case ValueType::Double:
                if (m_slots[i].type == SQL_INT64) {
                    const qint64 n = Decimal::fromDouble(v.asDouble(), -m_slots[i].scale).units;
                    std::memcpy(data, &n, sizeof n);
                } else {
                    const double d = v.asDouble();
                    std::memcpy(data, &d, sizeof d);
                }
                break;
            case ValueType::Text:
            case ValueType::Bytes: {
                const QByteArray& bytes = m_slots[i].bytes;
                const unsigned short length = static_cast<unsigned short>(bytes.size());
                std::memcpy(data, &length, sizeof length);
                std::memcpy(data + 2, bytes.constData(), std::size_t(bytes.size()));
                break;
            }
            case ValueType::Date: {
                const ISC_DATE d = iscDate(v.asDate());
                std::memcpy(data, &d, sizeof d);
                break;
            }
            case ValueType::Time: {
                const ISC_TIME t = iscTime(v.asTime());
                std::memcpy(data, &t, sizeof t);
                break;
            }
            case ValueType::DateTime: {
                const QDateTime dt = v.asDateTime();
                ISC_TIMESTAMP ts;
                ts.timestamp_date = iscDate(dt.date());
                ts.timestamp_time = iscTime(dt.time());
                std::memcpy(data, &ts, sizeof ts);
                break;
            }
            case ValueType::Boolean:
                *data = v.asBool() ? 1 : 0;
                break;
            }
        }
    }

private:
    struct Slot {
        unsigned type, length, charset;
        int scale;
        QByteArray bytes;
    };

    IMessageMetadata* m_metadata = nullptr;
    std::vector<Slot> m_slots;     // scratch of the current execution
    std::vector<Slot> m_signature; // what m_metadata was built for
    std::vector<unsigned> m_offsets, m_nullOffsets;
    std::vector<unsigned char> m_buffer;
};

class FirebirdCursor : public Cursor {
public:
    // The statement's text and parameters serve to tell the user which record a failure is on.
    FirebirdCursor(FirebirdSession& session, const Layout& layout, IResultSet* results,
                   const QString& sql, const Params& params)
        : m_session(session), m_layout(layout), m_results(results), m_sql(sql), m_params(params),
          m_buffer(layout.length) {}
    ~FirebirdCursor() override {
        try {
            call([&](ThrowStatusWrapper& s) {
                m_results->close(&s);
                m_results = nullptr;
            });
        } catch (...) {
        }
        if (m_results)
            m_results->release();
    }

    bool fetch(Row& row) override {
        bool got = false;
        {
            ThrowStatusWrapper s(threadStatus());
            s.init();
            try {
                got = m_results->fetchNext(&s, m_buffer.data()) == IStatus::RESULT_OK;
            } catch (const FbException& failure) {
                // Which record and field a text the connection cannot take is in, found only
                // when that is the failure.
                const IStatus* status = failure.getStatus();
                const bool charset = firebirdError(const_cast<IStatus*>(status)->getErrors()).kind ==
                                     EngineError::Kind::Charset;
                raise(status, charset ? findUntranslatable() : FailureContext{});
            }
        }
        if (!got)
            return false;
        ++m_fetched;
        // A fresh row: the previous one may be shared with a cached record, and writing into it
        // would copy it first.
        const int count = int(m_layout.columns.size());
        Row fresh;
        fresh.reserve(count);
        for (int i = 0; i < count; ++i)
            fresh.append(readValue(m_session, m_layout, m_buffer.data(), unsigned(i)));
        row = std::move(fresh);
        return true;
    }

private:
    // The engine says a text cannot be put in the connection's character set, not where, and
    // turns the texts into that set inside the statement itself. The statement runs again
    // inside one that takes its texts (text blobs included) as they are stored, up to the row
    // that failed, and the field whose bytes are a UTF-8 text Windows-1252 has no bytes for is
    // the one. Best effort: an empty context when it cannot tell (a statement that cannot be
    // taken in as a derived table, a text in another encoding).
    FailureContext findUntranslatable() noexcept {
        thread_local bool diagnosing = false;
        if (diagnosing)
            return {};
        diagnosing = true;
        struct Done {
            ~Done() { diagnosing = false; }
        } done;
        try {
            QStringList columns, names;
            std::vector<unsigned> texts;
            for (unsigned i = 0; i < m_layout.types.size(); ++i) {
                const QString name = QStringLiteral("C%1").arg(i);
                names << name;
                if (m_layout.columns[int(i)].type != ValueType::Text) {
                    columns << (m_layout.types[i] == SQL_BLOB
                                    ? QStringLiteral("0")
                                    : QString(QStringLiteral("X.") % name));
                    continue;
                }
                texts.push_back(i);
                // Character set NONE takes the stored bytes as they are; of a text blob, the
                // first 8,000 characters.
                columns << (m_layout.types[i] == SQL_BLOB
                                ? QString(QStringLiteral("CAST(SUBSTRING(X.") % name %
                                          QStringLiteral(" FROM 1 FOR 8000) AS VARCHAR(32000) "
                                                         "CHARACTER SET NONE)"))
                                : QString(QStringLiteral("CAST(X.") % name %
                                          QStringLiteral(" AS VARCHAR(%1) CHARACTER SET NONE)")
                                              .arg(std::min(m_layout.lengths[i] * 4, 32765u))));
            }
            auto statement =
                m_session.prepare(QStringLiteral("SELECT ") % columns.join(QStringLiteral(", ")) %
                                  QStringLiteral(" FROM (") % m_sql % QStringLiteral("\n) AS X (") %
                                  names.join(QStringLiteral(", ")) % u')');
            auto cursor = statement->openCursor(m_params);
            Row row;
            for (qint64 n = 0; n <= m_fetched; ++n) {
                if (!cursor->fetch(row))
                    return {};
            }
            for (const unsigned i : texts) {
                // Read as Windows-1252, which maps every byte: encoding gives them back.
                const QByteArray bytes = Platform::Win1252::encode(row[int(i)].asString());
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString text = utf8(bytes);
                if (utf8.hasError() || Platform::Win1252::canEncode(text))
                    continue;
                FailureContext context;
                const ColumnInfo& column = m_layout.columns[int(i)];
                context.table = column.table;
                context.field = column.field.isEmpty() ? column.name : column.field;
                // The record's key: a column of the table's primary key the statement reads,
                // else its first other column that is no text.
                const QStringList primary = primaryKeyOf(column.table);
                int key = -1;
                for (unsigned k = 0; k < m_layout.types.size(); ++k) {
                    const ColumnInfo& other = m_layout.columns[int(k)];
                    if (k == i || column.table.isEmpty() || other.table != column.table)
                        continue;
                    if (primary.contains(other.field)) {
                        key = int(k);
                        break;
                    }
                    if (key < 0 && other.type != ValueType::Text && other.type != ValueType::Bytes)
                        key = int(k);
                }
                if (key >= 0)
                    context.key = row[key].asString().trimmed();
                return context;
            }
            return {};
        } catch (...) {
            return {};
        }
    }

    QStringList primaryKeyOf(const QString& table) {
        auto statement = m_session.prepare(QStringLiteral(
            "SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C "
            "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
            "WHERE C.RDB$RELATION_NAME = ? AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"));
        auto cursor = statement->openCursor({Value(table)});
        QStringList fields;
        Row row;
        while (cursor->fetch(row))
            fields << row[0].asString();
        return fields;
    }

    FirebirdSession& m_session;
    const Layout& m_layout;
    IResultSet* m_results;
    QString m_sql;
    Params m_params;
    qint64 m_fetched = 0;
    std::vector<unsigned char> m_buffer;
};

class FirebirdStatement : public PreparedStatement {
public:
    FirebirdStatement(FirebirdSession& session, IStatement* statement, const QString& sql)
        : m_session(session), m_statement(statement), m_sql(sql) {
        call([&](ThrowStatusWrapper& s) {
            m_input = m_statement->getInputMetadata(&s);
            m_declared = InputMessage::declaredOf(s, m_input);
            m_parameterCount = int(m_declared.size());
            describe(s, m_statement->getOutputMetadata(&s), m_output);
            m_type = m_statement->getType(&s);
        });
    }
    ~FirebirdStatement() override {
        if (m_input)
            m_input->release();
        try {
            call([&](ThrowStatusWrapper& s) {
                m_statement->free(&s);
                m_statement = nullptr;
            });
        } catch (...) {
        }
        if (m_statement)
            m_statement->release();
    }

    const QList<ColumnInfo>& columns() const override { return m_output.columns; }
    int parameterCount() const override { return m_parameterCount; }

    std::unique_ptr<Cursor> openCursor(const Params& params) override {
        return call([&](ThrowStatusWrapper& s) -> std::unique_ptr<Cursor> {
            m_message.build(s, m_input, m_declared, params);
            IResultSet* results = m_statement->openCursor(
                &s, m_session.transaction(), params.isEmpty() ? nullptr : m_message.metadata(),
                params.isEmpty() ? nullptr : m_message.buffer(), m_output.metadata, 0);
            return std::make_unique<FirebirdCursor>(m_session, m_output, results, m_sql, params);
        });
    }

    qint64 execute(const Params& params) override {
        if (m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd) {
            // A select run as a statement: read it through, counting its rows.
            auto cursor = openCursor(params);
            Row row;
            qint64 count = 0;
            while (cursor->fetch(row))
                ++count;
            return count;
        }
        return call([&](ThrowStatusWrapper& s) -> qint64 {
            m_message.build(s, m_input, m_declared, params);
            std::vector<unsigned char> out(m_output.length);
            m_statement->execute(&s, m_session.transaction(),
                                 params.isEmpty() ? nullptr : m_message.metadata(),
                                 params.isEmpty() ? nullptr : m_message.buffer(),
                                 m_output.columns.isEmpty() ? nullptr : m_output.metadata,
                                 out.empty() ? nullptr : out.data());
            return qint64(m_statement->getAffectedRecords(&s));
        });
    }

private:
    FirebirdSession& m_session;
    IStatement* m_statement;
    QString m_sql;
    IMessageMetadata* m_input = nullptr;
    std::vector<InputMessage::Declared> m_declared;
    int m_parameterCount = 0;
    Layout m_output;
    unsigned m_type = 0;
    InputMessage m_message;
};

std::unique_ptr<PreparedStatement> FirebirdSession::prepare(const QString& sql) {
    // Preparing needs a transaction; outside one, a short one of its own does.
    const bool own = m_transaction == nullptr;
    if (own)
        begin({});
    try {
        IStatement* statement = call(
            [&](ThrowStatusWrapper& s) {
                const QByteArray text = encodeText(sql);
                return m_attachment->prepare(&s, m_transaction, unsigned(text.size()),
                                             text.constData(), SQL_DIALECT_V6,
                                             IStatement::PREPARE_PREFETCH_METADATA);
            },
            FailureContext{sql, {}, {}, {}});
        std::unique_ptr<PreparedStatement> prepared;
        try {
            prepared = std::make_unique<FirebirdStatement>(*this, statement, sql);
        } catch (...) {
            statement->release();
            throw;
        }
        if (own)
            commit();
        return prepared;
    } catch (...) {
        if (own && m_transaction)
            rollback();
        throw;
    }
}

std::optional<TableDescription> FirebirdSession::describeTable(const QString& name) {
    // Names of up to 31 characters, stored padded in upper case unless created in quotes.
    QStringList spellings;
    for (const QString& spelling : spellingsOf(name)) {
        if (!spelling.isEmpty() && spelling.toUtf8().size() <= 31)
            spellings << spelling;
    }
    if (spellings.isEmpty())
        return std::nullopt;
    while (spellings.size() < 3)
        spellings << spellings.first();

    const bool own = m_transaction == nullptr;
    if (own)
        begin({});
    try {
        auto statement =
            prepare(QStringLiteral("SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), "
                                   "COALESCE(RF.RDB$NULL_FLAG, 0) + COALESCE(F.RDB$NULL_FLAG, 0), "
                                   "CASE WHEN F.RDB$COMPUTED_BLR IS NULL THEN 0 ELSE 1 END "
                                   "FROM RDB$RELATION_FIELDS RF "
                                   "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                   "WHERE RF.RDB$RELATION_NAME IN (?, ?, ?) "
                                   "ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION"));
        QList<TableDescription> found;
        {
            auto cursor = statement->openCursor(
                {Value(spellings[0]), Value(spellings[1]), Value(spellings[2])});
            Row row;
            while (cursor->fetch(row)) {
                const QString table = row[0].asString();
                if (found.isEmpty() || found.last().name != table)
                    found.append(TableDescription{table, {}});
                found.last().columns.append(
                    TableColumn{row[1].asString(), row[2].asInt() == 0, row[3].asInt() != 0});
            }
        }
        statement.reset();
        if (own)
            commit();
        return pickTable(found, name);
    } catch (...) {
        if (own && m_transaction)
            rollback();
        throw;
    }
}

int connectTimeoutOf(const ParamMap& params) {
    bool valid = false;
    const int seconds = params.value(QStringLiteral("ConnectTimeout")).trimmed().toInt(&valid);
    return valid && seconds > 0 ? seconds : Connection::connectTimeoutSeconds;
}

// True when the status names that error anywhere in its chain.
bool names(const IStatus* status, ISC_STATUS code) {
    const ISC_STATUS* item = const_cast<IStatus*>(status)->getErrors();
    while (*item != isc_arg_end) {
        const ISC_STATUS kind = *item++;
        if (kind == isc_arg_gds && *item == code)
            return true;
        item += kind == isc_arg_cstring ? 2 : 1;
    }
    return false;
}

// The parameter block shared by attach and create.
QByteArray connectionBlock(ThrowStatusWrapper& s, const ParamMap& params, bool embedded,
                           bool creating) {
    IXpbBuilder* dpb =
        master()->getUtilInterface()->getXpbBuilder(&s, IXpbBuilder::DPB, nullptr, 0);
    struct Dispose {
        IXpbBuilder* b;
        ~Dispose() { b->dispose(); }
    } dispose{dpb};
    const auto utf8 = [](const QString& text) { return text.toUtf8(); };
    const QString user = params.value(QStringLiteral("USER_NAME"));
    const QString password = params.value(QStringLiteral("PASSWORD"));
    if (!user.isEmpty())
        dpb->insertString(&s, isc_dpb_user_name, utf8(user).constData());
    if (!password.isEmpty())
        dpb->insertString(&s, isc_dpb_password, utf8(password).constData());
    const QString charset =
        params.value(QStringLiteral("ServerCharSet"), QStringLiteral("WIN1252"));
    dpb->insertString(&s, isc_dpb_lc_ctype, utf8(charset).constData());
    const int dialect = params.value(QStringLiteral("SQLDialect"), QStringLiteral("3")).toInt();
    dpb->insertInt(&s, isc_dpb_sql_dialect, dialect);
    // A plain file is opened by the engine in this process; never by a server that may or may
    // not run on this machine. That engine serves this one program: it keeps a desktop-sized page
    // cache (256 pages, Firebird's own default outside its shared server), which opens the file
    // markedly faster than the server-sized one; a cache size set in the database still wins.
    dpb->insertString(&s, isc_dpb_config,
                      embedded ? "Providers=Engine12\nDefaultDbCachePages=256"
                               : "Providers=Remote");
    // A server that takes the connection and never answers would hold the program for the
    // client's default of 180 s.
    if (!embedded)
        dpb->insertInt(&s, isc_dpb_connect_timeout, connectTimeoutOf(params));
    if (creating) {
        dpb->insertString(&s, isc_dpb_set_db_charset, "WIN1252");
        dpb->insertInt(&s, isc_dpb_page_size, 8192);
        // Files made here serve tests and the demo: they need speed more than the safety of
        // synchronous writes.
        dpb->insertInt(&s, isc_dpb_force_write, 0);
    }
    return QByteArray(reinterpret_cast<const char*>(dpb->getBuffer(&s)),
                      int(dpb->getBufferLength(&s)));
}

void checkCharset(const ParamMap& params) {
    // Texts are converted by our own Windows-1252 table; other connection character sets would
    // need other tables, and the suite uses none.
    const QString charset =
        params.value(QStringLiteral("ServerCharSet"), QStringLiteral("WIN1252")).toUpper();
    if (charset != QStringLiteral("WIN1252") && charset != QStringLiteral("NONE"))
        throw Platform::Failure(QStringLiteral("Conjunto de caracteres não suportado: ") % charset %
                                u'.');
}

} // namespace

// Plain string tests, not regular expressions: the start-up asks this before anything else, and
// compiling patterns there costs the window a millisecond.
bool hasServerPart(const QString& database) {
    for (const char* protocol : {"inet://", "inet4://", "inet6://", "wnet://", "xnet://"}) {
        if (database.startsWith(QLatin1String(protocol), Qt::CaseInsensitive))
            return true;
    }
    const auto separator = [](QChar c) { return c == u':' || c == u'/' || c == u'\\'; };
    // "\\host\path"
    if (database.startsWith(QLatin1String("\\\\"))) {
        const qsizetype end = database.indexOf(u'\\', 2);
        return end > 2;
    }
    // "host:path" or "host/port:path"; a single letter before the colon is a Windows drive.
    qsizetype i = 0;
    while (i < database.size() && !separator(database.at(i)))
        ++i;
    if (i < 2 || i == database.size())
        return false;
    if (database.at(i) == u':')
        return true;
    if (database.at(i) != u'/')
        return false;
    const qsizetype port = ++i;
    while (i < database.size() && !separator(database.at(i)))
        ++i;
    return i > port && i < database.size() && database.at(i) == u':';
}

namespace {

// Attaches to the database, or creates it.
std::unique_ptr<Session> attach(const QString& database, const ParamMap& params, bool embedded,
                                bool creating = false) {
    ThrowStatusWrapper status(threadStatus());
    status.init();
    QElapsedTimer clock;
    clock.start();
    try {
        const QByteArray dpb = connectionBlock(status, params, embedded, creating);
        const QByteArray path = database.toUtf8();
        const auto* block = reinterpret_cast<const unsigned char*>(dpb.constData());
        IAttachment* attachment =
            creating ? dispatcher()->createDatabase(&status, path.constData(),
                                                    unsigned(dpb.size()), block)
                     : dispatcher()->attachDatabase(&status, path.constData(),
                                                    unsigned(dpb.size()), block);
        return std::make_unique<FirebirdSession>(attachment);
    } catch (const FbException& error) {
        const QString text = messageOf(error.getStatus());
        if (names(error.getStatus(), isc_login))
            throw LoginRefused(text);
        // The client says "connection rejected by remote interface" when its time ran out,
        // which would send the user looking for a refusal.
        const int timeout = connectTimeoutOf(params);
        if (!embedded && clock.elapsed() >= qint64(timeout) * 1000 - 250)
            throw Platform::Failure(
                QStringLiteral("O servidor não respondeu em %1 segundos.").arg(timeout));
        throw Platform::Failure(text);
    }
}

// The warm-up attaches as SYSDBA in WIN1252 and dialect 3; a connection that asks for the same
// can take its attachment (the embedded engine ignores passwords).
bool takesWarmUp(const ParamMap& params) {
    const auto value = [&params](const char* key, const char* fallback) {
        return params.value(QLatin1String(key), QLatin1String(fallback)).trimmed().toUpper();
    };
    return value("USER_NAME", "") == QStringLiteral("SYSDBA") &&
           value("ServerCharSet", "WIN1252") == QStringLiteral("WIN1252") &&
           value("SQLDialect", "3") == QStringLiteral("3");
}

} // namespace

std::unique_ptr<Session> openFirebird(const ParamMap& params) {
    checkCharset(params);
    const QString database = params.value(QStringLiteral("DATABASE"));
    if (database.isEmpty())
        throw Platform::Failure(QStringLiteral("O caminho do banco de dados não foi informado."));
    const bool embedded = !hasServerPart(database);
    if (embedded) {
        shutdownAtExit();
        EngineWarmUp::waitForAttach();
        if (takesWarmUp(params)) {
            if (auto session = takeWarmUpSession(database))
                return session;
        }
    }
    return attach(database, params, embedded);
}

std::unique_ptr<Session> openEmbeddedFirebird(const QString& path) {
    shutdownAtExit();
    ParamMap params;
    params.insert(QStringLiteral("USER_NAME"), QStringLiteral("SYSDBA"));
    return attach(path, params, true);
}

std::unique_ptr<Session> createFirebird(const ParamMap& params) {
    checkCharset(params);
    const QString database = params.value(QStringLiteral("DATABASE"));
    const bool embedded = !hasServerPart(database);
    if (embedded)
        shutdownAtExit();
    return attach(database, params, embedded, true);
}

} // namespace Database::Detail

namespace Database {

void setTerminationHandler(std::function<bool()> handler) {
    std::lock_guard lock(Detail::termination().mutex);
    Detail::termination().handler = std::move(handler);
}

} // namespace Database
