// Writing the trip document of 1,000 stops: our writer against RapidJSON's PrettyWriter with
// ASCII output fed the same values, in the same run.
#include "trips/TripDocument.h"
#include "trips/ViagemTitulo.Controller.h"

#include <benchmark/benchmark.h>
#include <rapidjson/encodings.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <array>

namespace {

// At 25 stops to a trip this makes 40 trips.
constexpr int kStops = 1000;

// Values like those of a day's orders: accented names, masked documents, prices in cents.
TViagemTitulo realisticBatch() {
    static const std::array<const char16_t*, 6> names{
        u"Mercearia São José Ltda",       u"Padaria Pão de Açúcar ME",
        u"Supermercado Irmãos Gonçalves", u"Bar e Lanchonete \"Ponto Certo\"",
        u"Distribuidora Avenida/Centro",  u"Comércio de Bebidas Ribeirão Preto EIRELI"};
    static const std::array<const char16_t*, 5> streets{
        u"Rua Dr. João Antônio Ferreira", u"Avenida Brigadeiro Faria Lima",
        u"Travessa São Sebastião", u"Rodovia SP-330, Km 12", u"Rua Sete de Setembro"};
    static const std::array<const char16_t*, 4> districts{u"Centro", u"Jardim América",
                                                          u"Vila Mariana", u"Santa Cecília"};
    static const std::array<const char16_t*, 4> cities{u"São Paulo", u"Ribeirão Preto", u"Campinas",
                                                       u"São José dos Campos"};
    // The fixed seed makes each call return the same batch. Both benchmarks build their own copy,
    // and this is what lets their times be compared.
    uint32_t seed = 12345;
    // A linear congruential generator: unsigned overflow wraps, which serves as the modulo 2^32.
    // The low eight bits are dropped because they repeat with short periods. The first call moves
    // the seed to 3554416254, the shift gives 13884438, and with a range of 6 the result is 0. The
    // range must not be zero, and results stay below 2^24 however large it is. Adding or removing
    // a call shifts the values drawn after it.
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };

    TViagemTitulo batch;
    batch.SetOptimizeRoute(true);
    batch.SetGenerateLatlng(true);
    batch.SetFinalizePlanning(true);
    // Creates the stops that Trip(i) hands out by reference below, so it must run before the loop,
    // with the same count.
    batch.pCriaArrayTrips(kStops);
    for (int i = 0; i < kStops; ++i) {
        TViagemHeader& s = batch.Trip(i);
        const QString name = QString::fromUtf16(names[next(names.size())]);
        // The % operator is Qt's string builder: the pieces are joined in one allocation when the
        // result becomes a QString.
        const QString street = QString::fromUtf16(streets[next(streets.size())]) %
                               QStringLiteral(", ") % QString::number(next(3000));
        // Counted rather than drawn at random, so no two stops share an order number. Stop 7 gets
        // "00100007".
        const QString order = QStringLiteral("%1").arg(100000 + i, 8, 10, QLatin1Char('0'));
        const QString ie = QStringLiteral("%1.%2.%3.%4")
                               .arg(next(1000), 3, 10, QLatin1Char('0'))
                               .arg(next(1000), 3, 10, QLatin1Char('0'))
                               .arg(next(1000), 3, 10, QLatin1Char('0'))
                               .arg(next(1000), 3, 10, QLatin1Char('0'));
        // Integer division groups the stops: 0 to 24 get code 4000, 25 to 49 get 4001, and the
        // last 25 get 4039.
        s.SetTripCode(QString::number(4000 + i / 25));
        s.SetTripName(QStringLiteral("ROTA %1 - ZONA NORTE").arg(i / 25));
        s.SetTripExpectedStartDate(QStringLiteral("2024-03-15T08:05:09.007Z"));
        s.SetTripExpectedEndDate(QStringLiteral("2024-03-16T09:05:09.007Z"));
        s.SetTripAppIntegrationCode(QStringLiteral("CORVANA"));
        s.SetTripVehicleIntegrationCode(QStringLiteral("ABC1D23"));
        s.SetClientIntegrationCode(QString::number(next(90000)));
        s.SetClientCompanyName(name);
        s.SetClientType(next(2) == 0 ? 1 : 2);
        s.SetClientTradingName(name);
        // The draw adds less than 2^24 to a 14-digit base, so the number always has 14 digits. The
        // ull suffix keeps the sum in 64 bits.
        s.SetClientDocumentNumber(QString::number(10000000000000ull + next(1u << 30)));
        s.SetClientRegisterNumber(QString(ie).remove(QLatin1Char('.')));
        s.SetOrderNumber(order);
        s.SetOrderDocument(order);
        // Drawn in whole cents and then divided: 1234567 becomes 12345.67. The highest possible
        // price is 99999.99.
        s.SetOrderPrice(next(10000000) / 100.0);
        s.SetServiceIntegrationCode(QStringLiteral("1"));
        s.SetClientAddresIntegrationCode(ie);
        s.SetClientAddresName(street);
        s.SetServiceAddressCountry(29);
        s.SetServiceAddressState(QStringLiteral("SP"));
        s.SetServiceAddressCity(QString::fromUtf16(cities[next(cities.size())]));
        s.SetServiceAddressDistrict(QString::fromUtf16(districts[next(districts.size())]));
        s.SetServiceAddress(street);
        // About a third of the stops carry a complement, so empty strings are written as well as
        // filled ones.
        s.SetServiceAddressComplement(next(3) == 0 ? QStringLiteral("Sala 2/Fundos") : QString());
        s.SetServiceAddressNumber(QString::number(next(3000)));
        s.SetServiceAddressZipCode(QStringLiteral("%1-%2").arg(next(99999)).arg(next(999)));
        // Six decimals at most, from -23.0 down to -23.999999. The longitude is drawn the same way
        // from -46.0.
        s.SetServiceAddressLatitude(-23.0 - next(1000000) / 1000000.0);
        s.SetServiceAddressLongitude(-46.0 - next(1000000) / 1000000.0);
        // Starts again at 1 with each trip, in step with the division by 25 used for the trip
        // code: stop 24 is number 25, stop 25 is number 1.
        s.SetWaypointOrder(i % 25 + 1);
        s.SetServiceOrderNumber(order);
    }
    return batch;
}

