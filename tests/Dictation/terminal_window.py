#!/usr/bin/env python3
# A terminal window for the desktop tests: a VTE terminal whose shell writes every key it is given
# to a file, so that a test can read what reached the terminal. Ctrl+Shift+V pastes the
# clipboard, as desktop terminals do. Prints "ready" once the window is shown and focused.
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
gi.require_version("Vte", "2.91")
from gi.repository import Gdk, GLib, Gtk, Vte  # noqa: E402


def main():
    out = sys.argv[1]
    window = Gtk.Window(title="Terminal under test")
    window.set_default_size(640, 360)
    terminal = Vte.Terminal()
    window.add(terminal)

    def on_key(widget, event):
        ctrl_shift = Gdk.ModifierType.CONTROL_MASK | Gdk.ModifierType.SHIFT_MASK
        if (event.state & ctrl_shift) == ctrl_shift and event.keyval in (Gdk.KEY_V, Gdk.KEY_v):
            terminal.paste_clipboard()
            return True
        return False

    terminal.connect("key-press-event", on_key)
    terminal.spawn_async(Vte.PtyFlags.DEFAULT, None,
                         ["/bin/sh", "-c", 'stty raw; exec cat > "$0"', out],
                         None, GLib.SpawnFlags.DEFAULT, None, None, -1, None, None, None)
    window.connect("destroy", Gtk.main_quit)

    def on_focus(widget, event):
        print("ready", flush=True)
        return False

    window.connect("focus-in-event", on_focus)
    window.show_all()
    terminal.grab_focus()
    Gtk.main()


if __name__ == "__main__":
    main()
