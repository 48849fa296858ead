"""What the stand-in desktop services of these tests share: they speak on the session bus that
DBUS_SESSION_BUS_ADDRESS names, print "ready" once they own their name and a line for what they do,
for the tests to wait on, and some take commands, one word each, on standard input."""

import os
import sys

from gi.repository import Gio, GLib


def say(*words):
    print(*words, flush=True)


def session_bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def interface(xml):
    """The first interface that introspection XML describes."""
    return Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]


def serve(connection, bus_name, on_command=None):
    """Owns bus_name and runs until the name is lost or standard input ends, handing every word that
    arrives on standard input to on_command."""
    loop = GLib.MainLoop()

    def on_input(channel, condition):
        # Unbuffered: every command that has arrived is handled now, none left waiting in a buffer.
        data = os.read(sys.stdin.fileno(), 4096)
        if not data:
            loop.quit()
            return False
        for command in data.decode().split():
            on_command(command)
        return True

    if on_command:
        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN,
                          on_input)
    Gio.bus_own_name_on_connection(connection, bus_name, Gio.BusNameOwnerFlags.NONE, lambda *_: say("ready"),
                                   lambda *_: loop.quit())
    loop.run()
