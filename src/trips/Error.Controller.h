#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

// One result entry of a trip insert: what the service decided about one order.
class TError {
public:
    // The result text of an accepted order, compared exactly (letter case included).
    static inline const QString Processado = QStringLiteral("Processado");

    // An element of the insert answer; keys as TripAnswer reads them. An unreadable member
    // throws Platform::Failure.
    static TError fromJson(const QJsonObject& object);
    // The insert answer: a JSON array of entries; nothing when it is not valid JSON, not an
    // array or an element is not an object. Members no entry reads are not looked into. An
    // unreadable member throws Platform::Failure.
    static std::optional<std::vector<TError>> fLista(const QByteArray& answer);
    // The insert answer's elements, read as fLista reads them, each left to fromJson; nothing
    // when the answer is not an array of objects.
    static std::optional<QJsonArray> fEntradas(const QByteArray& answer);

    const QString& TripVehicleIntegrationCode() const { return FTripVehicleIntegrationCode; }
    const QString& ResultDescription() const { return FResultDescription; }
    const QString& ServiceOrderNumber() const { return FServiceOrderNumber; }
    const QString& TripAppIntegrationCode() const { return FTripAppIntegrationCode; }
    const QString& TripCode() const { return FTripCode; }

    void SetTripVehicleIntegrationCode(const QString& value) {
        FTripVehicleIntegrationCode = value;
    }
    void SetResultDescription(const QString& value) { FResultDescription = value; }
    void SetServiceOrderNumber(const QString& value) { FServiceOrderNumber = value; }
    void SetTripAppIntegrationCode(const QString& value) { FTripAppIntegrationCode = value; }
    void SetTripCode(const QString& value) { FTripCode = value; }

    // True when the service accepted the order.
    bool fProcessado() const { return FResultDescription == Processado; }
    // The line the user reads: "NrºPedido <order number> <result>", alike for both outcomes.
    QString fLinhaResultado() const;

private:
    QString FTripVehicleIntegrationCode;
    QString FResultDescription;
    QString FServiceOrderNumber;
    QString FTripAppIntegrationCode;
    QString FTripCode;
};
