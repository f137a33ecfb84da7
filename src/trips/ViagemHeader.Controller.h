/*
 * Holds the data of one stop between the order query and the batch to be sent. FRetornaObjHeader
 * sizes a vector of these objects by the record count, fills each from one row of cdsPedido
 * through the setters, and pMontarLista hands the vector to the batch with SetTrips. The expected
 * times take a separate path: pDefineHorariosPrevistos runs once on a scratch object and its two
 * texts are copied into each filled stop. pBuscarViagem has to run before the stops are built,
 * because the trip code they carry comes from the trip it looks up.
 */
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <cstdint>

// One delivery stop of a trip batch: one sales order at one customer's address, repeating the
// attributes of the trip it belongs to. Each getter is named after the member's JSON key and the
// document writer emits the members in the order they are declared here; setters neither
// validate nor convert.
class TViagemHeader {
public:
    // Text of TripExpectedStartDate / TripExpectedEndDate: "yyyy-mm-ddThh:mm:ss.zzzZ". The "Z"
    // is what the service expects; the time of day stays local. Fails on an invalid date.
    static QString fDataHoraPrevista(const QDate& date, const QTime& timeOfDay);
    // Fills both expected times from one reading of the clock: the start on the issue date at
    // the current time of day, the end on the arrival date one hour later (past midnight the
    // time wraps and the arrival date stays as it is).
    void pDefineHorariosPrevistos(const QDate& issueDate, const QDate& arrivalDate);

    // Text and list getters return references into this object, so a caller that needs the value
    // after the object is destroyed or the member is set again must take a copy. Numbers are
    // returned by value.
    const QString& TripCode() const { return FTripCode; }
    const QString& TripName() const { return FTripName; }
    // Empty until pDefineHorariosPrevistos or the setter has run. Both texts are formatted before
    // either member is assigned, so an invalid date throws and leaves the previous pair untouched.
    const QString& TripExpectedStartDate() const { return FTripExpectedStartDate; }
    const QString& TripExpectedEndDate() const { return FTripExpectedEndDate; }
    int32_t TripToleranceToAnticipateOpening() const { return FTripToleranceToAnticipateOpening; }
    int32_t TripToleranceToDelayOpening() const { return FTripToleranceToDelayOpening; }
    int32_t TripMaximumTime() const { return FTripMaximumTime; }
    const QString& TripAppIntegrationCode() const { return FTripAppIntegrationCode; }
    const QString& TripOrganizationalUnitIntegration() const {
        return FTripOrganizationalUnitIntegration;
    }
    const QString& TripVehicleIntegrationCode() const { return FTripVehicleIntegrationCode; }
    int32_t TripIdColor() const { return FTripIdColor; }
    const QString& TripInitialAreaIntegrationCode() const {
        return FTripInitialAreaIntegrationCode;
    }
    const QString& TripEndAreaIntegrationCode() const { return FTripEndAreaIntegrationCode; }
    const QString& ClientIntegrationCode() const { return FClientIntegrationCode; }
    const QString& ClientCompanyName() const { return FClientCompanyName; }
    // fConverteTipoCli gives 1 for exactly "F" and 2 for any other text, an empty one included. A
    // 0 here therefore means that the stop was not filled from an order row.
    int32_t ClientType() const { return FClientType; }
    const QString& ClientTradingName() const { return FClientTradingName; }
    const QString& ClientDocumentNumber() const { return FClientDocumentNumber; }
    const QString& ClientRegisterNumber() const { return FClientRegisterNumber; }
    const QString& OrderNumber() const { return FOrderNumber; }
    const QString& OrderDocument() const { return FOrderDocument; }
    double OrderWeight() const { return FOrderWeight; }
    double OrderVolume() const { return FOrderVolume; }
    // Filled through numberOf, which divides the stored decimal's units by a power of ten: units
    // 12345 with scale 2 become 12345 / 100 = 123.45. Units beyond 2^53 in magnitude, or a scale
    // outside 0 to 22, go through asDouble instead.
    double OrderPrice() const { return FOrderPrice; }
    const QString& OrderSalesmanIntegrationCode() const { return FOrderSalesmanIntegrationCode; }
    const QString& OrderContactPersonIntegrationCode() const {
        return FOrderContactPersonIntegrationCode;
    }
    const QString& OrderContactName() const { return FOrderContactName; }
    // Kept as a number, so leading zeros of a dialling code cannot be represented.
    int32_t OrderContactDDICelPhone() const { return FOrderContactDDICelPhone; }
    int32_t OrderContactDDDCelPhone() const { return FOrderContactDDDCelPhone; }
    const QString& ServiceIntegrationCode() const { return FServiceIntegrationCode; }
    const QStringList& tripEmployees() const { return FtripEmployees; }
    const QString& ClientAddresIntegrationCode() const { return FClientAddresIntegrationCode; }
    const QString& ClientAddresName() const { return FClientAddresName; }
    int32_t ServiceAddressCountry() const { return FServiceAddressCountry; }
    const QString& ServiceAddressState() const { return FServiceAddressState; }
    const QString& ServiceAddressCity() const { return FServiceAddressCity; }
    const QString& ServiceAddressDistrict() const { return FServiceAddressDistrict; }
    const QString& ServiceAddress() const { return FServiceAddress; }
    const QString& ServiceAddressComplement() const { return FServiceAddressComplement; }
    // Text rather than a number, so a house number with letters, such as "12A", passes through
    // unchanged.
    const QString& ServiceAddressNumber() const { return FServiceAddressNumber; }
    const QString& ServiceAddressZipCode() const { return FServiceAddressZipCode; }
    double ServiceAddressLatitude() const { return FServiceAddressLatitude; }
    double ServiceAddressLongitude() const { return FServiceAddressLongitude; }
    // Comes from the row's SEQU_ROTA, not from the stop's index in the vector, so gaps or repeated
    // values in that column reach the batch as they are.
    int32_t WaypointOrder() const { return FWaypointOrder; }
    int32_t WaypointEstimatedDuration() const { return FWaypointEstimatedDuration; }
    const QString& ServiceOrderNumber() const { return FServiceOrderNumber; }
    const QString& ServiceOrderNote() const { return FServiceOrderNote; }

