#include "geolocation/Cadastro.Model.LatLong.h"

TdmLatLong* dmLatLong = nullptr;

TdmLatLong::TdmLatLong(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmLatLong"));
}
