"""The tray item and its menu, driven over D-Bus the way a panel drives them."""

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from conftest import BUILD_DIR  # noqa: E402
from desktop import note, wait_until  # noqa: E402
from tray_item import TrayItem  # noqa: E402


def icon_as_argb():
    """The default window icon the build rendered, in the tray protocol's ARGB byte order."""
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(str(BUILD_DIR / "config" / "icons" / "32x32.png"))
    assert pixbuf.get_has_alpha() and pixbuf.get_rowstride() == pixbuf.get_width() * 4
    rgba = pixbuf.get_pixels()
    argb = bytearray()
    for at in range(0, len(rgba), 4):
        argb += bytes((rgba[at + 3], rgba[at], rgba[at + 1], rgba[at + 2]))
    return pixbuf.get_width(), pixbuf.get_height(), list(argb)


def describe(entry):
    _, properties = entry
    if properties.get("type") == "separator":
        return "separator"
    return (properties["label"], properties.get("enabled", True), properties.get("shortcut"))


def test_the_item_shows_its_id_tooltip_icon_and_menu_and_clicks_only_open_the_menu(launch_pellora, desktop):
    pellora = launch_pellora([note("aaaa")])
    pellora.wait_for_windows(1)

    tray = TrayItem(desktop, pellora.pid).wait_until_registered()

    properties = tray.properties()
    assert (properties["Id"], properties["Title"], properties["Category"], properties["Status"]) == (
        "pellora-tray", "Pellora", "ApplicationStatus", "Active")
    icon = icon_as_argb()
    assert properties["IconPixmap"] == [icon]
    _, tooltip_icon, tooltip_title, tooltip_text = properties["ToolTip"]
    assert (tooltip_icon, tooltip_title, tooltip_text) == ([icon], "Pellora", "")
    assert properties["ItemIsMenu"] is True
    assert [describe(entry) for entry in tray.menu()] == [
        ("New Note", True, [["Control", "Shift", "N"]]),
        ("Show All Notes", True, None),
        ("Hide All Notes", True, None),
        ("All Notes", True, None),
        "separator",
        ("Quit", True, None),
    ]

    # A panel that calls the item on a click gets an answer and nothing else happens.
    for method in ("Activate", "SecondaryActivate", "ContextMenu"):
        tray.call(method, 10, 10)
    tray.click("New Note")
    pellora.wait_for_windows(2)
    assert len(pellora.notes()) == 2


def test_the_menu_makes_hides_shows_and_quits(launch_pellora, desktop):
    pellora = launch_pellora([note("open", x=100, y=100), note("hidden", x=500, y=300, hidden=True),
                              note("done", hidden=True, completed=True)])
    pellora.wait_for_windows(1)
    tray = TrayItem(desktop, pellora.pid).wait_until_registered()

    tray.click("New Note")
    tray.click("New Note")
    pellora.wait_for_windows(3)
    assert len(pellora.notes()) == 5

    tray.click("Hide All Notes")
    wait_until(lambda: not pellora.windows(), what="every note window hidden")
    assert all(stored["hidden"] for stored in pellora.notes())

    tray.click("Show All Notes")
    windows = pellora.wait_for_windows(4)
    assert (500, 300) in [desktop.geometry(window)[:2] for window in windows]
    assert [stored["hidden"] for stored in pellora.notes()] == [False, False, True, False, False]

    tray.click("Quit")
    assert pellora.wait_for_exit() == 0


def test_without_a_tray_host_the_program_says_so_once_and_the_item_comes_with_the_host(launch_pellora, bus_service):
    # A desktop with a notification server but nothing that shows tray items, as GNOME without an extension.
    desktop_bus = bus_service("silent_notification_server.py")
    pellora = launch_pellora([note("aaaa")], env={"DBUS_SESSION_BUS_ADDRESS": desktop_bus.address})
    pellora.wait_for_windows(1)

    def tray_lines():
        return [line for line in pellora.stderr().splitlines() if "tray" in line]

    assert wait_until(tray_lines, what="the line about the missing tray host") == [
        "no tray host is running: the tray icon appears when one starts; until then New Note, Show All Notes, "
        "Hide All Notes, All Notes and Quit are on the command line (pellora --help)"]

    watcher = desktop_bus.also("status_notifier_watcher.py")
    wait_until(lambda: any(line.startswith(f"registered org.kde.StatusNotifierItem-{pellora.pid}-")
                           for line in watcher.printed()), what="the item registered with the host that came")
    assert len(tray_lines()) == 1
