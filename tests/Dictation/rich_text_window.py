#!/usr/bin/env python3
# A rich-text window for the desktop tests: a GTK text view (styled text, several lines) that
# writes what it holds to a file at every change, so that a test reads what reached the field
# through the toolkit alone. Prints "ready" once the window is shown and focused, with the role and
# the states the view gives the desktop's accessibility ("ready text editable multi-line").
import sys

import gi

gi.require_version("Atk", "1.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Atk, Gtk  # noqa: E402


def main():
    out = sys.argv[1]
    window = Gtk.Window(title="Rich text under test")
    window.set_default_size(640, 360)
    view = Gtk.TextView()
    view.set_wrap_mode(Gtk.WrapMode.WORD)
    buffer = view.get_buffer()
    # Styled text ahead of the caret, as in a note being written.
    bold = buffer.create_tag("bold", weight=700)
    buffer.insert_with_tags(buffer.get_start_iter(), "Note: ", bold)
    buffer.place_cursor(buffer.get_end_iter())

    def on_changed(changed):
        with open(out, "w", encoding="utf-8") as file:
            file.write(changed.get_text(changed.get_start_iter(), changed.get_end_iter(), False))

    buffer.connect("changed", on_changed)

    # Every move of the caret or the selection, on the error channel, for a failing test's log.
    def on_mark_set(changed, where, mark):
        if mark.get_name() in ("insert", "selection_bound"):
            print("%s at %d" % (mark.get_name(), where.get_offset()), file=sys.stderr, flush=True)

    buffer.connect("mark-set", on_mark_set)

    # Every change of the window's activation too: a dictation must not take it away.
    def on_active(changed, _):
        print("window active %s" % changed.is_active(), file=sys.stderr, flush=True)
    window.add(view)
    window.connect("destroy", Gtk.main_quit)
    window.connect("notify::is-active", on_active)

    def on_focus(widget, event):
        accessible = view.get_accessible()
        states = accessible.ref_state_set()
        said = [accessible.get_role().value_nick]
        said += [name for state, name in ((Atk.StateType.EDITABLE, "editable"),
                                          (Atk.StateType.MULTI_LINE, "multi-line"))
                 if states.contains_state(state)]
        print("ready " + " ".join(said), flush=True)
        return False

    view.connect("focus-in-event", on_focus)
    window.show_all()
    view.grab_focus()
    Gtk.main()


if __name__ == "__main__":
    main()
