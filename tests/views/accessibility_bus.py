#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the views under a live accessibility bus, as a screen reader meets them.

Started inside a private session bus and display:
    xvfb-run -a dbus-run-session -- python3 accessibility_bus.py TEST_PROGRAM MODE
MODE "listen" runs the listener tests of TEST_PROGRAM with the Qt bridge on;
MODE "read" starts TEST_PROGRAM's view peer and prints, as JSON, what pyatspi
reads of each view. Exit status 77: the accessibility bus could not start.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

CANNOT_START = 77


def start_bus():
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        asked = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if asked.returncode == 0 and b"unix:" in asked.stdout:
            return launcher
        time.sleep(0.2)
    launcher.kill()
    return None


def view_environment():
    environment = dict(os.environ)
    environment.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", OXA_ACCESSIBILITY_BUS="1")
    return environment


def read_views(program):
    import pyatspi

    done = os.path.join(tempfile.mkdtemp(), "done")
    environment = view_environment()
    environment["OXA_ACCESSIBILITY_PEER_DONE"] = done
    peer = subprocess.Popen([program, "--gtest_filter=AccessibilityPeer.*"], env=environment,
                            stdout=subprocess.PIPE, text=True)
    try:
        for line in peer.stdout:
            if line.strip() == "views shown":
                break
        wanted = {"String View", "Normal View", "Protocol View", "Plot View"}
        found = {}
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and len(found) < len(wanted):
            for application in pyatspi.Registry.getDesktop(0):
                if application is None or application.get_process_id() != peer.pid:
                    continue
                for view in pyatspi.findAllDescendants(application, lambda node: node.name in wanted):
                    seen = {"role": view.getRoleName(), "description": view.description}
                    try:
                        text = view.queryText()
                        seen["text"] = text.getText(0, -1)
                        seen["caret"] = text.caretOffset
                        seen["caret_line"] = text.getTextAtOffset(text.caretOffset,
                                                                  pyatspi.TEXT_BOUNDARY_LINE_START)[0]
                    except NotImplementedError:
                        seen["text"] = None
                    found[view.name] = seen
            if len(found) < len(wanted):
                time.sleep(0.3)
        print(json.dumps(found))
    finally:
        open(done, "w").close()
        try:
            peer.wait(timeout=20)
        except subprocess.TimeoutExpired:
            peer.kill()


def main():
    program, mode = sys.argv[1], sys.argv[2]
    launcher = start_bus()
    if launcher is None:
        print("the accessibility bus did not start", file=sys.stderr)
        return CANNOT_START
    try:
        if mode == "listen":
            return subprocess.call([program, "--gtest_filter=*Listener.*"], env=view_environment())
        read_views(program)
        return 0
    finally:
        launcher.terminate()


if __name__ == "__main__":
    sys.exit(main())
