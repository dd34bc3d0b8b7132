#!/usr/bin/python3
"""The window as a screen-reader user meets it: qxprov on the simulated launch monitors, on Xvfb
with the accessibility bus, driven and read over AT-SPI only.

    suite.py --app PATH/TO/qxprov CASE

Exit status 0 when the case passes, 77 when a piece of the desktop cannot start here (CTest
reports a skip), 1 when it fails.
"""

import argparse
import collections
import sys
import traceback

from desktop import Desktop, SkipEnvironment

SKIP = 77
APP_NAME = "qxprov"
DEVICE_ROW = "QX-2210, not paired, not connected, connectable"
PAIRED_ROW = "QX-1047, paired, not connected, connectable"
NETWORK_ROW = "RangeNet, WPA2, signal 5 of 5 bars"
PASSWORD = "birdie2024"
WRONG_PASSWORD = "bogey"
# Every status message of the flow, the launch monitor's Wi-Fi status as it changes, and the
# page arrived at after each page change.
JOINED_OUTCOME = "RangeNet: the launch monitor is connected."
WRONG_PASSWORD_OUTCOME = "RangeNet: the launch monitor could not connect. Check the password."
FLOW_ANNOUNCEMENTS = [
    "Device watcher started.", "Device watcher stopped.",
    "3 devices found. Enumeration completed.",
    "Pairing started. Please wait...", "Pairing result: paired.",
    "Put your launch monitor on Wi-Fi", "Battery: 64%",
    "Successfully subscribed for value changes", "Wi-Fi status: Idle",
    "Successfully subscribed for value changes", "Successfully subscribed for value changes",
    "Write WIFI Scan State succeeded", "Device scanning WIFI...", "Device scanned WIFI...",
    "7 networks found.",
    "Successfully wrote value to device", "Wi-Fi status: Connecting",
    "Wi-Fi status: Failed to Connect", WRONG_PASSWORD_OUTCOME,
    "Successfully wrote value to device", "Wi-Fi status: Connecting", "Wi-Fi status: Connected",
    JOINED_OUTCOME,
    "Find your launch monitor",
]


class Session:
    """The application on a fresh desktop, with a client listening from before it started."""

    def __init__(self, app_path, args=("--simulate",), env=None):
        self.app_path = app_path
        self.args = list(args)
        self.env = env

    def __enter__(self):
        self.desktop = Desktop().__enter__()
        try:
            from client import Client  # needs the desktop's environment
            self.client = Client()
            self.app = self.desktop.start_app([self.app_path] + self.args, self.env)
            self.root = self.client.application(APP_NAME)
        except BaseException:
            self.desktop.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        self.client.close()
        self.desktop.__exit__(*exc)
        return False

    @property
    def mark(self):
        """An index into the events: what arrives from now on."""
        self.client.pump()
        return len(self.client.events)

    def announcements(self, since=0):
        return [e.name for e in self.client.events[since:]
                if e.type == "object:state-changed:showing" and e.detail1 == 1
                and e.role == "notification"]

    def wait_announcement(self, text, since):
        return self.client.wait_event(
            lambda e: e.type == "object:state-changed:showing" and e.detail1 == 1
            and e.role == "notification" and e.name == text, "announcement %r" % text, since)

    def check_alive(self):
        assert self.app.poll() is None, "qxprov ended with status %s" % self.app.poll()


def starts_with(prefix):
    return lambda name: bool(name) and name.startswith(prefix)


