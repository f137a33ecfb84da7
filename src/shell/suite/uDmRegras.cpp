/*
 * Passes message texts on unchanged to whatever service Platform::messages() returns at the moment
 * of the call, so TMensagem keeps no state.
 */
#include "shell/suite/uDmRegras.h"

#include "platform/MessageService.h"

TdmRegras* dmRegras = nullptr;

TMensagem::TMensagem(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("msg"));
}

void TMensagem::Warning(const QString& vTexto) const {
    Platform::messages().warning(vTexto);
}
void TMensagem::Error(const QString& vTexto) const {
    Platform::messages().error(vTexto);
}
void TMensagem::Information(const QString& vTexto) const {
    Platform::messages().information(vTexto);
}
bool TMensagem::Confirmation(const QString& vTexto) const {
    return Platform::messages().confirm(vTexto);
}
void TMensagem::Plain(const QString& vTexto) const {
    Platform::messages().plain(vTexto);
}

// The module is the parent of msg and deletes it, so the pointer must not be kept beyond the
// module.
TdmRegras::TdmRegras(QObject* parent) : QObject(parent), msg(new TMensagem(this)) {
    setObjectName(QStringLiteral("dmRegras"));
}
