/*
 * Builders for sim::Fault values: each starts from the struct's defaults, sets the few fields its
 * name calls for and returns the result by value, so a caller may change further fields before
 * handing it to the simulator, as with a Delay that is also given a status.
 */
#pragma once

#include "platform/simulated/SimulatedBluetooth.h"

#include <cstdint>

// Faults for the simulator, built field by field: the struct has more members than a test sets.
namespace simfaults {

// Writes times even when the caller leaves it out, so -1 replaces the struct's own default.
inline sim::Fault Raise(std::int32_t code = platform::hresult::Fail,
                        QString message = QStringLiteral("boom"), int times = -1) {
    sim::Fault fault;
    fault.raise = code;
    fault.message = std::move(message);
    fault.times = times;
    return fault;
}
inline sim::Fault WithStatus(platform::GattCommunicationStatus status) {
    sim::Fault fault;
    fault.status = status;
    return fault;
}
inline sim::Fault WithAccess(platform::DeviceAccessStatus access) {
    sim::Fault fault;
    fault.access = access;
    return fault;
}
inline sim::Fault PairingAnswer(platform::DevicePairingResultStatus status, int delayMs = 0,
                                int times = -1) {
    sim::Fault fault;
    fault.pairing = status;
    fault.delayMs = delayMs;
    fault.times = times;
    return fault;
}
inline sim::Fault Nothing() {
    sim::Fault fault;
    fault.returnNothing = true;
    return fault;
}
inline sim::Fault Delay(int ms, int times = -1) {
    sim::Fault fault;
    fault.delayMs = ms;
    fault.times = times;
    return fault;
}

}  // namespace simfaults
