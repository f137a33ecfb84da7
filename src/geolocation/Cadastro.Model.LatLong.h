#pragma once

#include "database/ClientDataSet.h"
#include "database/Connection.h"

#include <QObject>
#include <QString>

// The geolocation data module: the customers without coordinates, bound to the one connection
// of DmConexao. Created once at start-up and kept for the whole run.
//
// cdsCadastro reads qryCadastro, every registration of type 'CL' whose LATITUDE is null, with
// the seven columns CODCAD (integer, required), LATITUDE and LONGITUDE (decimal, 12 digits
// after the point), ENDERECO, BAIRRO, NUMERO (CHAR(6), read with its padding) and UF (CHAR(2)).
// A change applied from it goes to CADASTRO and finds its row by the seven values as read (a
// null as null), so a customer changed by someone else since the read is not found and left
// alone.
class TdmLatLong : public QObject {
    Q_OBJECT

public:
    // The query's text, two lines as the suite has always had it.
    static const QString qryCadastro;

    // On DmConexao->FBConnection, which must exist already (it is created first at start-up).
    explicit TdmLatLong(QObject* parent = nullptr);
    explicit TdmLatLong(Database::Connection& connection, QObject* parent = nullptr);
    ~TdmLatLong() override;

    // Closes cdsCadastro and opens it again, so the query runs anew and every row is fetched;
    // checks that the seven fields came as declared (a database whose columns differ fails
    // here, with the field's name, before anything is written) and goes to the first row.
    void pReabrirCadastro();

    // A child of this module, so that fDesativaCDS finds it.
    Database::ClientDataSet* cdsCadastro;

private:
    Database::Connection* FConexao;
};

// The instance that the program uses; the application object creates and owns it.
extern TdmLatLong* dmLatLong;
