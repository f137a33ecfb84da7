#include "trips/Viagem.Model.Principal.h"

TdmViagem* dmViagem = nullptr;

TdmViagem::TdmViagem(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmViagem"));
}
