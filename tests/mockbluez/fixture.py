#!/usr/bin/python3
"""Runs a command against a private D-Bus bus with the mock BlueZ on it, then stops both.

    fixture.py [--monitor FILE] -- COMMAND [ARGS...]

The bus and the mock live in a temporary directory that is removed afterwards. The command gets
DBUS_SYSTEM_BUS_ADDRESS pointing at the bus and BLUETOOTH_FORCE_DBUS_LE_VERSION so that Qt uses
its D-Bus GATT client (it would otherwise probe bluetoothd and fall back to raw sockets). Every
process started here is tied to this one: if it dies, they get SIGTERM from the kernel.
The exit status is the command's.
"""

import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PR_SET_PDEATHSIG = 1
START_TIMEOUT_S = 10

CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
"""


def tie_to_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def wait_for_line(proc, expected, what):
    deadline = time.monotonic() + START_TIMEOUT_S
    while time.monotonic() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        if expected is None or line.strip() == expected:
            return line.strip()
    raise RuntimeError("%s did not start" % what)


def stop(proc):
    if proc and proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main(argv):
    monitor_file = None
    if argv[:1] == ["--monitor"]:
        monitor_file, argv = argv[1], argv[2:]
    if argv[:1] == ["--"]:
        argv = argv[1:]
    if not argv:
        sys.exit(__doc__)

    started = []
    # SIGTERM (a CTest timeout, a Ctrl-C) ends the run through the same clean-up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    with tempfile.TemporaryDirectory(prefix="qxprov-mockbluez-") as tmp:
        try:
            socket = os.path.join(tmp, "system_bus_socket")
            config = os.path.join(tmp, "bus.conf")
            with open(config, "w") as f:
                f.write(CONFIG.format(socket=socket))
            bus = subprocess.Popen(
                ["dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config,
                 "--print-address=1"],
                stdout=subprocess.PIPE, text=True, preexec_fn=tie_to_parent)
            started.append(bus)
            address = wait_for_line(bus, None, "dbus-daemon")
            env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address,
                       BLUETOOTH_FORCE_DBUS_LE_VERSION="5.66")
            if monitor_file:
                started.append(subprocess.Popen(
                    ["dbus-monitor", "--address", address],
                    stdout=open(monitor_file, "w"), env=env, preexec_fn=tie_to_parent))
            mock = subprocess.Popen(
                ["/usr/bin/python3", os.path.join(HERE, "mockbluez.py")],
                stdout=subprocess.PIPE, text=True, env=env, preexec_fn=tie_to_parent)
            started.append(mock)
            wait_for_line(mock, "READY", "mock BlueZ")
            test = subprocess.Popen(argv, env=env, preexec_fn=tie_to_parent)
            started.append(test)
            return test.wait()
        finally:
            for proc in reversed(started):
                stop(proc)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
