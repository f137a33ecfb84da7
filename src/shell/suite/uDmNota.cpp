/*
 * Only names the module; dmNota stays null until TStartup has constructed it.
 */
#include "shell/suite/uDmNota.h"

TdmNota* dmNota = nullptr;

TdmNota::TdmNota(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmNota"));
}