    // QString is implicitly shared, so giving the same trip code, plate or application code to
    // many stops copies a pointer and a reference count, not the characters.
    void SetTripCode(const QString& value) { FTripCode = value; }
    void SetTripName(const QString& value) { FTripName = value; }
    // Takes the text as given; a caller that does not use fDataHoraPrevista has to supply the same
    // format. With the clock at 14:20:05.250 the start ends in "T14:20:05.250Z" and the end in
    // "T15:20:05.250Z".
    void SetTripExpectedStartDate(const QString& value) { FTripExpectedStartDate = value; }
    void SetTripExpectedEndDate(const QString& value) { FTripExpectedEndDate = value; }
    void SetTripToleranceToAnticipateOpening(int32_t value) {
        FTripToleranceToAnticipateOpening = value;
    }
    void SetTripToleranceToDelayOpening(int32_t value) { FTripToleranceToDelayOpening = value; }
    void SetTripMaximumTime(int32_t value) { FTripMaximumTime = value; }
    void SetTripAppIntegrationCode(const QString& value) { FTripAppIntegrationCode = value; }
    void SetTripOrganizationalUnitIntegration(const QString& value) {
        FTripOrganizationalUnitIntegration = value;
    }
    void SetTripVehicleIntegrationCode(const QString& value) {
        FTripVehicleIntegrationCode = value;
    }
    void SetTripIdColor(int32_t value) { FTripIdColor = value; }
    void SetTripInitialAreaIntegrationCode(const QString& value) {
        FTripInitialAreaIntegrationCode = value;
    }
    void SetTripEndAreaIntegrationCode(const QString& value) {
        FTripEndAreaIntegrationCode = value;
    }
    void SetClientIntegrationCode(const QString& value) { FClientIntegrationCode = value; }
    // Receives the same NOME value as the trading name, since the order row supplies a single
    // name.
    void SetClientCompanyName(const QString& value) { FClientCompanyName = value; }
    void SetClientType(int32_t value) { FClientType = value; }
    void SetClientTradingName(const QString& value) { FClientTradingName = value; }
    void SetClientDocumentNumber(const QString& value) { FClientDocumentNumber = value; }
    // Gets the IE column after fTiraMascara, while SetClientAddresIntegrationCode gets the same
    // column as stored; the two can differ in punctuation.
    void SetClientRegisterNumber(const QString& value) { FClientRegisterNumber = value; }
    // The order number, the order document and the service order number are all set from
    // NR_PEDIDO, so a change to how one is derived should consider the other two.
    void SetOrderNumber(const QString& value) { FOrderNumber = value; }
    void SetOrderDocument(const QString& value) { FOrderDocument = value; }
    void SetOrderWeight(double value) { FOrderWeight = value; }
    void SetOrderVolume(double value) { FOrderVolume = value; }
    void SetOrderPrice(double value) { FOrderPrice = value; }
    void SetOrderSalesmanIntegrationCode(const QString& value) {
        FOrderSalesmanIntegrationCode = value;
    }
    void SetOrderContactPersonIntegrationCode(const QString& value) {
        FOrderContactPersonIntegrationCode = value;
    }
    void SetOrderContactName(const QString& value) { FOrderContactName = value; }
    void SetOrderContactDDICelPhone(int32_t value) { FOrderContactDDICelPhone = value; }
    void SetOrderContactDDDCelPhone(int32_t value) { FOrderContactDDDCelPhone = value; }
    void SetServiceIntegrationCode(const QString& value) { FServiceIntegrationCode = value; }
    void SettripEmployees(const QStringList& value) { FtripEmployees = value; }
    void SetClientAddresIntegrationCode(const QString& value) {
        FClientAddresIntegrationCode = value;
    }
    void SetClientAddresName(const QString& value) { FClientAddresName = value; }
    // FRetornaObjHeader passes the constant 29 for each stop it fills; no column of the order row
    // feeds it.
    void SetServiceAddressCountry(int32_t value) { FServiceAddressCountry = value; }
    void SetServiceAddressState(const QString& value) { FServiceAddressState = value; }
    void SetServiceAddressCity(const QString& value) { FServiceAddressCity = value; }
    void SetServiceAddressDistrict(const QString& value) { FServiceAddressDistrict = value; }
    void SetServiceAddress(const QString& value) { FServiceAddress = value; }
    void SetServiceAddressComplement(const QString& value) { FServiceAddressComplement = value; }
    void SetServiceAddressNumber(const QString& value) { FServiceAddressNumber = value; }
    // Text keeps the leading zeros of a postal code. The CEP column is passed as stored, without
    // fTiraMascara.
    void SetServiceAddressZipCode(const QString& value) { FServiceAddressZipCode = value; }
    void SetServiceAddressLatitude(double value) { FServiceAddressLatitude = value; }
    void SetServiceAddressLongitude(double value) { FServiceAddressLongitude = value; }
    void SetWaypointOrder(int32_t value) { FWaypointOrder = value; }
    void SetWaypointEstimatedDuration(int32_t value) { FWaypointEstimatedDuration = value; }
    void SetServiceOrderNumber(const QString& value) { FServiceOrderNumber = value; }
    void SetServiceOrderNote(const QString& value) { FServiceOrderNote = value; }

private:
    // Empty when pBuscarViagem finds no trip for the date, route and plate, because it then clears
    // the code that is copied here.
    QString FTripCode;
    QString FTripName;
    QString FTripExpectedStartDate;
    QString FTripExpectedEndDate;
    // The numeric members need their initializers: without them a plain local object, such as the
    // scratch one used for the times, would hold indeterminate values. QString and QStringList
    // members start empty by themselves.
    int32_t FTripToleranceToAnticipateOpening = 0;
    int32_t FTripToleranceToDelayOpening = 0;
    int32_t FTripMaximumTime = 0;
    QString FTripAppIntegrationCode;
    QString FTripOrganizationalUnitIntegration;
    QString FTripVehicleIntegrationCode;
    int32_t FTripIdColor = 0;
    QString FTripInitialAreaIntegrationCode;
    QString FTripEndAreaIntegrationCode;
    QString FClientIntegrationCode;
    QString FClientCompanyName;
    int32_t FClientType = 0;
    QString FClientTradingName;
    QString FClientDocumentNumber;
    QString FClientRegisterNumber;
    QString FOrderNumber;
    QString FOrderDocument;
    double FOrderWeight = 0.0;
    double FOrderVolume = 0.0;
    double FOrderPrice = 0.0;
    QString FOrderSalesmanIntegrationCode;
    QString FOrderContactPersonIntegrationCode;
    QString FOrderContactName;
    int32_t FOrderContactDDICelPhone = 0;
    int32_t FOrderContactDDDCelPhone = 0;
    QString FServiceIntegrationCode;
    // The lower-case "t" follows the getter's name, which is also the JSON key. FRetornaObjHeader
    // sets an empty list.
    QStringList FtripEmployees;
    QString FClientAddresIntegrationCode;
    QString FClientAddresName;
    int32_t FServiceAddressCountry = 0;
    QString FServiceAddressState;
    QString FServiceAddressCity;
    QString FServiceAddressDistrict;
    QString FServiceAddress;
    QString FServiceAddressComplement;
    QString FServiceAddressNumber;
    QString FServiceAddressZipCode;
    // Zero is also a real coordinate, so a latitude or longitude that was not set cannot be told
    // from one stored as 0.
    double FServiceAddressLatitude = 0.0;
    double FServiceAddressLongitude = 0.0;
    int32_t FWaypointOrder = 0;
    int32_t FWaypointEstimatedDuration = 0;
    QString FServiceOrderNumber;
    QString FServiceOrderNote;
};
