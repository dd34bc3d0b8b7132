"""A desktop session for accessibility tests: Xvfb, a private session bus and the
accessibility bus (at-spi-bus-launcher), each started here and stopped on exit."""

import ctypes
import os
import signal
import subprocess
import tempfile
import time

PR_SET_PDEATHSIG = 1
START_TIMEOUT_S = 20

SESSION_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SkipEnvironment(Exception):
    """A piece of the desktop could not start on this machine."""


def _tie_to_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    os.setsid()


def _stop(proc):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


def _read_line(stream, what):
    line = stream.readline()
    if not line:
        raise SkipEnvironment("%s did not start" % what)
    return line.strip()


class Desktop:
    def __init__(self):
        self.procs = []
        self.env = None
        self._tmp = None

    def _spawn(self, argv, what, **kwargs):
        try:
            proc = subprocess.Popen(argv, preexec_fn=_tie_to_parent, **kwargs)
        except FileNotFoundError:
            raise SkipEnvironment("%s is not installed (%s); run scripts/install-deps"
                                  % (what, argv[0]))
        self.procs.append(proc)
        return proc

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="qxprov-a11y-")
        tmp = self._tmp.name
        runtime = os.path.join(tmp, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY",
                     "QT_QPA_PLATFORM"):
            env.pop(name, None)
        env.update(XDG_RUNTIME_DIR=runtime, HOME=tmp, NO_AT_BRIDGE="0",
                   GTK_A11Y="atspi")

        read_fd, write_fd = os.pipe()
        xvfb = self._spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                            "-nolisten", "tcp", "-noreset"], "Xvfb", pass_fds=(write_fd,),
                           stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as displays:
            display = _read_line(displays, "Xvfb")
        env["DISPLAY"] = ":" + display

        config = os.path.join(tmp, "session.conf")
        with open(config, "w") as f:
            f.write(SESSION_BUS.format(socket=os.path.join(tmp, "session_bus")))
        bus = self._spawn(["dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config,
                           "--print-address=1"], "dbus-daemon", stdout=subprocess.PIPE,
                          text=True, env=env)
        env["DBUS_SESSION_BUS_ADDRESS"] = _read_line(bus.stdout, "dbus-daemon")
        self.env = env

        try:
            import gi
            gi.require_version("Gio", "2.0")
            gi.require_version("Atspi", "2.0")
            from gi.repository import Gio, GLib
        except (ImportError, ValueError) as missing:
            raise SkipEnvironment("the AT-SPI client library is missing (%s); run "
                                  "scripts/install-deps" % missing)

        launcher = self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately",
                                "--a11y=1"], "at-spi-bus-launcher", env=env)
        session = Gio.DBusConnection.new_for_address_sync(
            env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        owned = []
        watch = Gio.bus_watch_name_on_connection(session, "org.a11y.Bus",
                                                 Gio.BusNameWatcherFlags.NONE,
                                                 lambda *_: owned.append(True), None)
        deadline = time.monotonic() + START_TIMEOUT_S
        context = GLib.MainContext.default()
        while not owned and launcher.poll() is None and time.monotonic() < deadline:
            timer = GLib.timeout_add(200, lambda: False)
            context.iteration(True)
            GLib.source_remove(timer) if context.find_source_by_id(timer) else None
        Gio.bus_unwatch_name(watch)
        if not owned:
            raise SkipEnvironment("at-spi-bus-launcher did not start the accessibility bus")
        reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                  None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 10000,
                                  None)
        env["AT_SPI_BUS_ADDRESS"] = reply.unpack()[0]
        session.close_sync(None)
        os.environ.clear()
        os.environ.update(env)

    def __exit__(self, *exc):
        for proc in reversed(self.procs):
            _stop(proc)
        self.procs.clear()
        if self._tmp:
            self._tmp.cleanup()
            self._tmp = None
        return False

    def start_app(self, argv, extra_env=None):
        env = dict(self.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1")
        # Given the address, Qt 6.4 connects before it listens for its own "enabled" signal and
        # never registers; it finds the bus through the session bus as on a desktop.
        env.pop("AT_SPI_BUS_ADDRESS", None)
        env.update(extra_env or {})
        return self._spawn(argv, argv[0], env=env)
