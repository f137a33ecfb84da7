/*
 * Defines a module that hands itself to fDesativaCDS, dmCadastro being still null.
 */
#include "shell/suite/uDmCadastro.h"

#include "database/uDmConexao.h"

TdmCadastro* dmCadastro = nullptr;

TdmCadastro::TdmCadastro(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmCadastro"));
    fDesativaCDS(this);
}
