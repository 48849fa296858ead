"""A private X11 desktop for running the real program: Xvfb, openbox, a session bus with a
notification server and a tray watcher, and the helpers that look at what the program shows.

Used by the end-to-end tests (through conftest.py) and by bench/startup_memory.py. Runs under
/usr/bin/python3, which has Debian's python3-gi and python3-dbusmock."""

import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
APP_ID = "app.pellora.notes"
SCREEN = (1280, 800)

# Anyone may connect: tests run the program as an unprivileged user on the same bus.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{bus_type}</type>
  <listen>unix:dir={socket_dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Timeout(AssertionError):
    pass


def wait_until(condition, timeout=10.0, interval=0.05, what=None):
    """Calls condition until it gives a true value, which is returned; fails after timeout seconds.
    `what` names the condition; a callable is asked at the failure, to tell the state then."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            said = what() if callable(what) else what
            raise Timeout(f"not within {timeout} s: {said or getattr(condition, '__name__', 'condition')}")
        time.sleep(interval)


def read_line_from_fd(fd, timeout):
    """Reads one line a child writes to the pipe end fd (for -displayfd and --print-address)."""
    data = b""
    deadline = time.monotonic() + timeout
    os.set_blocking(fd, False)
    while not data.endswith(b"\n"):
        try:
            chunk = os.read(fd, 256)
        except BlockingIOError:
            chunk = None
        if chunk == b"":
            break
        if chunk:
            data += chunk
        elif time.monotonic() >= deadline:
            raise Timeout("the child did not report where it listens")
        else:
            time.sleep(0.02)
    return data.decode().strip()


class XDisplay:
    """The X11 tools on one display; `env` holds its DISPLAY."""

    def __init__(self, env):
        self.env = env

    def run(self, argv, check=True):
        """Runs an X11 tool on this display and gives its standard output."""
        result = subprocess.run(argv, env={**os.environ, **self.env}, capture_output=True, text=True, timeout=20)
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(argv)} failed: {result.stderr.strip()}")
        return result.stdout

    def windows_of(self, pid, name=None, visible=True):
        """Client windows whose _NET_WM_PID is pid (and whose title is name), as X ids."""
        argv = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--pid", str(pid)]
        windows = [int(line) for line in self.run(argv, check=False).split()]
        # Compared here: xdotool's title search matches a title it cannot read (one in Chinese) to anything.
        return [window for window in windows if name is None or self.xprop(window, "_NET_WM_NAME") == f'"{name}"']

    def geometry(self, window):
        """(x, y, width, height) of the client window on the screen."""
        fields = {}
        for line in self.run(["xwininfo", "-id", str(window)]).splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def xprop(self, window, prop):
        """The value of one property as xprop prints it after '=' or ':', or None when unset."""
        out = self.run(["xprop", "-id", str(window), prop], check=False).strip()
        for separator in (" = ", ": "):
            if separator in out:
                return out.split(separator, 1)[1]
        return None


class Desktop(XDisplay):
    """Xvfb with openbox, a private session bus, the dbusmock notification daemon and the test
    tray watcher. `env` holds DISPLAY and DBUS_SESSION_BUS_ADDRESS for programs run on it."""

    def __init__(self, notifications=True, tray_watcher=True):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="pellora-desktop-"))
        self.root.chmod(0o755)
        self.processes = []
        self.display = self._start_xvfb()
        self.env = {"DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self._start_bus()}
        self.bus = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self._start_window_manager()
        if notifications:
            self._start_service([sys.executable, "-m", "dbusmock", "--template", "notification_daemon"],
                                "org.freedesktop.Notifications", "notifications")
        if tray_watcher:
            self._start_service([sys.executable, str(HERE / "status_notifier_watcher.py")],
                                "org.kde.StatusNotifierWatcher", "tray-watcher")

    # -- start and stop ----------------------------------------------------------------------

    def _spawn(self, argv, log_name, env=None, pass_fds=()):
        log = open(self.root / f"{log_name}.log", "wb")
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                   env={**os.environ, **(env or {})}, pass_fds=pass_fds,
                                   start_new_session=True)
        log.close()
        self.processes.append(process)
        return process

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        w, h = SCREEN
        # -displayfd picks a free display number and writes it; -br gives a black root window.
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{w}x{h}x24", "-nolisten", "tcp",
                     "-br", "-ac"], "xvfb", pass_fds=(write_end,))
        os.close(write_end)
        try:
            return ":" + read_line_from_fd(read_end, 20)
        finally:
            os.close(read_end)

    def _start_bus(self):
        sockets = self.root / "bus"
        sockets.mkdir(mode=0o755)
        config = self.root / "bus.conf"
        config.write_text(BUS_CONFIG.format(bus_type="session", socket_dir=sockets))
        read_end, write_end = os.pipe()
        self._spawn(["dbus-daemon", f"--config-file={config}", "--nofork", f"--print-address={write_end}"],
                    "bus", pass_fds=(write_end,))
        os.close(write_end)
        try:
            return read_line_from_fd(read_end, 20)
        finally:
            os.close(read_end)

    def _start_window_manager(self):
        self._manage_screen(["openbox", "--sm-disable"], "openbox", self.env)

    def _manage_screen(self, argv, name, env):
        """Starts the window manager and waits until it manages the screen. Now and then one cannot
        open a display that Xvfb has just said is ready ("Unable to open display"); a new Xvfb serves.
        A loaded machine (a build beside the tests) may keep it from taking the screen for seconds."""
        def log():
            return (self.root / f"{name}.log").read_text(errors="replace")[-500:]
        for attempt in range(3):
            manager = self._spawn(argv, name, env={**env, "DISPLAY": self.display})
            wait_until(lambda: manager.poll() is not None
                       or "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False),
                       30, what=lambda: f"{name} manages the screen (its log: {log()!r})")
            if manager.poll() is None:
                return
            if attempt == 2:
                raise Timeout(f"{name} ended: {log()!r}")
            self.display = self._start_xvfb()
            self.env["DISPLAY"] = self.display

    def _start_service(self, argv, bus_name, log_name):
        self._spawn(argv, log_name, env=self.env)
        wait_until(lambda: self.name_has_owner(bus_name), what=f"{bus_name} on the test bus")

    def close(self):
        self.bus.close_sync(None)
        for process in reversed(self.processes):
            stop_process(process)
        shutil.rmtree(self.root, ignore_errors=True)

    # -- the bus -----------------------------------------------------------------------------

    def call(self, name, path, interface, method, parameters=None, reply_type=None):
        reply = self.bus.call_sync(name, path, interface, method, parameters,
                                   GLib.VariantType(reply_type) if reply_type else None,
                                   Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack() if reply is not None else None

    def name_has_owner(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]

    def notifications(self):
        """The notifications shown so far, oldest first, as (app_name, summary, body)."""
        calls = self.call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                          "org.freedesktop.DBus.Mock", "GetCalls", None, "(a(tsav))")[0]
        return [(args[0], args[3], args[4]) for _, method, args in calls if method == "Notify"]

    def clear_notifications(self):
        self.call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                  "org.freedesktop.DBus.Mock", "ClearCalls")

    def tray_items(self):
        """The items registered with the tray watcher, as "<bus name><object path>"."""
        reply = self.call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                          "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")),
                          "(v)")
        return list(reply[0])


def stop_process(process, timeout=10):
    """Ends a process this harness started: SIGTERM, then SIGKILL when it lingers."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return process.returncode


def process_tree(pid):
    """pid and all its descendants that are alive now."""
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        parent = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(parent, []).append(int(entry.name))
    tree, pending = [], [pid]
    while pending:
        current = pending.pop()
        tree.append(current)
        pending.extend(children.get(current, []))
    return tree


def note(note_id, x=160.0, y=140.0, hidden=False, completed=False, pinned=False, content="", **extra):
    """One note as notes.json holds it."""
    return {"id": note_id, "content": content, "color": "yellow", "x": float(x), "y": float(y),
            "width": 320.0, "height": 260.0, "pinned": pinned, "hidden": hidden, "completed": completed,
            "reminderAt": None, "reminderFiredAt": None, "createdAt": 1700000000000,
            "updatedAt": 1700000000000, **extra}


def write_notes(data_dir, notes):
    """Writes notes.json: a list of note dicts as a store document, or a text as it is."""
    data_dir = pathlib.Path(data_dir)
    data_dir.mkdir(parents=True, exist_ok=True)
    text = notes if isinstance(notes, str) else json.dumps({"notes": notes}, indent=2, ensure_ascii=False)
    (data_dir / "notes.json").write_text(text)
