"""An AT-SPI client as a screen reader is one: it reads the tree, listens to every event the
application sends, and types on the keyboard through the accessibility registry."""

import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Long enough for a loaded CI machine; every wait ends as soon as its condition holds.
WAIT_S = 30
LISTENED = ("object:", "window:", "focus:")


class Event:
    """One event as received, with what it carried read at once (sources go away)."""

    def __init__(self, event):
        self.type = event.type
        self.source = event.source
        self.detail1 = event.detail1
        self.detail2 = event.detail2
        self.data = event.any_data
        try:
            self.role = event.source.get_role_name()
            self.name = event.source.get_name()
        except GLib.Error:
            self.role = self.name = None

    def strings(self):
        """Every text the event delivered to this client."""
        found = [self.name or ""]
        if isinstance(self.data, str):
            found.append(self.data)
        elif isinstance(self.data, Atspi.Accessible):
            try:
                found.append(self.data.get_name() or "")
            except GLib.Error:
                pass
        return found

    def __repr__(self):
        return "%s %s %r %d %d %r" % (self.type, self.role, self.name, self.detail1,
                                      self.detail2, self.data)


class Client:
    def __init__(self):
        Atspi.init()
        # Read everything fresh from the application, never from libatspi's cache.
        Atspi.get_desktop(0).set_cache_mask(Atspi.Cache.NONE)
        self.events = []
        self._listener = Atspi.EventListener.new(self._on_event)
        for kind in LISTENED:
            self._listener.register(kind)
        self._context = GLib.MainContext.default()

    def _on_event(self, event):
        self.events.append(Event(event))

    def close(self):
        for kind in LISTENED:
            self._listener.deregister(kind)

    # --- waiting -----------------------------------------------------------------------------

    def pump(self):
        """Handles what has arrived, without waiting."""
        while self._context.iteration(False):
            pass

    def wait(self, condition, what, timeout=WAIT_S):
        """Runs the event loop until condition() holds; fails after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            self.pump()
            result = condition()
            if result:
                return result
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for " + what)
            # Wakes for the next message, or after a short while to look at the tree again.
            timer = GLib.timeout_add(100, lambda: False)
            self._context.iteration(True)
            if self._context.find_source_by_id(timer):
                GLib.source_remove(timer)

    def wait_event(self, match, what, since=0, timeout=WAIT_S):
        """The first event from index `since` on for which match(event) holds."""
        def found():
            for event in self.events[since:]:
                if match(event):
                    return event
            return None
        return self.wait(found, what, timeout)

    # --- tree --------------------------------------------------------------------------------

    def application(self, name):
        def found():
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_name() == name:
                    return app
            return None
        return self.wait(found, "application %s on the accessibility bus" % name)

    @staticmethod
    def descendants(root):
        stack = [root]
        while stack:
            node = stack.pop()
            yield node
            try:
                count = node.get_child_count()
            except GLib.Error:
                continue
            for i in reversed(range(count)):
                child = node.get_child_at_index(i)
                if child is not None:
                    stack.append(child)

    def find(self, root, role=None, name=None, showing=True):
        for node in self.descendants(root):
            try:
                if role and node.get_role_name() != role:
                    continue
                if name is not None and node.get_name() != name:
                    continue
                if showing and not node.get_state_set().contains(Atspi.StateType.SHOWING):
                    continue
            except GLib.Error:
                continue
            return node
        return None

    def wait_find(self, root, role=None, name=None):
        return self.wait(lambda: self.find(root, role, name),
                         "%s %r" % (role or "object", name))

    def focused(self):
        """The source of the latest focus event, as a screen reader tracks focus."""
        for event in reversed(self.events):
            if event.type.startswith("focus:") or (
                    event.type == "object:state-changed:focused" and event.detail1 == 1):
                return event
        return None

    def wait_focus(self, role, name, since=0):
        def match(event):
            return ((event.type.startswith("focus:") or
                     (event.type == "object:state-changed:focused" and event.detail1 == 1))
                    and event.role == role and (name(event.name) if callable(name)
                                                else event.name == name))
        return self.wait_event(match, "focus on %s %r" % (role, name), since)

    # --- keyboard ----------------------------------------------------------------------------

    @staticmethod
    def key(name, modifiers=()):
        """Presses and releases a key by its X keysym name ("Tab", "Return", "a"), with the
        modifiers ("Control", "Shift", "Alt") held."""
        mask = 0
        for modifier in modifiers:
            mask |= _MODIFIERS[modifier]
        if mask:
            Atspi.generate_keyboard_event(mask, None, Atspi.KeySynthType.LOCKMODIFIERS)
        Atspi.generate_keyboard_event(_keysym(name), None, Atspi.KeySynthType.PRESSRELEASE |
                                      Atspi.KeySynthType.SYM)
        if mask:
            Atspi.generate_keyboard_event(mask, None, Atspi.KeySynthType.UNLOCKMODIFIERS)

    @staticmethod
    def type(text):
        Atspi.generate_keyboard_event(0, text, Atspi.KeySynthType.STRING)


_KEYSYMS = {"Tab": 0xff09, "ISO_Left_Tab": 0xfe20, "Return": 0xff0d, "Escape": 0xff1b,
            "BackSpace": 0xff08, "Down": 0xff54, "Up": 0xff52, "space": 0x20,
            "Home": 0xff50, "End": 0xff57}
# X modifier masks.
_MODIFIERS = {"Shift": 1 << 0, "Control": 1 << 2, "Alt": 1 << 3}


def _keysym(name):
    if name in _KEYSYMS:
        return _KEYSYMS[name]
    if len(name) == 1:
        return ord(name)
    raise ValueError("unknown key " + name)
