"""The desktops of the matrix: a private display and session bus run by a real window manager, with
dunst as the notification server and, under xfwm4, xfce4-panel's status tray as the tray host.

`WindowManagerDesktop(name)` is a `desktop.Desktop` whose window manager is one of WINDOW_MANAGERS.
X11 window managers run on Xvfb; "mutter-wayland" is Mutter as a headless Wayland compositor, whose
Xwayland is the display the program and the X11 tools use, as under GNOME on Wayland."""

import json
import os
import signal

from gi.repository import GLib

from desktop import SCREEN, Desktop, wait_until

WINDOW_MANAGERS = ["openbox", "xfwm4", "kwin_x11", "mutter-x11", "mutter-wayland"]

# xfce4-panel with one panel along the top holding the status tray; without a configuration it
# asks on screen which one to use.
PANEL_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""

# The left button as the kernel's input events name it (BTN_LEFT).
LEFT_BUTTON = 0x110

XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"


class WindowManagerDesktop(Desktop):
    def __init__(self, window_manager):
        assert window_manager in WINDOW_MANAGERS, window_manager
        self.window_manager = window_manager
        self.wayland = window_manager == "mutter-wayland"
        self.tray_host = window_manager == "xfwm4"
        self.remote_desktop = None
        super().__init__(notifications=False, tray_watcher=False)
        try:
            self._start_desktop_services()
        except BaseException:
            self.close()
            raise

    def _session_env(self):
        """The environment of the desktop's own programs: a home of their own, settings in memory."""
        home = self.root / "wm-home"
        runtime = self.root / "wm-runtime"
        for directory in (home, runtime):
            directory.mkdir(mode=0o700, exist_ok=True)
        # Before Mutter on Wayland has started Xwayland, there is no DISPLAY yet.
        session = {key: value for key, value in self.env.items() if value is not None}
        return {**session, "HOME": str(home), "XDG_CONFIG_HOME": str(home / ".config"),
                "XDG_RUNTIME_DIR": str(runtime), "GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1"}

    def _start_xvfb(self):
        # Mutter on Wayland brings its own X server, started with it once the bus runs.
        return None if self.wayland else super()._start_xvfb()

    def _start_window_manager(self):
        env = self._session_env()
        if self.wayland:
            self._start_mutter_wayland(env)
        elif self.window_manager == "openbox":
            self._manage_screen(["openbox", "--sm-disable"], "openbox", env)
        elif self.window_manager == "xfwm4":
            # xfwm4 and the panel read their settings from xfconfd, which no bus activation starts here.
            config = self.root / "wm-home" / ".config" / "xfce4" / "xfconf" / "xfce-perchannel-xml"
            config.mkdir(parents=True)
            (config / "xfce4-panel.xml").write_text(PANEL_CONFIG)
            self._start_service([XFCONFD], "org.xfce.Xfconf", "xfconfd", env=env)
            self._manage_screen(["xfwm4", "--sm-client-disable"], "xfwm4", env)
        elif self.window_manager == "kwin_x11":
            self._manage_screen(["kwin_x11"], "kwin", env)
        else:
            self._manage_screen(["mutter", "--x11", "--sm-disable"], "mutter", env)
        # The workspace checks switch to a second workspace; KWin starts with one.
        if self.workspaces() < 2:
            self.run(["xdotool", "set_num_desktops", "2"])
            wait_until(lambda: self.workspaces() >= 2, what=f"{self.window_manager} has two workspaces")

    def _start_mutter_wayland(self, env):
        """Mutter runs a command once its Xwayland is up, with DISPLAY and XAUTHORITY set; the command
        writes them down and then keeps still, as Mutter ends with it."""
        w, h = SCREEN
        report = self.root / "xwayland"
        command = f'echo "$DISPLAY $XAUTHORITY" > {report}.new && mv {report}.new {report}; exec sleep infinity'
        self.mutter = self._spawn(["mutter", "--wayland", "--headless", "--virtual-monitor", f"{w}x{h}",
                                   "--wayland-display", "pellora-wayland", "--", "sh", "-c", command],
                                  "mutter", env=env)
        wait_until(report.exists, timeout=30, what="Mutter starts Xwayland")
        display, xauthority = report.read_text().split()
        self.display = display
        # A Wayland session as the program meets it under GNOME: the program still draws through Xwayland.
        self.env.update({"DISPLAY": display, "XAUTHORITY": xauthority, "XDG_SESSION_TYPE": "wayland",
                         "WAYLAND_DISPLAY": str(self.root / "wm-runtime" / "pellora-wayland")})

    def _start_desktop_services(self):
        env = self._session_env()
        self._start_service(["dunst"], "org.freedesktop.Notifications", "dunst", env=env)
        if self.tray_host:
            self._start_service(["xfce4-panel", "--disable-wm-check"], "org.kde.StatusNotifierWatcher",
                                "xfce4-panel", env=env)

    def _start_service(self, argv, bus_name, log_name, env=None):
        self._spawn(argv, log_name, env=env or self.env)
        wait_until(lambda: self.name_has_owner(bus_name), timeout=20, what=f"{bus_name} on the test bus")

    def close(self):
        super().close()
        # Mutter leads a process group of its own; its reporting command outlives it.
        if self.wayland:
            try:
                os.killpg(self.mutter.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    # -- a hand on the pointer -----------------------------------------------------------------

    def run(self, argv, check=True):
        """As XDisplay.run; under Wayland, xdotool's pointer commands go to the compositor instead."""
        if self.wayland and argv[:2] in (["xdotool", "mousemove"], ["xdotool", "mousedown"], ["xdotool", "mouseup"]):
            self._hand(argv[1:])
            return ""
        return super().run(argv, check)

    def _hand(self, words):
        """Moves and presses the pointer through Mutter's remote desktop input, as a person's device:
        XTEST input stays inside Xwayland, and Mutter starts a move or a resize only while the button
        it sees itself is down."""
        if self.remote_desktop is None:
            self.remote_desktop = self._remote_desktop_call("/org/gnome/Mutter/RemoteDesktop", "", "CreateSession",
                                                            None, "(o)")[0]
            self._remote_desktop_call(self.remote_desktop, ".Session", "Start")
            # Relative motion only (absolute motion needs a screen cast stream): first into the corner.
            self._remote_desktop_call(self.remote_desktop, ".Session", "NotifyPointerMotionRelative",
                                      GLib.Variant("(dd)", (-2.0 * SCREEN[0], -2.0 * SCREEN[1])))
            self.pointer = (0, 0)
        while words:
            if words[0] == "mousemove":
                x, y = int(words[1]), int(words[2])
                self._remote_desktop_call(self.remote_desktop, ".Session", "NotifyPointerMotionRelative",
                                          GLib.Variant("(dd)", (float(x - self.pointer[0]), float(y - self.pointer[1]))))
                self.pointer = (x, y)
                words = words[3:]
            else:
                assert words[1] == "1", words
                self._remote_desktop_call(self.remote_desktop, ".Session", "NotifyPointerButton",
                                          GLib.Variant("(ib)", (LEFT_BUTTON, words[0] == "mousedown")))
                words = words[2:]

    def _remote_desktop_call(self, path, interface, method, parameters=None, reply_type=None):
        return self.call("org.gnome.Mutter.RemoteDesktop", path, "org.gnome.Mutter.RemoteDesktop" + interface, method,
                         parameters, reply_type)

    # -- what the desktop shows ----------------------------------------------------------------

    def root_number(self, prop):
        """A number the window manager keeps on the root window, or None while it is unset."""
        out = self.run(["xprop", "-root", prop], check=False)
        return int(out.split("=")[1]) if "=" in out else None

    def workspaces(self):
        return self.root_number("_NET_NUMBER_OF_DESKTOPS") or 0

    def current_workspace(self):
        return self.root_number("_NET_CURRENT_DESKTOP")

    def notifications(self):
        """The notifications dunst has shown, oldest first, as (app_name, summary, body): every one on
        screen is closed first, as dunst's history holds only the closed ones."""
        self.run(["dunstctl", "close-all"])
        history = json.loads(self.run(["dunstctl", "history"]))["data"][0]
        return [(entry["appname"]["data"], entry["summary"]["data"], entry["body"]["data"])
                for entry in reversed(history)]
