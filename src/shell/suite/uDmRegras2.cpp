/*
 * Only names the module; TStartup nulls dmRegras2 right after destroying it.
 */
#include "shell/suite/uDmRegras2.h"

TdmRegras2* dmRegras2 = nullptr;

TdmRegras2::TdmRegras2(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmRegras2"));
}
