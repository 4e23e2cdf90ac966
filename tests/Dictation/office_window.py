#!/usr/bin/env python3
# An office document for the desktop tests: LibreOffice Writer on a new document, in a profile of
# its own, drawn by its GTK toolkit so that it speaks to the desktop's accessibility. Types "Note: "
# into the document, prints "ready" with the role and states of the focused text ("ready paragraph
# editable"), then writes the paragraph's text to a file whenever it changes, read through the
# accessibility bus from this process alone. Ends Writer when it ends.
import os
import signal
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def focused_in(node, depth=0):
    try:
        if node.get_state_set().contains(Atspi.StateType.FOCUSED):
            return node
        if depth > 40:
            return None
        for i in range(min(node.get_child_count(), 64)):
            child = node.get_child_at_index(i)
            found = focused_in(child, depth + 1) if child else None
            if found:
                return found
    except GLib.Error:
        pass
    return None


def focused_paragraph():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app and (app.get_name() or "") == "soffice":
            found = focused_in(app)
            if found and found.get_role() == Atspi.Role.PARAGRAPH:
                return found
    return None


def text_of(node):
    try:
        return Atspi.Text.get_text(node, 0, -1)
    except GLib.Error:
        return None


def main():
    out, profile = sys.argv[1], sys.argv[2]
    env = dict(os.environ, SAL_USE_VCLPLUGIN="gtk3")
    writer = subprocess.Popen(
        ["soffice", "--writer", "--norestore", "--nologo", "-env:UserInstallation=file://" + profile],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    def end(*_):
        try:
            os.killpg(writer.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        sys.exit(0)

    signal.signal(signal.SIGTERM, end)
    paragraph = None
    deadline = time.monotonic() + 90
    while paragraph is None and time.monotonic() < deadline:
        time.sleep(0.5)
        paragraph = focused_paragraph()
    if paragraph is None:
        print("never focused", flush=True)
        end()
    subprocess.run(["xdotool", "type", "--delay", "20", "Note: "], check=True)
    while text_of(paragraph) != "Note: " and time.monotonic() < deadline:
        time.sleep(0.2)
    states = paragraph.get_state_set()
    said = [paragraph.get_role_name()]
    if states.contains(Atspi.StateType.EDITABLE):
        said.append("editable")
    print("ready " + " ".join(said), flush=True)
    last = None
    while writer.poll() is None:
        text = text_of(paragraph)
        if text is not None and text != last:
            with open(out + ".part", "w", encoding="utf-8") as file:
                file.write(text)
            os.replace(out + ".part", out)
            last = text
        time.sleep(0.25)


main()
