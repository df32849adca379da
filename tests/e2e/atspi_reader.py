"""Reads the program's accessibility tree over AT-SPI, as a screen reader does, and writes what
it finds as JSON lines on standard output. Run with an interpreter that has pyatspi, on the
program's D-Bus session bus (DBUS_SESSION_BUS_ADDRESS) and display.

    atspi_reader.py tree APP     one line: the tree of the application named APP, or null
    atspi_reader.py watch        "ready", then one line per focus change, per change of a
                                 focused text, per change of a name and per notification
                                 shown, until standard input closes

An object is {"role", "name", "description", "states", "text", "extents", "children"} in the
tree; a watched one is {"event", "role", "name", "description", "states", "text", "extents",
"ancestors": [[role, name], ...]}. "text" is the object's text when it has the text interface,
else null; "extents" is [x, y, width, height] on the screen when it has the component
interface, else null.
"""

import json
import sys

import pyatspi
from gi.repository import GLib

# States worth telling a test about.
STATES = {
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_FOCUSABLE: "focusable",
    pyatspi.STATE_EDITABLE: "editable",
    pyatspi.STATE_ENABLED: "enabled",
    pyatspi.STATE_SHOWING: "showing",
}


def text_of(acc):
    try:
        text = acc.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def extents_of(acc):
    try:
        box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        return None
    return [box.x, box.y, box.width, box.height]


def describe(acc):
    states = acc.getState()
    return {
        "role": acc.getRoleName(),
        "name": acc.name,
        "description": acc.description,
        "states": sorted(word for state, word in STATES.items() if states.contains(state)),
        "text": text_of(acc),
        "extents": extents_of(acc),
    }


def tree(acc, depth=0):
    node = describe(acc)
    node["children"] = [tree(acc.getChildAtIndex(i), depth + 1)
                        for i in range(acc.childCount)] if depth < 8 else []
    return node


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def print_line(value):
    sys.stdout.write(json.dumps(value, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def watch():
    def on_event(event):
        try:
            report(event)
        except GLib.Error:
            pass  # the object went before it could be read (a closed cell editor)

    def report(event):
        if event.type.startswith("object:state-changed:focused") and not event.detail1:
            return  # the focus leaving an object
        source = event.source
        # Read afresh, as a screen reader does: the client library may hold what the object
        # said before (a cell keeps its place in the tree when its value or row state changes).
        source.clearCache()
        if event.type.startswith("object:state-changed:showing") and \
                (not event.detail1 or source.getRole() != pyatspi.ROLE_NOTIFICATION):
            return  # only what is said as a notification
        if event.type.startswith("object:text-changed") and \
                not source.getState().contains(pyatspi.STATE_FOCUSED):
            return
        line = describe(source)
        line["event"] = event.type
        ancestors, parent = [], source.parent
        while parent is not None and len(ancestors) < 8:
            ancestors.append([parent.getRoleName(), parent.name])
            parent = parent.parent
        line["ancestors"] = ancestors
        print_line(line)

    def on_input(_channel, _condition):
        pyatspi.Registry.stop()  # the test is done with us
        return False

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused",
                                           "object:state-changed:showing",
                                           "object:text-changed",
                                           "object:property-change:accessible-name")
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IO_IN | GLib.IO_HUP, on_input)
    print_line("ready")
    pyatspi.Registry.start()


def main():
    if sys.argv[1] == "tree":
        app = find_application(sys.argv[2])
        print_line(tree(app) if app is not None else None)
    elif sys.argv[1] == "watch":
        watch()
    else:
        raise SystemExit(f"unknown command {sys.argv[1]!r}")


if __name__ == "__main__":
    main()
