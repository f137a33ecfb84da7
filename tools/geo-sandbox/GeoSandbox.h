#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <mutex>
#include <utility>

namespace LocalHttp {
class Server;
}

// A stand-in for the Google Geocoding API, for the tests, the benchmark and the demo:
//
//   GET /geocode/json?address=ADDRESS&key=KEY
//
// answered in Google's shape ({"results": [{"geometry": {"location": {"lat", "lng"}}, ...}],
// "status": ...}, always HTTP 200 as Google does):
//  - "OK" with one result whose coordinates are computed from the address (the same address
//    always gives the same point, inside Brazil, 7 decimals), or fixed ones for addresses told;
//  - "ZERO_RESULTS" for addresses holding a text it is told to miss;
//  - "REQUEST_DENIED" with Google's error_message for a missing or wrong key;
//  - "OVER_QUERY_LIMIT" above a number of requests per second, or for the next requests it is
//    told to refuse (also "UNKNOWN_ERROR" that way);
//  - "INVALID_REQUEST" without an address.
// A query that is not properly escaped (a raw blank, a raw byte above 127, a "%" not followed by
// two hex digits) gets 400, as a fault of the client would deserve. Every query is kept, and
// written to the log file when one is given.
//
// Handlers may run on several server threads at once; the object serialises them.
class GeoSandbox {
public:
    struct Options {
        QString key;                                    // the one key accepted
        QStringList misses;                             // address texts answered ZERO_RESULTS
        QMap<QString, std::pair<double, double>> fixed; // address text -> (lat, lng)
        int limitPerSecond = 0;                         // 0: no limit
        QString logFile;                                // empty: no log file
    };

    struct Query {
        QString address; // decoded
        QString key;     // decoded
        QString status;  // what it answered
        QByteArray raw;  // the query as it came on the request line
    };

    struct Reply {
        int status = 200;
        QByteArray body;
    };

    explicit GeoSandbox(Options options);

    Reply handle(const QByteArray& method, const QByteArray& path, const QByteArray& rawQuery);
    // Answers every request of server; the object must outlive the server's use of it.
    void serve(LocalHttp::Server& server);

    // The next count requests get this status ("OVER_QUERY_LIMIT" or "UNKNOWN_ERROR").
    void refuseNext(const QString& status, int count);
    QList<Query> queries() const;

    // The point the sandbox gives an address it does not miss and has no fixed point for.
    static std::pair<double, double> coordinatesFor(const QString& address);
    // Decodes one query component as a server does: "+" is a blank, %XX a byte of UTF-8.
    // False when the text is not properly escaped.
    static bool decodeComponent(const QByteArray& raw, QString& decoded);

private:
    QByteArray answer(const QString& status, const QString& address);
    void log(const Query& query);
    bool overLimit();

    Options m_options;
    mutable std::mutex m_mutex;
    QList<Query> m_queries;
    std::deque<std::chrono::steady_clock::time_point> m_recent;
    QString m_refuseStatus;
    int m_refuseCount = 0;
};
