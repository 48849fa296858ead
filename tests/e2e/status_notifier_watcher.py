"""A StatusNotifierWatcher for the tests: owns org.kde.StatusNotifierWatcher on the session bus,
claims that a host is present, and records the items that register, dropping an item when its
owner leaves the bus. Tests read RegisteredStatusNotifierItems, or the "registered <item>" lines it
prints.

Prints "ready" once it owns its name. Run with /usr/bin/python3 and DBUS_SESSION_BUS_ADDRESS pointing
at the test bus."""

from gi.repository import Gio, GLib

from stand_in import interface, say, serve, session_bus

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""
WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_INTERFACE = "org.kde.StatusNotifierWatcher"


class Watcher:
    def __init__(self, connection):
        self.connection = connection
        self.items = []  # "<bus name><object path>", in order of registration
        self.watches = {}
        connection.register_object(WATCHER_PATH, interface(WATCHER_XML), self.on_call, self.on_get_property, None)

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        (service,) = parameters.unpack()
        if method == "RegisterStatusNotifierItem":
            # An item names either its bus name or, more often, only its object path.
            item = sender + service if service.startswith("/") else service + "/StatusNotifierItem"
            if item not in self.items:
                self.items.append(item)
                self.watch_owner(sender)
                self.emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
                say("registered", item)
        invocation.return_value(None)

    def watch_owner(self, owner):
        if owner in self.watches:
            return
        self.watches[owner] = Gio.bus_watch_name_on_connection(
            self.connection, owner, Gio.BusNameWatcherFlags.NONE, None, self.on_owner_vanished)

    def on_owner_vanished(self, connection, owner):
        Gio.bus_unwatch_name(self.watches.pop(owner))
        for item in [item for item in self.items if item.startswith(owner + "/")]:
            self.items.remove(item)
            self.emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (item,)))

    def emit(self, signal, parameters):
        self.connection.emit_signal(None, WATCHER_PATH, WATCHER_INTERFACE, signal, parameters)

    def on_get_property(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)


def main():
    connection = session_bus()
    watcher = Watcher(connection)
    serve(connection, "org.kde.StatusNotifierWatcher")
    del watcher


if __name__ == "__main__":
    main()
