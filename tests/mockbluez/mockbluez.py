#!/usr/bin/python3
"""A stand-in for bluetoothd on a private D-Bus bus, for the Qt Bluetooth backend's tests.

It serves the parts of the org.bluez API that Qt Bluetooth 6.4 uses for a Bluetooth LE central:
the object manager, properties with PropertiesChanged, Adapter1, Device1 and the GATT client
interfaces, with launch monitors that behave like the real ones (scan states, access-point list,
configuration write followed by status notifications). Tests steer it through the control
interface org.qxprov.MockBluez1 at /org/qxprov/mock: inject errors, power the adapter off, emit
notifications, read back what was written.

Run with Debian's python3 (it needs python3-dbus and python3-gi):
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=... /usr/bin/python3 mockbluez.py
It prints READY on stdout once it owns org.bluez.
"""

import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BUS_NAME = "org.bluez"
OM_IFACE = "org.freedesktop.DBus.ObjectManager"
PROPS_IFACE = "org.freedesktop.DBus.Properties"
ADAPTER_IFACE = "org.bluez.Adapter1"
DEVICE_IFACE = "org.bluez.Device1"
SERVICE_IFACE = "org.bluez.GattService1"
CHAR_IFACE = "org.bluez.GattCharacteristic1"
DESC_IFACE = "org.bluez.GattDescriptor1"
CONTROL_IFACE = "org.qxprov.MockBluez1"
ADAPTER_PATH = "/org/bluez/hci0"

LM_SERVICE = "9c03dec0-2c97-4662-986d-05477db42162"
WIFI_STATUS = "c8b2aecd-3266-4048-bdba-62688965d9ad"
AP_LIST = "e95324ab-f236-4d9c-92ff-3395a955a953"
SCANNER_STATE = "25c0219e-ff57-4f5b-a707-b9a99a53933e"
WIFI_CONFIG = "6451f76c-f65e-4859-b71b-02e876671065"
BATTERY_SERVICE = "0000180f-0000-1000-8000-00805f9b34fb"
BATTERY_LEVEL = "00002a19-0000-1000-8000-00805f9b34fb"
CCCD = "00002902-0000-1000-8000-00805f9b34fb"

# Wi-Fi networks the launch monitors see: (ssid bytes, quality, security, password).
DEFAULT_NETWORKS = [
    (b"HomeNet", 200, 3, "correct horse"),
    (b"Cafe Libre", 90, 0, ""),
    (b"B\xfcro", 140, 4, "gr\xfcn"),  # one character per byte on the wire
    (b"HomeNet", 40, 3, "correct horse"),  # a second access point of the same network
    (b"Garage", 15, 2, "garage123"),
]
NETWORKS = list(DEFAULT_NETWORKS)


def ap_list_value():
    out = bytearray()
    for ssid, quality, security, _ in NETWORKS:
        out += ssid + bytes([0, quality, security])
    out.append(0)
    return bytes(out)


def join_result(config):
    """Status code the launch monitor ends in after the configuration write `config`."""
    parts = bytes(config[1:]).split(b"\x00")
    if len(config) < 3 or config[0] != 1 or len(parts) < 2:
        return 4
    ssid, password = parts[0], parts[1].decode("utf-8", "replace")
    for net_ssid, _, _, net_password in NETWORKS:
        # The tool writes names in UTF-8; the device lists them one character per byte.
        if ssid in (net_ssid, net_ssid.decode("latin-1").encode("utf-8")):
            return 2 if password == net_password else 3
    return 4


class Failure(dbus.DBusException):
    def __init__(self, name, message):
        super().__init__(message, name=name)


def variant_props(props):
    return dbus.Dictionary(props, signature="sv")