def to_configuration_page(s, row_name, downs):
    """Discovery with the keyboard, then Return on the row: the configuration page."""
    c = s.client
    c.wait_focus("push button", "Start discovery")
    mark = s.mark
    c.key("space")
    s.wait_announcement("3 devices found. Enumeration completed.", mark)
    c.key("Tab")  # "Pair and configure" waits for a selection
    row = c.wait_focus("list item", starts_with("QX-"), mark).source
    devices = row.get_parent()
    assert devices.get_name() == "Launch monitors", devices.get_name()
    rows = {devices.get_child_at_index(i).get_name() for i in range(devices.get_child_count())}
    assert {DEVICE_ROW, PAIRED_ROW} <= rows, rows
    mark = s.mark
    for _ in range(downs):
        c.key("Down")
    c.wait_focus("list item", row_name, mark if downs else 0)
    mark = s.mark
    c.key("Return")
    return mark


def choose_network(s, row):
    """From a row of the network list (the focused one), Down until the network's row has
    focus, and Space to select it."""
    c = s.client
    first = row.source.get_parent().get_child_at_index(0).get_name()
    if row.name != first:
        mark = s.mark
        c.key("Home")
        row = c.wait_focus("list item", first, mark)
    for _ in range(row.source.get_parent().get_child_count()):
        if row.name == NETWORK_ROW:
            break
        mark = s.mark
        c.key("Down")
        row = c.wait_focus("list item", lambda name: True, mark)
    assert row.name == NETWORK_ROW, "no row reads %r" % NETWORK_ROW
    c.key("space")
    c.wait_find(s.root, "label", NETWORK_ROW.split(",")[0])


def leaks_of(events, typed):
    """What of the typed secrets the events carry: a password field's own events no character
    at all, the others no three characters of a secret in a row."""
    leaks = []
    for event in events:
        for secret in typed:
            if event.role == "password text":
                carried = event.data if isinstance(event.data, str) else ""
                bad = set(secret) & set(carried)
            else:
                carried = " ".join(event.strings())
                bad = {secret[i:i + 3] for i in range(len(secret) - 2)
                       if secret[i:i + 3] in carried}  # longer than any stray letter
            if bad:
                leaks.append("%r carries %s" % (event, sorted(bad)))
    return leaks


def ancestors(node):
    """The (role, name) of each object from `node` up to the application."""
    found = []
    while node is not None:
        found.append((node.get_role_name(), node.get_name()))
        node = node.get_parent()
    return found


# --- cases -----------------------------------------------------------------------------------

def case_password(s):
    """No character of a typed password reaches the bus, in events or in the tree."""
    from client import Atspi
    c = s.client
    mark = to_configuration_page(s, PAIRED_ROW, 0)
    choose_network(s, c.wait_focus("list item", lambda name: True, mark))
    mark = s.mark
    c.key("Tab")
    field = c.wait_focus("password text", lambda name: True, mark).source
    field_name = field.get_name()
    assert field_name == "Password:", "password field named %r" % field_name

    def inserted(count, since):
        c.wait(lambda: sum(e.detail2 for e in c.events[since:]
                           if e.type == "object:text-changed:insert" and e.role ==
                           "password text") >= count, "%d typed characters" % count)

    typed = []
    for step, text in (("type", WRONG_PASSWORD), ("retype", PASSWORD)):
        mark = s.mark
        c.type(text)
        typed.append(text)
        inserted(len(text), mark)
        if step == "type":
            mark = s.mark
            c.key("a", ["Control"])
            c.key("BackSpace")
            c.wait_event(lambda e: e.type == "object:text-changed:delete" and
                         e.detail2 == len(WRONG_PASSWORD), "select-all and delete", mark)
    mark = s.mark
    c.type("Q")  # a slip, deleted again
    typed.append("Q")
    inserted(1, mark)
    c.key("BackSpace")
    c.wait_event(lambda e: e.type == "object:text-changed:delete" and e.detail2 == 1,
                 "one character deleted", mark)
    c.key("Return")  # the field still works: the right password joins
    s.wait_announcement("Wi-Fi status: Connected", 0)

    leaks = leaks_of(c.events, typed)
    content = Atspi.Text.get_text(field, 0, -1) + (field.get_description() or "")
    if any(set(secret) & set(content) for secret in typed):
        leaks.append("the field reads %r" % content)
    masked = [e.data for e in c.events if e.type.startswith("object:text-changed")
              and e.role == "password text"]
    assert not leaks, "\n".join(leaks)
    assert masked and all(isinstance(d, str) and len(set(d)) == 1 for d in masked), masked


