/*
 * Sizes and indexes a batch's stops: a negative count or an index outside the sequence throws
 * before the vector is touched.
 */
#include "trips/ViagemTitulo.Controller.h"

#include "platform/Failure.h"

void TViagemTitulo::pCriaArrayTrips(int32_t vTam) {
    if (vTam < 0)
        throw Platform::Failure(
            QStringLiteral("Quantidade de paradas inválida para a viagem: %1.").arg(vTam));
    FTrips.resize(static_cast<size_t>(vTam));
}

TViagemHeader& TViagemTitulo::Trip(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= FTrips.size())
        throw Platform::Failure(QStringLiteral("Parada %1 inexistente na viagem (%2 paradas).")
                                    .arg(index)
                                    .arg(FTrips.size()));
    // The reference points into the vector, so a later resize or SetTrips can invalidate it.
    return FTrips[static_cast<size_t>(index)];
}
