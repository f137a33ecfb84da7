#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>

namespace LocalHttp {
class Server;
}

// A stand-in for the drivers' trip-planning service, for the tests and the demo. It speaks the
// service's two calls:
//
//   POST /Login?Username=U&Password=P       200 {"AccessToken": ..., "ExpiresIn": 3600}, or 401
//   POST /Trip/Trip/Insert                  "Authorization: <token>"; body: one trip document
//
// The insert is strict where the real service may be lenient, so that a fault in our document
// shows up here: a JSON content type, plain ASCII bytes, the root's four flags and the stop
// array, and in every stop all 47 members with their JSON types and nothing else. Every
// document that comes with the token is kept in the folder (a refused one with "-recusada" in
// its name); one that passes is answered with one result per stop, in order: "Processado", or
// the reason the stop is rejected ("Sem coordenadas" for a stop at latitude and longitude 0, or
// the reason configured for its order number).
//
// Handlers may run on several server threads at once; the object serialises them.
class TripSandbox {
public:
    struct Options {
        QString user;
        QString password;
        QString folder; // where received documents are kept; created when missing
        QString token;  // empty: a random one
        QMap<QString, QString> rejections; // order number -> reason
    };

    struct Request {
        QByteArray method;
        QString path;                 // decoded, without the query
        QMap<QString, QString> query; // decoded query components
        QByteArray authorization;     // every "Authorization" line, comma-joined
        QByteArray contentType;
        QByteArray body;
    };

    struct Reply {
        int status = 200;
        QByteArray contentType = QByteArrayLiteral("application/json; charset=utf-8");
        QByteArray body;
    };

    explicit TripSandbox(Options options);

    Reply handle(const Request& request);
    // Answers every request of server that no route of its own takes; the object must outlive
    // the server's use of it. Tests may still route one path elsewhere (server.on) to script
    // an answer the service would give.
    void serve(LocalHttp::Server& server);

    QString token() const { return m_options.token; }
    // The files of the documents kept so far, oldest first, refused ones included.
    QStringList documents() const;

    // Checks a trip document; empty when it is well formed, else the first fault found.
    static QString validate(const QByteArray& document);

private:
    Reply login(const Request& request) const;
    Reply insert(const Request& request);

    Options m_options;
    mutable std::mutex m_mutex;
    QStringList m_documents;
    int m_sequence = 0;
};