def case_flow(s):
    """The whole job with the keyboard alone, as a screen reader hears it: focus and the page
    on each arrival, the rows, and every status message announced once."""
    from client import Atspi
    c = s.client
    start = c.wait_focus("push button", "Start discovery")
    # The page is a panel named by its title, which a screen reader says as focus arrives.
    assert ("panel", "Find your launch monitor") in ancestors(start.source), ancestors(
        start.source)
    mark = to_configuration_page(s, DEVICE_ROW, 1)
    # The battery level is spoken as it arrives, and the number of networks as the list comes.
    s.wait_announcement("Battery: 64%", mark)
    s.wait_announcement("7 networks found.", mark)
    back = c.wait_focus("push button", "Back", mark)
    assert ("panel", "Put your launch monitor on Wi-Fi") in ancestors(back.source), ancestors(
        back.source)
    # Each value is labelled by its caption.
    for caption, value in (("Launch monitor:", "QX-2210"), ("Wi-Fi status:", "Idle")):
        label = c.wait_find(s.root, "label", value)
        by = [r.get_target(i).get_name() for r in label.get_relation_set()
              if r.get_relation_type() == Atspi.RelationType.LABELLED_BY
              for i in range(r.get_n_targets())]
        assert by == [caption], "%r labelled by %s" % (value, by)
    choose_network(s, c.wait_focus("list item", lambda name: True, mark))
    # Tab follows reading order and stops only at named controls: from the list round the page
    # and back to the list.
    stops = []
    for _ in range(10):
        mark = s.mark
        c.key("Tab")
        stop = c.wait_event(lambda e: e.type.startswith("focus:"), "focus after Tab", mark)
        stops.append((stop.role, stop.name))
        if stop.role in ("list", "list item"):
            break
    assert all(name for _, name in stops), "unnamed tab stop in %s" % stops
    order = [name for _, name in stops]
    expected = ["Password:", "Connect to Wi-Fi", "Back"]
    assert [name for name in order if name in expected] == expected, order
    assert stops[-1][0] in ("list", "list item"), order
    mark = s.mark
    c.key("Tab")
    c.wait_focus("password text", "Password:", mark)
    networks = c.find(s.root, "list", "Wi-Fi networks")
    still = [networks.get_child_at_index(i).get_name() for i in range(networks.get_child_count())
             if networks.get_child_at_index(i).get_state_set().contains(
                 Atspi.StateType.FOCUSED)]
    assert not still, "rows still focused after focus left the list: %s" % still
    mark = s.mark
    c.type(WRONG_PASSWORD)
    c.key("Return")
    s.wait_announcement("Wi-Fi status: Failed to Connect", mark)
    s.wait_announcement(WRONG_PASSWORD_OUTCOME, mark)
    # The status line says what kind of message it shows, not only in red: never a success
    # after a failed join.
    line = c.wait_find(s.root, "label", WRONG_PASSWORD_OUTCOME)
    assert line.get_description() == "Error", line.get_description()
    mark = s.mark
    c.key("a", ["Control"])
    c.key("BackSpace")
    c.type(PASSWORD)
    c.key("Return")
    s.wait_announcement("Wi-Fi status: Connected", mark)
    s.wait_announcement(JOINED_OUTCOME, mark)
    line = c.wait_find(s.root, "label", JOINED_OUTCOME)
    assert line.get_description() == "Information", line.get_description()
    mark = s.mark
    c.key("Escape")
    again = c.wait_focus("push button", "Start discovery", mark)
    assert ("panel", "Find your launch monitor") in ancestors(again.source), ancestors(
        again.source)
    heard = collections.Counter(s.announcements())
    assert heard == collections.Counter(FLOW_ANNOUNCEMENTS), (
        "announced %s, expected each of %s once" % (s.announcements(), FLOW_ANNOUNCEMENTS))


