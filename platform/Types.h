#pragma once

#include <QMetaEnum>
#include <QObject>
#include <QString>

#include <cstdint>

// Values and status codes of the Bluetooth LE services the logic relies on. The numeric values
// follow the operating-system interfaces these names come from, so messages and tests can speak
// of them by number as well as by name.
namespace platform {
Q_NAMESPACE

enum class GattCommunicationStatus : int {
    Success = 0,
    Unreachable = 1,
    ProtocolError = 2,
    AccessDenied = 3
};
Q_ENUM_NS(GattCommunicationStatus)

enum class DeviceAccessStatus : int {
    Unspecified = 0,
    Allowed = 1,
    DeniedByUser = 2,
    DeniedBySystem = 3
};
Q_ENUM_NS(DeviceAccessStatus)

enum class DevicePairingResultStatus : int {
    Paired = 0,
    NotReadyToPair = 1,
    NotPaired = 2,
    AlreadyPaired = 3,
    ConnectionRejected = 4,
    TooManyConnections = 5,
    HardwareFailure = 6,
    AuthenticationTimeout = 7,
    AuthenticationNotAllowed = 8,
    AuthenticationFailure = 9,
    NoSupportedProfiles = 10,
    ProtectionLevelCouldNotBeMet = 11,
    AccessDenied = 12,
    InvalidCeremonyData = 13,
    PairingCanceled = 14,
    OperationAlreadyInProgress = 15,
    RequiredHandlerNotRegistered = 16,
    RejectedByHandler = 17,
    RemoteDeviceHasAssociation = 18,
    Failed = 19,
};
Q_ENUM_NS(DevicePairingResultStatus)

enum class DeviceWatcherStatus : int {
    Created = 0,
    Started = 1,
    EnumerationCompleted = 2,
    Stopping = 3,
    Stopped = 4,
    Aborted = 5,
};
Q_ENUM_NS(DeviceWatcherStatus)

enum class DeviceInformationKind : int {
    Unknown = 0,
    DeviceInterface = 1,
    DeviceContainer = 2,
    Device = 3,
    DeviceInterfaceClass = 4,
    AssociationEndpoint = 5,
    AssociationEndpointContainer = 6,
    AssociationEndpointService = 7,
};
Q_ENUM_NS(DeviceInformationKind)

enum class BluetoothCacheMode : int { Cached = 0, Uncached = 1 };
Q_ENUM_NS(BluetoothCacheMode)

enum class GattSessionStatus : int { Closed = 0, Active = 1 };
Q_ENUM_NS(GattSessionStatus)

enum class BluetoothConnectionStatus : int { Disconnected = 0, Connected = 1 };
Q_ENUM_NS(BluetoothConnectionStatus)

enum class GattClientCharacteristicConfigurationDescriptorValue : int {
    None = 0,
    Notify = 1,
    Indicate = 2,
};
Q_ENUM_NS(GattClientCharacteristicConfigurationDescriptorValue)

// Bit flags as the characteristic declares them.
enum class GattCharacteristicProperties : quint32 {
    None = 0x00,
    Broadcast = 0x01,
    Read = 0x02,
    WriteWithoutResponse = 0x04,
    Write = 0x08,
    Notify = 0x10,
    Indicate = 0x20,
    AuthenticatedSignedWrites = 0x40,
    ExtendedProperties = 0x80,
};

constexpr GattCharacteristicProperties operator|(GattCharacteristicProperties a,
                                                 GattCharacteristicProperties b) {
    return GattCharacteristicProperties(quint32(a) | quint32(b));
}
constexpr bool HasFlag(GattCharacteristicProperties value, GattCharacteristicProperties flag) {
    return (quint32(value) & quint32(flag)) == quint32(flag) && quint32(flag) != 0;
}

enum class CoreDispatcherPriority : int { Idle = -2, Low = -1, Normal = 0, High = 1 };
Q_ENUM_NS(CoreDispatcherPriority)

// The member's name, or its decimal number when the value has no name.
template <typename E>
QString EnumName(E value) {
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    if (const char* key = meta.valueToKey(int(value))) {
        return QString::fromLatin1(key);
    }
    return QString::number(int(value));
}

// 32-bit error codes carried by raised platform failures.
namespace hresult {
inline constexpr std::int32_t DeviceNotAvailable = std::int32_t(0x800710DF);  // radio off
inline constexpr std::int32_t AttWriteNotPermitted = std::int32_t(0x80650003);
inline constexpr std::int32_t AttInvalidPdu = std::int32_t(0x80650004);
inline constexpr std::int32_t AccessDenied = std::int32_t(0x80070005);
inline constexpr std::int32_t Fail = std::int32_t(0x80004005);
inline constexpr std::int32_t Timeout = std::int32_t(0x800705B4);
inline constexpr std::int32_t IllegalStateChange = std::int32_t(0x8000000D);
}  // namespace hresult

}  // namespace platform
