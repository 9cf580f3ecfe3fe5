#!/usr/bin/python3
"""Prints the accessibility tree of one process as the desktop's assistive
technologies see it over at-spi2: one line per object under each top-level
window, tab-separated: window name, role, name, description, showing (1/0).
Waits (bounded) for the process to appear in the registry."""
import sys
import time

import pyatspi


def application(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:  # an application going away while it is asked
                continue
        time.sleep(0.5)
    return None


def walk(node, window, depth, out):
    if depth > 40:
        return
    try:
        showing = node.getState().contains(pyatspi.STATE_SHOWING)
        out.append("\t".join([window, node.getRoleName(), node.name or "", node.description or "",
                              "1" if showing else "0"]))
        children = list(node)
    except Exception as error:  # report, never hide
        out.append("\t".join([window, "error", str(error), "", "0"]))
        return
    for child in children:
        if child is not None:
            walk(child, window, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    app = application(pid, float(sys.argv[2]) if len(sys.argv) > 2 else 30)
    if app is None:
        print("no application with process id %d on the accessibility bus" % pid, file=sys.stderr)
        return 1
    out = []
    for window in app:
        if window is not None:
            walk(window, window.name or "", 0, out)
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