VENUE_BAYS = 12
# The bays of the simulated venue that fail, and how their rows end.
VENUE_FAILURES = {3: "QX-5003: ", 5: "QX-5005: ", 8: "QX-5008: "}


def case_venue(s):
    """A venue with the keyboard alone: to the venue page by its mnemonic, every bay ticked, the
    network listed by the first, the password typed once and the run started; each bay's result
    is heard once, the count at every tenth, then the summary, and no character of the password
    reaches the bus."""
    c = s.client
    c.wait_focus("push button", "Start discovery")
    mark = s.mark
    c.key("v", ["Alt"])
    s.wait_announcement("Set up several launch monitors", mark)
    s.wait_announcement("%d launch monitors found." % VENUE_BAYS, mark)
    mark = s.mark
    c.key("a", ["Alt"])  # Select all
    c.wait_find(s.root, "label", "%d of %d selected" % (VENUE_BAYS, VENUE_BAYS))
    c.key("l", ["Alt"])  # List networks, from the first bay
    s.wait_announcement("QX-5001 sees 3 networks.", mark)
    mark = s.mark
    c.key("w", ["Alt"])
    field = c.wait_focus("password text", lambda name: True, mark).source
    assert field.get_name() == "Password:", "password field named %r" % field.get_name()
    c.type(PASSWORD)
    c.wait(lambda: sum(e.detail2 for e in c.events[mark:]
                       if e.type == "object:text-changed:insert" and e.role == "password text")
           >= len(PASSWORD), "the typed password")
    run = c.find(s.root, "push button", "Set up %d launch monitors" % VENUE_BAYS)
    assert run is not None, "no button reads 'Set up %d launch monitors'" % VENUE_BAYS
    mark = s.mark
    c.key("Return")
    s.client.wait(lambda: "9 connected, 3 failed" in s.announcements(mark),
                  "the summary", timeout=90)
    heard = s.announcements(mark)
    results = [name for name in heard if name.startswith("QX-50")]
    bays = collections.Counter(name.split(":")[0] for name in results)
    assert bays == collections.Counter("QX-%d" % (5000 + n) for n in range(1, VENUE_BAYS + 1)), (
        "each bay's result once: %s" % results)
    for bay in range(1, VENUE_BAYS + 1):
        name = "QX-%d" % (5000 + bay)
        said = next(r for r in results if r.startswith(name + ":"))
        if bay in VENUE_FAILURES:
            assert not said.startswith(name + ": Connected"), said
        else:
            assert said.startswith(name + ": Connected"), said
    counts = [name for name in heard if name.endswith("of %d done" % VENUE_BAYS)]
    done = [int(name.split()[0]) for name in counts]
    assert done == sorted(set(done)) and done[-1] == VENUE_BAYS, counts
    # Once for every tenth of the run, no more.
    assert len(done) <= 10, counts
    assert heard.index(counts[-1]) < heard.index("9 connected, 3 failed"), heard
    leaks = leaks_of(c.events, [PASSWORD])
    assert not leaks, "\n".join(leaks)


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args(argv)
    try:
        options = {"venue": dict(args=("--simulate", "--venue", str(VENUE_BAYS)),
                                 env={"QXPROV_SIM_TIMING": "instant"})}.get(args.case, {})
        with Session(args.app, **options) as session:
            try:
                CASES[args.case](session)
                session.check_alive()
            except AssertionError:
                traceback.print_exc()
                print("events received:", file=sys.stderr)
                for event in session.client.events[-60:]:
                    print("  ", event, file=sys.stderr)
                return 1
    except SkipEnvironment as reason:
        print("SKIP:", reason)
        return SKIP
    print("PASS", args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
