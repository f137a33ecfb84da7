#pragma once

#include <QString>

#include <memory>
#include <vector>

// The part of the geocoding service's answer that the program reads. Each class mirrors one
// JSON object; a member the answer lacks stays empty, absent or 0, and every other member is
// ignored.
//
//   { "results": [ { "geometry": { "location": { "lat": ..., "lng": ... } } }, ... ],
//     "status": "OK", "error_message": "..." }

// "location": the coordinates in degrees.
class TLatLong {
public:
    double lat() const { return Flat; }
    double lng() const { return Flng; }

    double Flat = 0;
    double Flng = 0;
};

// "geometry" of one result.
class TLocation {
public:
    const TLatLong& location() const { return Flocation; }

    TLatLong Flocation;
};

// One element of "results".
class TGeometry {
public:
    const TLocation& geometry() const { return Fgeometry; }

    TLocation Fgeometry;
};

// The whole answer. Besides the results, Google puts the outcome of the request in "status"
// ("OK", "ZERO_RESULTS", "REQUEST_DENIED", "OVER_DAILY_LIMIT", "OVER_QUERY_LIMIT",
// "INVALID_REQUEST", "UNKNOWN_ERROR") and, when it refuses, the reason in "error_message": a
// refused key still comes with HTTP 200, so the status is the only sign of it.
class TGeolocalizacaoResult {
public:
    const std::vector<TGeometry>& results() const { return Fresults; }
    const QString& status() const { return Fstatus; }
    const QString& error_message() const { return Ferror_message; }

    // The answer text read as above. An empty or blank text, or the literal null, is no
    // answer (nullptr). Anything but a JSON object, or a member of the wrong kind (a "results"
    // that is no array, a "lat" that is no number...), throws Platform::Failure.
    static std::unique_ptr<TGeolocalizacaoResult> fromJson(const QString& text);

    std::vector<TGeometry> Fresults;
    QString Fstatus;
    QString Ferror_message;
};
