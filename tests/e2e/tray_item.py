"""The program's tray item as a tray host sees it: its properties and its menu over D-Bus."""

from gi.repository import GLib

from desktop import wait_until

ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"


class TrayItem:
    def __init__(self, desktop, pid):
        self.desktop = desktop
        self.name = f"{ITEM_INTERFACE}-{pid}-1"

    def wait_until_registered(self):
        """Waits until the item has registered with the tray watcher, as a panel would show it."""
        wait_until(lambda: f"{self.name}/StatusNotifierItem" in self.desktop.tray_items(),
                   what=f"{self.name} registered with the tray watcher")
        return self

    def properties(self):
        return self.desktop.call(self.name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                                 GLib.Variant("(s)", (ITEM_INTERFACE,)), "(a{sv})")[0]

    def call(self, method, *arguments):
        """Calls a method of the item itself (Activate, SecondaryActivate, ContextMenu)."""
        self.desktop.call(self.name, "/StatusNotifierItem", ITEM_INTERFACE, method,
                          GLib.Variant("(ii)", arguments), "()")

    def menu(self):
        """The entries of the menu, top to bottom, as (id, properties)."""
        path = self.properties()["Menu"]
        _, (_, _, children) = self.desktop.call(self.name, path, MENU_INTERFACE, "GetLayout",
                                                GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return [(item_id, properties) for item_id, properties, _ in children]

    def click(self, label):
        """Chooses the entry with this label, as a host does when the user clicks it."""
        (item_id,) = [item_id for item_id, properties in self.menu() if properties.get("label") == label]
        self.desktop.call(self.name, self.properties()["Menu"], MENU_INTERFACE, "Event",
                          GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("s", ""), 0)), "()")