void BM_TripDocument(benchmark::State& state) {
    // Built before the loop, so only the writing is timed.
    const TViagemTitulo batch = realisticBatch();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray document = TripDocument::toBytes(batch);
        bytes = document.size();
        // Makes the result count as used, so the compiler cannot drop the work that produced it.
        benchmark::DoNotOptimize(document.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    // The RapidJSON benchmark reports a counter of the same name, so a difference in size between
    // the two documents shows up beside the times.
    state.counters["document_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TripDocument)->Unit(benchmark::kMicrosecond);

using Source = rapidjson::UTF16<char16_t>;
using Buffer = rapidjson::GenericStringBuffer<rapidjson::ASCII<>>;
using Writer = rapidjson::PrettyWriter<Buffer, Source, rapidjson::ASCII<>>;

// The length is passed so the writer need not search for a terminator, and it counts UTF-16 units,
// not characters. The cast is needed because utf16() returns unsigned short pointers while the
// writer's source type is char16_t.
void text(Writer& w, const char16_t* key, const QString& value) {
    w.Key(key);
    w.String(reinterpret_cast<const char16_t*>(value.utf16()),
             static_cast<rapidjson::SizeType>(value.size()));
}
// Inside an object the writer tells names from values by their alternation, so a helper must write
// exactly one of each.
void integer(Writer& w, const char16_t* key, int32_t value) {
    w.Key(key);
    w.Int(value);
}
void number(Writer& w, const char16_t* key, double value) {
    w.Key(key);
    w.Double(value);
}

// Walks the batch field by field, including fields that realisticBatch() leaves at their defaults.
// A field added to the trip document has to be added here by hand, or the two writers no longer do
// the same work.
void writeRapid(Writer& w, const TViagemTitulo& batch) {
    w.StartObject();
    w.Key(u"OptimizeRoute");
    w.Bool(batch.OptimizeRoute());
    w.Key(u"GenerateLatLng");
    w.Bool(batch.GenerateLatLng());
    w.Key(u"FinalizePlanning");
    w.Bool(batch.FinalizePlanning());
    integer(w, u"GMTOffset", batch.GMTOffset());
    w.Key(u"Trips");
    w.StartArray();
    // One object per stop, not per trip: the trip's own fields are repeated in each of its 25
    // stops.
    for (const TViagemHeader& s : batch.Trips()) {
        w.StartObject();
        text(w, u"TripCode", s.TripCode());
        text(w, u"TripName", s.TripName());
        text(w, u"TripExpectedStartDate", s.TripExpectedStartDate());
        text(w, u"TripExpectedEndDate", s.TripExpectedEndDate());
        integer(w, u"TripToleranceToAnticipateOpening", s.TripToleranceToAnticipateOpening());
        integer(w, u"TripToleranceToDelayOpening", s.TripToleranceToDelayOpening());
        integer(w, u"TripMaximumTime", s.TripMaximumTime());
        text(w, u"TripAppIntegrationCode", s.TripAppIntegrationCode());
        text(w, u"TripOrganizationalUnitIntegration", s.TripOrganizationalUnitIntegration());
        text(w, u"TripVehicleIntegrationCode", s.TripVehicleIntegrationCode());
        integer(w, u"TripIdColor", s.TripIdColor());
        text(w, u"TripInitialAreaIntegrationCode", s.TripInitialAreaIntegrationCode());
        text(w, u"TripEndAreaIntegrationCode", s.TripEndAreaIntegrationCode());
        text(w, u"ClientIntegrationCode", s.ClientIntegrationCode());
        text(w, u"ClientCompanyName", s.ClientCompanyName());
        integer(w, u"ClientType", s.ClientType());
        text(w, u"ClientTradingName", s.ClientTradingName());
        text(w, u"ClientDocumentNumber", s.ClientDocumentNumber());
        text(w, u"ClientRegisterNumber", s.ClientRegisterNumber());
        text(w, u"OrderNumber", s.OrderNumber());
        text(w, u"OrderDocument", s.OrderDocument());
        number(w, u"OrderWeight", s.OrderWeight());
        number(w, u"OrderVolume", s.OrderVolume());
        number(w, u"OrderPrice", s.OrderPrice());
        text(w, u"OrderSalesmanIntegrationCode", s.OrderSalesmanIntegrationCode());
        text(w, u"OrderContactPersonIntegrationCode", s.OrderContactPersonIntegrationCode());
        text(w, u"OrderContactName", s.OrderContactName());
        integer(w, u"OrderContactDDICelPhone", s.OrderContactDDICelPhone());
        integer(w, u"OrderContactDDDCelPhone", s.OrderContactDDDCelPhone());
        text(w, u"ServiceIntegrationCode", s.ServiceIntegrationCode());
        w.Key(u"tripEmployees");
        w.StartArray();
        // Array elements have no key, so the string is written directly instead of through text().
        // An empty list still gives the key and an empty array.
        for (const QString& employee : s.tripEmployees())
            w.String(reinterpret_cast<const char16_t*>(employee.utf16()),
                     static_cast<rapidjson::SizeType>(employee.size()));
        w.EndArray();
        text(w, u"ClientAddresIntegrationCode", s.ClientAddresIntegrationCode());
        text(w, u"ClientAddresName", s.ClientAddresName());
        integer(w, u"ServiceAddressCountry", s.ServiceAddressCountry());
        text(w, u"ServiceAddressState", s.ServiceAddressState());
        text(w, u"ServiceAddressCity", s.ServiceAddressCity());
        text(w, u"ServiceAddressDistrict", s.ServiceAddressDistrict());
        text(w, u"ServiceAddress", s.ServiceAddress());
        text(w, u"ServiceAddressComplement", s.ServiceAddressComplement());
        text(w, u"ServiceAddressNumber", s.ServiceAddressNumber());
        text(w, u"ServiceAddressZipCode", s.ServiceAddressZipCode());
        number(w, u"ServiceAddressLatitude", s.ServiceAddressLatitude());
        number(w, u"ServiceAddressLongitude", s.ServiceAddressLongitude());
        integer(w, u"WaypointOrder", s.WaypointOrder());
        integer(w, u"WaypointEstimatedDuration", s.WaypointEstimatedDuration());
        text(w, u"ServiceOrderNumber", s.ServiceOrderNumber());
        text(w, u"ServiceOrderNote", s.ServiceOrderNote());
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

// RapidJSON at its best: its buffer reserved for the whole document up front.
void BM_RapidJsonPrettyWriterAscii(benchmark::State& state) {
    const TViagemTitulo batch = realisticBatch();
    size_t bytes = 0;
    for (auto _ : state) {
        // A new buffer for each pass, so its allocation is part of the measured time.
        Buffer buffer;
        // This sets capacity only. GetSize() below still returns the bytes actually written.
        buffer.Reserve(2 * 1024 * 1024);
        Writer writer(buffer);
        // PrettyWriter would otherwise indent by four spaces, which would make the document
        // larger.
        writer.SetIndent(' ', 2);
        writeRapid(writer, batch);
        bytes = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    // The iteration count is signed and the size unsigned, so the product is unsigned and is cast
    // back to the type the counter takes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["document_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RapidJsonPrettyWriterAscii)->Unit(benchmark::kMicrosecond);

} // namespace

// The stock main is enough: these benchmarks share no environment that has to be built first or
// released afterwards.
BENCHMARK_MAIN();
