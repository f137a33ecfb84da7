#pragma once

#include <QObject>

// The geolocation data module: the datasets of customers' coordinates, bound to the one
// connection of DmConexao. Created once at start-up and kept for the whole run.
class TdmLatLong : public QObject {
    Q_OBJECT

public:
    explicit TdmLatLong(QObject* parent = nullptr);
};

// The instance that the program uses; the application object creates and owns it.
extern TdmLatLong* dmLatLong;
