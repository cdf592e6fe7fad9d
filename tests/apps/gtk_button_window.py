#!/usr/bin/python3
# A GTK3 window for the accessibility tests: one flat button of a known colour at a known place.
#   gtk_button_window.py TITLE X Y   (the window's position; the button sits at 40,30, 120x50)
# Beside it a list of one row at 180,30, 100x40: a label inside a list item inside the list.
# GDK_SCALE scales it all.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk  # noqa: E402

title = sys.argv[1] if len(sys.argv) > 1 else "gtk-button-window"
x = int(sys.argv[2]) if len(sys.argv) > 2 else 100
y = int(sys.argv[3]) if len(sys.argv) > 3 else 100

css = Gtk.CssProvider()
css.load_from_data(b"""
window { background: #202020; }
button, button:hover, button:active, button:focus { background: #c000c0; background-image: none; border: none; box-shadow: none;
         border-radius: 0; padding: 0; margin: 0; min-width: 0; min-height: 0;
         outline: none; color: #c000c0; text-shadow: none; }
button label { opacity: 0; }
""")
Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css,
                                         Gtk.STYLE_PROVIDER_PRIORITY_USER)

window = Gtk.Window(title=title)
window.set_default_size(300, 200)
window.set_resizable(False)
window.move(x, y)
fixed = Gtk.Fixed()
button = Gtk.Button(label="Pick")  # a label inside the button, drawn in the button's colour
button.set_size_request(120, 50)
fixed.put(button, 40, 30)
rows = Gtk.ListBox()
rows.add(Gtk.Label(label="row"))
rows.set_size_request(100, 40)
fixed.put(rows, 180, 30)
window.add(fixed)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
