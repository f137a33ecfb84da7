/*
 * Names the module; TStartup sets dmCadastroSerie after construction and clears it.
 */
#include "shell/suite/uDmCadastroSerie.h"

TdmCadastroSerie* dmCadastroSerie = nullptr;

TdmCadastroSerie::TdmCadastroSerie(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmCadastroSerie"));
}