class Mock:
    """The state shared by all objects: injected errors, a call log, timers."""

    def __init__(self, bus):
        self.bus = bus
        self.objects = {}  # path -> BluezObject, in export order
        self.errors = []  # dicts: op, target, name, message, times
        self.after_write = {}  # (address, uuid) -> "drop" or "poweroff"
        self.calls = []
        self.delay_ms = 10  # spacing of simulated radio events
        self.reply_delay_ms = 0  # extra delay for GATT replies
        self.holding = False  # GATT replies wait in `held` until released
        self.held = []
        self.root = ObjectManager(self)
        self.adapter = None
        self.devices = {}

    def log(self, text):
        self.calls.append(text)

    def fault(self, op, *targets):
        for error in self.errors:
            if error["op"] != op or (error["target"] and error["target"] not in targets):
                continue
            if error["times"] == 0:
                continue
            if error["skip"] > 0:
                error["skip"] -= 1
                continue
            if error["times"] > 0:
                error["times"] -= 1
            return Failure(error["name"], error["message"])
        return None

    def later(self, ms, fn, *args):
        def run():
            fn(*args)
            return False

        GLib.timeout_add(ms, run)

    def exported(self, obj):
        return self.objects.get(obj.path) is obj

    def export(self, obj):
        obj.add_to_connection(self.bus, obj.path)
        self.objects[obj.path] = obj
        self.root.InterfacesAdded(obj.path, obj.managed())

    def unexport(self, obj):
        if self.exported(obj):
            del self.objects[obj.path]
            self.root.InterfacesRemoved(obj.path, dbus.Array(obj.props.keys(), signature="s"))
            obj.remove_from_connection()


