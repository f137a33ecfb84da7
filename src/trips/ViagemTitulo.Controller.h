#pragma once

#include "trips/ViagemHeader.Controller.h"

#include <cstdint>
#include <vector>

// A trip batch: the planning flags of one send and its stops, one per order. The batch owns its
// stops. Getters are named after the JSON keys; setters neither validate nor convert. The trip
// assembly derives from this class.
class TViagemTitulo {
public:
    TViagemTitulo() = default;
    virtual ~TViagemTitulo() = default;
    TViagemTitulo(const TViagemTitulo&) = default;
    TViagemTitulo& operator=(const TViagemTitulo&) = default;
    TViagemTitulo(TViagemTitulo&&) noexcept = default;
    TViagemTitulo& operator=(TViagemTitulo&&) noexcept = default;

    bool OptimizeRoute() const { return FOptimizeRoute; }
    bool GenerateLatLng() const { return FGenerateLatLng; }
    bool FinalizePlanning() const { return FFinalizePlanning; }
    int32_t GMTOffset() const { return FGMTOffset; }
    const std::vector<TViagemHeader>& Trips() const { return FTrips; }

    void SetOptimizeRoute(bool value) { FOptimizeRoute = value; }
    void SetGenerateLatlng(bool value) { FGenerateLatLng = value; }
    void SetFinalizePlanning(bool value) { FFinalizePlanning = value; }
    void SetGMTOffset(int32_t value) { FGMTOffset = value; }
    // Replaces the whole sequence of stops.
    void SetTrips(std::vector<TViagemHeader> value) { FTrips = std::move(value); }

    // Sets the number of stops: new ones are empty stops, extra ones are released.
    void pCriaArrayTrips(int32_t vTam);
    // The stop at index, to be filled or replaced; fails outside the sequence.
    TViagemHeader& Trip(int32_t index);

private:
    bool FOptimizeRoute = false;
    bool FGenerateLatLng = false;
    bool FFinalizePlanning = false;
    int32_t FGMTOffset = 0;
    std::vector<TViagemHeader> FTrips;
};
