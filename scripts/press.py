#!/usr/bin/python3
"""Presses a button of a running window by its accessible name, over AT-SPI.

Usage: scripts/press.py WINDOW BUTTON RESULT
Waits for the frame named WINDOW with a push button named BUTTON, presses the button and
waits until the text named RESULT shows something. Fails after 10 s of waiting for either.
The window must run on the session bus of DBUS_SESSION_BUS_ADDRESS, Qt with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Needs python3-dbus (Debian's /usr/bin/python3).
"""
import sys
import time

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"


def a11y_bus():
    session = dbus.SessionBus()
    launcher = session.get_object("org.a11y.Bus", "/org/a11y/bus")
    return dbus.bus.BusConnection(str(launcher.GetAddress(dbus_interface="org.a11y.Bus")))


def name(node):
    return str(node.Get(ACCESSIBLE, "Name", dbus_interface=dbus.PROPERTIES_IFACE))


def children(bus, node):
    return [bus.get_object(str(b), str(p)) for b, p in node.GetChildren(dbus_interface=ACCESSIBLE)]


def find(bus, node, role, wanted):
    """The first node below NODE (itself included) with role ROLE and name WANTED."""
    if node.GetRoleName(dbus_interface=ACCESSIBLE) == role and name(node) == wanted:
        return node
    for child in children(bus, node):
        found = find(bus, child, role, wanted)
        if found is not None:
            return found
    return None


def find_in_window(bus, window, role, wanted):
    registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    for app in children(bus, registry):
        for frame in children(bus, app):
            if frame.GetRoleName(dbus_interface=ACCESSIBLE) == "frame" and name(frame) == window:
                found = find(bus, frame, role, wanted)
                if found is not None:
                    return found
    return None


def wait_for(what, check):
    deadline = time.monotonic() + 10
    while True:
        try:
            found = check()
        except dbus.DBusException:
            found = None  # the window is still being put on the bus
        if found:
            return found
        if time.monotonic() > deadline:
            sys.exit(f"press.py: {what} did not show up")
        time.sleep(0.1)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    window, button_name, result_name = sys.argv[1:]
    bus = wait_for("the accessibility bus", a11y_bus)
    button = wait_for(
        f"the button {button_name}", lambda: find_in_window(bus, window, "push button", button_name)
    )
    result = wait_for(
        f"the text {result_name}", lambda: find_in_window(bus, window, "text", result_name)
    )
    actions = [str(a[0]) for a in button.GetActions(dbus_interface="org.a11y.atspi.Action")]
    if "Press" not in actions:
        sys.exit(f"press.py: {button_name} offers no Press action, only {actions}")
    button.DoAction(actions.index("Press"), dbus_interface="org.a11y.atspi.Action")
    wait_for(
        f"a result in {result_name}",
        lambda: str(result.GetText(0, -1, dbus_interface="org.a11y.atspi.Text")),
    )


if __name__ == "__main__":
    main()