class ObjectManager(dbus.service.Object):
    def __init__(self, mock):
        super().__init__(mock.bus, "/")
        self.mock = mock

    @dbus.service.method(OM_IFACE, out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        self.mock.log("GetManagedObjects")
        resolved = any(device.gatt for device in self.mock.devices.values())
        error = self.mock.fault("GetManagedObjects", "resolved" if resolved else "")
        if error:
            raise error
        return dbus.Dictionary(
            {path: obj.managed() for path, obj in self.mock.objects.items()},
            signature="oa{sa{sv}}",
        )

    @dbus.service.signal(OM_IFACE, signature="oa{sa{sv}}")
    def InterfacesAdded(self, path, interfaces):
        pass

    @dbus.service.signal(OM_IFACE, signature="oas")
    def InterfacesRemoved(self, path, interfaces):
        pass


class BluezObject(dbus.service.Object):
    """One org.bluez object with its properties per interface."""

    def __init__(self, mock, path, props):
        super().__init__()  # served only while exported
        self.mock = mock
        self.path = path
        self.props = props  # interface -> {name: value}

    def managed(self):
        return dbus.Dictionary(
            {iface: variant_props(values) for iface, values in self.props.items()},
            signature="sa{sv}",
        )

    def set(self, iface, **changes):
        self.props[iface].update(changes)
        if self.mock.exported(self):
            self.PropertiesChanged(iface, variant_props(changes), dbus.Array([], signature="s"))

    @dbus.service.method(PROPS_IFACE, in_signature="ss", out_signature="v")
    def Get(self, iface, name):
        try:
            return self.props[iface][name]
        except KeyError:
            raise Failure("org.freedesktop.DBus.Error.InvalidArgs", "No such property " + name)

    @dbus.service.method(PROPS_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        return variant_props(self.props.get(iface, {}))

    @dbus.service.method(PROPS_IFACE, in_signature="ssv")
    def Set(self, iface, name, value):
        self.mock.log("Set %s %s %s" % (self.path, name, value))
        if iface not in self.props or name not in self.props[iface]:
            raise Failure("org.freedesktop.DBus.Error.InvalidArgs", "No such property " + name)
        if iface == ADAPTER_IFACE and name == "Powered":
            self.mock.adapter.power(bool(value))
            return
        self.set(iface, **{name: value})

    @dbus.service.signal(PROPS_IFACE, signature="sa{sv}as")
    def PropertiesChanged(self, iface, changed, invalidated):
        pass


class Adapter(BluezObject):
    def __init__(self, mock):
        super().__init__(mock, ADAPTER_PATH, {ADAPTER_IFACE: self.defaults()})

    @staticmethod
    def defaults():
        return {
            "Address": dbus.String("00:1A:7D:DA:71:13"),
            "AddressType": dbus.String("public"),
            "Name": dbus.String("qxprov-test"),
            "Alias": dbus.String("qxprov-test"),
            "Class": dbus.UInt32(0x6c010c),
            "Powered": dbus.Boolean(True),
            "Discoverable": dbus.Boolean(False),
            "DiscoverableTimeout": dbus.UInt32(180),
            "Pairable": dbus.Boolean(True),
            "PairableTimeout": dbus.UInt32(0),
            "Discovering": dbus.Boolean(False),
            "UUIDs": dbus.Array([], signature="s"),
            "Modalias": dbus.String("usb:v1D6Bp0246d0542"),
            "Roles": dbus.Array(["central", "peripheral"], signature="s"),
        }

    def restore(self):
        """Back to the defaults in place. The object itself stays: Qt takes the removal of the
        adapter object for the adapter going away, and as its signals reach Qt's discovery code
        late, a re-export between two tests would abort the next test's discovery."""
        changes = {name: value for name, value in self.defaults().items()
                   if self.props[ADAPTER_IFACE].get(name) != value}
        if changes:
            self.set(ADAPTER_IFACE, **changes)

    def power(self, on):
        if not on:
            for device in self.mock.devices.values():
                if device.connected():
                    device.drop_connection()
            if self.props[ADAPTER_IFACE]["Discovering"]:
                self.set(ADAPTER_IFACE, Discovering=dbus.Boolean(False))
        self.set(ADAPTER_IFACE, Powered=dbus.Boolean(on))

    def powered(self):
        return bool(self.props[ADAPTER_IFACE]["Powered"])

    @dbus.service.method(ADAPTER_IFACE, in_signature="a{sv}")
    def SetDiscoveryFilter(self, properties):
        self.mock.log("SetDiscoveryFilter %s" % dict(properties))
        error = self.mock.fault("SetDiscoveryFilter")
        if error:
            raise error

    @dbus.service.method(ADAPTER_IFACE)
    def StartDiscovery(self):
        self.mock.log("StartDiscovery")
        if not self.powered():
            raise Failure("org.bluez.Error.NotReady", "Resource Not Ready")
        error = self.mock.fault("StartDiscovery")
        if error:
            raise error
        self.set(ADAPTER_IFACE, Discovering=dbus.Boolean(True))
        for i, device in enumerate(self.mock.devices.values()):
            self.mock.later(self.mock.delay_ms * (i + 1), device.advertise)

    @dbus.service.method(ADAPTER_IFACE)
    def StopDiscovery(self):
        self.mock.log("StopDiscovery")
        if not self.props[ADAPTER_IFACE]["Discovering"]:
            raise Failure("org.bluez.Error.Failed", "No discovery started")
        self.set(ADAPTER_IFACE, Discovering=dbus.Boolean(False))

    @dbus.service.method(ADAPTER_IFACE, in_signature="o")
    def RemoveDevice(self, path):
        self.mock.log("RemoveDevice %s" % path)
        for device in self.mock.devices.values():
            if device.path == path:
                device.drop_connection()
                device.set(DEVICE_IFACE, Paired=dbus.Boolean(False))
                self.mock.unexport(device)
                return
        raise Failure("org.bluez.Error.DoesNotExist", "Does Not Exist")

    @dbus.service.method(ADAPTER_IFACE, out_signature="as")
    def GetDiscoveryFilters(self):
        return dbus.Array(["UUIDs", "RSSI", "Transport", "DuplicateData"], signature="s")


class Device(BluezObject):
    """A device in radio range; a launch monitor serves the GATT profile."""

    def __init__(self, mock, address, name, paired=False, launch_monitor=True, battery=87,
                 status=0):
        path = ADAPTER_PATH + "/dev_" + address.replace(":", "_")
        props = {
            "Address": dbus.String(address),
            "AddressType": dbus.String("random"),
            "Alias": dbus.String(name or address.replace(":", "-")),
            "Paired": dbus.Boolean(paired),
            "Bonded": dbus.Boolean(paired),
            "Trusted": dbus.Boolean(paired),
            "Blocked": dbus.Boolean(False),
            "LegacyPairing": dbus.Boolean(False),
            "Connected": dbus.Boolean(False),
            "ServicesResolved": dbus.Boolean(False),
            "UUIDs": dbus.Array([LM_SERVICE, BATTERY_SERVICE] if launch_monitor else [],
                                signature="s"),
            "Adapter": dbus.ObjectPath(ADAPTER_PATH),
        }
        if name:
            props["Name"] = dbus.String(name)
        super().__init__(mock, path, {DEVICE_IFACE: props})
        self.address = address
        self.launch_monitor = launch_monitor
        self.battery = battery
        self.status = status
        self.gatt = []  # exported GATT objects while connected
        self.chars = {}  # uuid -> Characteristic
        self.written = {}  # uuid -> [bytes]
        self.pending_pair = None

    def connected(self):
        return bool(self.props[DEVICE_IFACE]["Connected"])

    def advertise(self):
        if self.mock.devices.get(self.address) is not self:
            return  # replaced by a reset
        rssi = dbus.Int16(-50 - len(self.mock.devices))
        if self.mock.exported(self):
            self.set(DEVICE_IFACE, RSSI=rssi)
        else:
            self.props[DEVICE_IFACE]["RSSI"] = rssi
            self.mock.export(self)

    def rename(self, name):
        self.set(DEVICE_IFACE, Name=dbus.String(name), Alias=dbus.String(name))

    def build_gatt(self):
        if not self.launch_monitor:
            return
        battery = GattService(self, 0x000A, BATTERY_SERVICE)
        self.add_char(battery, 0x000B, BATTERY_LEVEL, ["read", "notify"], bytes([self.battery]))
        lm = GattService(self, 0x0010, LM_SERVICE)
        self.add_char(lm, 0x0011, WIFI_STATUS, ["read", "notify"], bytes([self.status, 0, 0]))
        self.add_char(lm, 0x0014, AP_LIST, ["read"], ap_list_value())
        self.add_char(lm, 0x0016, SCANNER_STATE, ["write", "notify"], bytes([0]))
        self.add_char(lm, 0x0019, WIFI_CONFIG, ["read", "write"], bytes([0, 0, 0]))
        for service in (battery, lm):
            self.gatt.append(service)
            self.mock.export(service)
            for char in service.chars:
                self.gatt.append(char)
                self.mock.export(char)
                for desc in char.descs:
                    self.gatt.append(desc)
                    self.mock.export(desc)

    def add_char(self, service, handle, uuid, flags, value):
        char = Characteristic(service, handle, uuid, flags, value)
        if "notify" in flags or "indicate" in flags:
            char.descs.append(Descriptor(char, handle + 2, CCCD))
        service.chars.append(char)
        self.chars[uuid] = char

    def drop_connection(self):
        if not self.connected():
            return
        self.set(DEVICE_IFACE, ServicesResolved=dbus.Boolean(False))
        for obj in reversed(self.gatt):
            self.mock.unexport(obj)
        self.gatt = []
        self.chars = {}
        self.set(DEVICE_IFACE, Connected=dbus.Boolean(False))

    def resolve_services(self):
        if self.mock.exported(self) and self.connected() and not self.gatt:
            self.build_gatt()
            self.set(DEVICE_IFACE, ServicesResolved=dbus.Boolean(True))

    @dbus.service.method(DEVICE_IFACE, async_callbacks=("ok", "fail"))
    def Connect(self, ok, fail):
        self.mock.log("Connect %s" % self.address)
        if not self.mock.adapter.powered():
            fail(Failure("org.bluez.Error.NotReady", "Resource Not Ready"))
            return
        error = self.mock.fault("Connect", self.address)
        if error:
            self.mock.later(self.mock.delay_ms, fail, error)
            return
        if self.connected():
            ok()
            return
        if self.mock.holding:
            self.mock.held.append((self.connect, ok))
            return
        self.connect(ok)

    def connect(self, ok):
        self.set(DEVICE_IFACE, Connected=dbus.Boolean(True))
        ok()
        self.mock.later(self.mock.delay_ms, self.resolve_services)

    @dbus.service.method(DEVICE_IFACE)
    def Disconnect(self):
        self.mock.log("Disconnect %s" % self.address)
        self.drop_connection()

    @dbus.service.method(DEVICE_IFACE, async_callbacks=("ok", "fail"))
    def Pair(self, ok, fail):
        self.mock.log("Pair %s" % self.address)
        if self.props[DEVICE_IFACE]["Paired"]:
            fail(Failure("org.bluez.Error.AlreadyExists", "Already Exists"))
            return
        error = self.mock.fault("Pair", self.address)
        self.pending_pair = (ok, fail)

        def finish():
            if self.pending_pair is None:
                return
            self.pending_pair = None
            if error:
                fail(error)
                return
            self.set(DEVICE_IFACE, Paired=dbus.Boolean(True), Bonded=dbus.Boolean(True))
            ok()

        if self.mock.holding:
            self.mock.held.append((finish,))
        else:
            self.mock.later(self.mock.delay_ms * 3, finish)

    @dbus.service.method(DEVICE_IFACE)
    def CancelPairing(self):
        self.mock.log("CancelPairing %s" % self.address)
        if self.pending_pair:
            _, fail = self.pending_pair
            self.pending_pair = None
            fail(Failure("org.bluez.Error.AuthenticationCanceled", "Authentication Canceled"))

    # The launch monitor's behaviour on writes.
    def on_write(self, char, value):
        if char.uuid == SCANNER_STATE and value[:1] == b"\x01":
            self.mock.later(self.mock.delay_ms, char.notify, b"\x02")
            self.mock.later(self.mock.delay_ms * 5, char.notify, b"\x03")
        elif char.uuid == WIFI_CONFIG:
            status = self.chars[WIFI_STATUS]
            result = join_result(value)
            self.mock.later(self.mock.delay_ms, self.set_status, status, 1)
            self.mock.later(self.mock.delay_ms * 5, self.set_status, status, result)

    def set_status(self, char, code):
        self.status = code
        char.notify(bytes([code, 0, 0]))


class GattService(BluezObject):
    def __init__(self, device, handle, uuid):
        path = "%s/service%04x" % (device.path, handle)
        super().__init__(device.mock, path, {
            SERVICE_IFACE: {
                "UUID": dbus.String(uuid),
                "Device": dbus.ObjectPath(device.path),
                "Primary": dbus.Boolean(True),
                "Includes": dbus.Array([], signature="o"),
                "Handle": dbus.UInt16(handle),
            }
        })
        self.device = device
        self.chars = []


class Characteristic(BluezObject):
    def __init__(self, service, handle, uuid, flags, value):
        path = "%s/char%04x" % (service.path, handle)
        super().__init__(service.mock, path, {
            CHAR_IFACE: {
                "UUID": dbus.String(uuid),
                "Service": dbus.ObjectPath(service.path),
                "Value": dbus.Array(value, signature="y"),
                "Notifying": dbus.Boolean(False),
                "Flags": dbus.Array(flags, signature="s"),
                "Handle": dbus.UInt16(handle + 1),
            }
        })
        self.device = service.device
        self.uuid = uuid
        self.descs = []

    def targets(self):
        return (self.device.address, self.uuid, self.device.address + "/" + self.uuid)

    def reply(self, ok, fail, op, result=None):
        """Answers a GATT request after the configured delay, or with an injected error."""
        error = self.mock.fault(op, *self.targets())
        if error:
            answer = (fail, error)
        elif result is None:
            answer = (ok,)
        else:
            answer = (ok, result)
        if self.mock.holding:
            self.mock.held.append(answer)
        else:
            self.mock.later(self.mock.reply_delay_ms, *answer)
        return error is None

    @dbus.service.method(CHAR_IFACE, in_signature="a{sv}", out_signature="ay",
                         async_callbacks=("ok", "fail"))
    def ReadValue(self, options, ok, fail):
        self.mock.log("ReadValue %s %s" % (self.device.address, self.uuid))
        if self.uuid == BATTERY_LEVEL:
            value = bytes([self.device.battery])
        elif self.uuid == WIFI_STATUS:
            value = bytes([self.device.status, 0, 0])
        else:
            value = bytes(self.props[CHAR_IFACE]["Value"])
        self.reply(ok, fail, "ReadValue", dbus.Array(value, signature="y"))

    @dbus.service.method(CHAR_IFACE, in_signature="aya{sv}", async_callbacks=("ok", "fail"))
    def WriteValue(self, value, options, ok, fail):
        value = bytes(value)
        kind = str(options.get("type", ""))
        self.mock.log("WriteValue %s %s %s %s" % (self.device.address, self.uuid, value.hex(), kind))
        if self.reply(ok, fail, "WriteValue"):
            self.device.written.setdefault(self.uuid, []).append(value)
            after = self.mock.after_write.get((self.device.address, self.uuid))
            if after == "drop":
                # Taken, then gone before anything it started could be told.
                self.mock.later(self.mock.delay_ms * 2, self.device.drop_connection)
            elif after == "poweroff":
                self.mock.later(self.mock.delay_ms * 2, self.mock.adapter.power, False)
            else:
                self.device.on_write(self, value)

    @dbus.service.method(CHAR_IFACE, async_callbacks=("ok", "fail"))
    def StartNotify(self, ok, fail):
        self.mock.log("StartNotify %s %s" % (self.device.address, self.uuid))
        if self.reply(ok, fail, "StartNotify"):
            self.set(CHAR_IFACE, Notifying=dbus.Boolean(True))

    @dbus.service.method(CHAR_IFACE, async_callbacks=("ok", "fail"))
    def StopNotify(self, ok, fail):
        self.mock.log("StopNotify %s %s" % (self.device.address, self.uuid))
        if self.reply(ok, fail, "StopNotify"):
            self.set(CHAR_IFACE, Notifying=dbus.Boolean(False))

    def notify(self, value):
        """A notification: BlueZ reports it as a change of Value, only while notifying."""
        if not self.mock.exported(self):
            return
        if self.props[CHAR_IFACE]["Notifying"]:
            self.set(CHAR_IFACE, Value=dbus.Array(value, signature="y"))
        else:
            self.props[CHAR_IFACE]["Value"] = dbus.Array(value, signature="y")


class Descriptor(BluezObject):
    def __init__(self, char, handle, uuid):
        path = "%s/desc%04x" % (char.path, handle)
        super().__init__(char.mock, path, {
            DESC_IFACE: {
                "UUID": dbus.String(uuid),
                "Characteristic": dbus.ObjectPath(char.path),
                "Value": dbus.Array([], signature="y"),
                "Handle": dbus.UInt16(handle),
            }
        })
        self.char = char

    @dbus.service.method(DESC_IFACE, in_signature="a{sv}", out_signature="ay")
    def ReadValue(self, options):
        self.mock.log("ReadDescriptor %s" % self.char.uuid)
        notifying = bool(self.char.props[CHAR_IFACE]["Notifying"])
        return dbus.Array([1 if notifying else 0, 0], signature="y")

    @dbus.service.method(DESC_IFACE, in_signature="aya{sv}")
    def WriteValue(self, value, options):
        # BlueZ refuses direct CCCD writes; clients use StartNotify/StopNotify.
        self.mock.log("WriteDescriptor %s %s" % (self.char.uuid, bytes(value).hex()))
        raise Failure("org.bluez.Error.NotPermitted", "Write not permitted")


class Control(dbus.service.Object):
    """What tests use to steer the mock."""

    def __init__(self, mock, loop):
        super().__init__(mock.bus, "/org/qxprov/mock")
        self.mock = mock
        self.loop = loop
        self.Reset()

    def device(self, address):
        try:
            return self.mock.devices[address]
        except KeyError:
            raise Failure("org.qxprov.Error.NoDevice", "No device " + address)

    @dbus.service.method(CONTROL_IFACE)
    def Reset(self):
        """Back to the initial neighbourhood: adapter on, nothing connected, no faults."""
        for obj in reversed(list(self.mock.objects.values())):
            if obj is not self.mock.adapter:
                self.mock.unexport(obj)
        global NETWORKS
        NETWORKS = list(DEFAULT_NETWORKS)
        self.mock.errors = []
        self.mock.after_write = {}
        self.mock.calls = []
        self.mock.reply_delay_ms = 0
        self.mock.holding = False
        self.mock.held = []
        if self.mock.adapter is None:
            self.mock.adapter = Adapter(self.mock)
            self.mock.export(self.mock.adapter)
        else:
            self.mock.adapter.restore()
        self.mock.devices = {}
        fleet = [
            Device(self.mock, "C0:FF:EE:00:10:47", "QX-1047"),
            Device(self.mock, "C0:FF:EE:00:22:10", "QX-2210", paired=True, battery=55, status=2),
            Device(self.mock, "5A:11:0C:0F:FE:E0", "Kitchen Speaker", launch_monitor=False),
        ]
        for device in fleet:
            self.mock.devices[device.address] = device
            if device.props[DEVICE_IFACE]["Paired"]:
                self.mock.export(device)  # BlueZ keeps paired devices between scans

    @dbus.service.method(CONTROL_IFACE, in_signature="sssi")
    def InjectError(self, op, target, name, times):
        """Makes `op` (Pair, Connect, ReadValue, WriteValue, StartNotify, StopNotify,
        StartDiscovery, SetDiscoveryFilter, GetManagedObjects) fail with the D-Bus error `name`. `target` narrows it
        to a device address or a UUID; `times` is how many calls (-1: all)."""
        self.InjectErrorAfter(op, target, name, 0, times)

    @dbus.service.method(CONTROL_IFACE, in_signature="sssii")
    def InjectErrorAfter(self, op, target, name, skip, times):
        """InjectError, with the first `skip` matching calls let through. GetManagedObjects takes
        the target "resolved": the calls made while a device has its services resolved."""
        self.mock.errors.append({"op": op, "target": target, "name": name,
                                 "message": name.rsplit(".", 1)[-1], "times": int(times),
                                 "skip": int(skip)})

    @dbus.service.method(CONTROL_IFACE)
    def ClearErrors(self):
        self.mock.errors = []

    @dbus.service.method(CONTROL_IFACE, in_signature="b")
    def SetPowered(self, on):
        self.mock.adapter.power(bool(on))

    @dbus.service.method(CONTROL_IFACE, in_signature="i")
    def SetReplyDelay(self, ms):
        self.mock.reply_delay_ms = int(ms)

    @dbus.service.method(CONTROL_IFACE, in_signature="b")
    def HoldReplies(self, on):
        """While on, GATT requests, connections and pairings get no answer until
        ReleaseReplies: a device that is slow to answer, for as long as a test needs."""
        self.mock.holding = bool(on)

    @dbus.service.method(CONTROL_IFACE)
    def ReleaseReplies(self):
        """Sends the held answers, in the order the requests came."""
        held, self.mock.held = self.mock.held, []
        for answer in held:
            answer[0](*answer[1:])

    @dbus.service.method(CONTROL_IFACE, in_signature="s")
    def DropLink(self, address):
        """The device goes out of range: its connection ends without anyone asking."""
        self.device(address).drop_connection()

    @dbus.service.method(CONTROL_IFACE, in_signature="iii")
    def Storm(self, count, rounds, interval_ms):
        """A crowded venue: `count` more devices come into range at once (every tenth paired),
        then every `interval_ms` all of them report a new signal strength, `rounds` times."""
        crowd = []
        for i in range(int(count)):
            address = "D0:00:00:00:%02X:%02X" % (i >> 8, i & 0xFF)
            device = Device(self.mock, address, "QX-S%04d" % i, paired=i % 10 == 0,
                            launch_monitor=False)
            device.props[DEVICE_IFACE]["RSSI"] = dbus.Int16(-60)
            self.mock.devices[address] = device
            self.mock.export(device)
            crowd.append(device)

        def round_(r):
            for device in crowd:
                if self.mock.exported(device):
                    device.set(DEVICE_IFACE, RSSI=dbus.Int16(-60 - (r % 20)))

        for r in range(1, int(rounds) + 1):
            self.mock.later(int(interval_ms) * r, round_, r)

    @dbus.service.method(CONTROL_IFACE, in_signature="ss")
    def AddLaunchMonitor(self, address, name):
        """One more unpaired launch monitor in range, found by the next discovery."""
        device = Device(self.mock, str(address), str(name))
        self.mock.devices[device.address] = device

    @dbus.service.method(CONTROL_IFACE, in_signature="sss")
    def AfterWrite(self, address, uuid, what):
        """Once the device has taken a write to `uuid`: "drop", it leaves radio range, or
        "poweroff", the adapter goes off; before the device tells anything of what the write
        started (no scan state, no connection status)."""
        self.mock.after_write[(str(address), str(uuid))] = str(what)

    @dbus.service.method(CONTROL_IFACE, in_signature="aay")
    def SetNetworks(self, names):
        """The networks every launch monitor sees from now on, by their names' bytes (WPA2, the
        password "correct horse"): names that show alike and differ in bytes among them."""
        global NETWORKS
        NETWORKS = [(bytes(name), 150, 3, "correct horse") for name in names]

    @dbus.service.method(CONTROL_IFACE, in_signature="ss")
    def Rename(self, address, name):
        self.device(address).rename(str(name))

    @dbus.service.method(CONTROL_IFACE, in_signature="ssay")
    def Notify(self, address, uuid, value):
        device = self.device(address)
        if uuid not in device.chars:
            raise Failure("org.qxprov.Error.NoCharacteristic", "Not connected or no " + uuid)
        if uuid == WIFI_STATUS and len(value) > 0:
            device.status = int(value[0]) & 0x0F
        if uuid == BATTERY_LEVEL and len(value) > 0:
            device.battery = int(value[0])
        device.chars[uuid].notify(bytes(value))

    @dbus.service.method(CONTROL_IFACE, in_signature="ss", out_signature="aay")
    def Written(self, address, uuid):
        values = self.device(address).written.get(str(uuid), [])
        return dbus.Array([dbus.ByteArray(v) for v in values], signature="ay")

    @dbus.service.method(CONTROL_IFACE, in_signature="ss", out_signature="b")
    def Notifying(self, address, uuid):
        char = self.device(address).chars.get(str(uuid))
        return bool(char and char.props[CHAR_IFACE]["Notifying"])

    @dbus.service.method(CONTROL_IFACE, out_signature="as")
    def Calls(self):
        return dbus.Array(self.mock.calls, signature="s")

    @dbus.service.method(CONTROL_IFACE, in_signature="s", out_signature="b")
    def Connected(self, address):
        return self.device(address).connected()

    @dbus.service.method(CONTROL_IFACE)
    def Quit(self):
        GLib.idle_add(self.loop.quit)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    address = os.environ.get("DBUS_SYSTEM_BUS_ADDRESS")
    if not address:
        sys.exit("DBUS_SYSTEM_BUS_ADDRESS is not set")
    bus = dbus.bus.BusConnection(address)
    loop = GLib.MainLoop()
    mock = Mock(bus)
    Control(mock, loop)
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    # The name is ours; the control object goes by another name as well so tests can wait for it.
    control_name = dbus.service.BusName("org.qxprov.MockBluez", bus, do_not_queue=True)
    print("READY", flush=True)
    try:
        loop.run()
    finally:
        del name, control_name


if __name__ == "__main__":
    main()
