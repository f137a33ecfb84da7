/*
 * Names the module and passes it to fDesativaCDS before TStartup sets dmPesquisa.
 */
#include "shell/suite/uDmPesquisa.h"

#include "database/uDmConexao.h"

TdmPesquisa* dmPesquisa = nullptr;

TdmPesquisa::TdmPesquisa(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmPesquisa"));
    fDesativaCDS(this);
}
