"""End-to-end tests: the real build/pellora on a private X11 desktop, driven as a person would.

Run them with Debian's Python (the one with python3-gi and python3-dbusmock):

    PELLORA_BUILD_DIR=build /usr/bin/python3 -m pytest -q tests/e2e

or through CTest (`ctest --test-dir build -R e2e`), which passes the build directory.

Fixtures and helpers for writing tests here:

- `desktop` (session): one `desktop.Desktop` for the whole run: Xvfb at 1280x800x24 on a free
  display, openbox, a private session bus, the dbusmock notification daemon and the test tray
  watcher (status_notifier_watcher.py). Useful members:
    desktop.env                       DISPLAY and DBUS_SESSION_BUS_ADDRESS
    desktop.notifications()           [(app_name, summary, body)] received so far, oldest first
    desktop.clear_notifications()
    desktop.tray_items()              ["<bus name><object path>"] registered with the watcher
    desktop.call(name, path, interface, method, GLib.Variant args, reply signature)
    desktop.run([...])                runs an X11 tool (xdotool, xprop, ...) on the display
    desktop.windows_of(pid, name)     visible client windows of a process, X ids
    desktop.geometry(window)          (x, y, width, height) of a client window on the screen
    desktop.xprop(window, property)   the property's value as xprop prints it, or None
- `launch_pellora` (per test): launch_pellora(notes=None, user=None, data_home=None, env=None,
  argv=None) starts build/pellora with its own HOME and XDG_DATA_HOME in a fresh directory and
  gives a `Pellora`. `notes` is written to notes.json first: a list of note dicts (see `note(...)`)
  or a text written as it is. `user` runs the program as that unprivileged user when the tests run
  as root, who writes anywhere (tests of unwritable directories need it; without root the tests
  run unprivileged already). `data_home` replaces XDG_DATA_HOME. `argv` runs another program of the
  build in the same setting (such as PAGE_CALL_PROBE, see test_page_permissions.py). Every process
  is stopped after the test.
- `start_pellora(desktop, notes=None, ...)`: the same start on another desktop, such as a
  `window_managers.WindowManagerDesktop` (a window manager of each common desktop, dunst, and
  xfce4-panel's tray; see test_desktop_matrix.py); the caller closes the `Pellora`.
- `Pellora`: .process, .pid, .home, .data_dir, .notes_file, .notes() (the parsed list),
  .stderr() and .stdout() (captured so far), .windows() (visible windows titled "Pellora"),
  .wait_for_windows(count), .wait_for_exit(), .stop(sig) (gives the exit status), and
  .launch_again() (another process with the same HOME and data).
- `bus_service` (per test): bus_service(script, *args) starts a session bus of its own and runs the
  script of this folder on it with the arguments (a stand-in desktop service), waits until it prints "ready", and
  gives a `BusService`: .address (for DBUS_SESSION_BUS_ADDRESS), .printed() (its lines so far),
  .send(line) (to its standard input), .also(script, *args) (another service on the same bus, with
  the same .printed() and .send()). All end after the test.
- `other_window` (per test): other_window(title, floating=False) opens a window of another program
  and gives its X id, for focus and stacking to compete with; all close after the test.
- `scene` (per test): a `Scene`, a data home with a place outside it under the desktop's root, for
  tests of notes.json and the data directory in odd states; USER and LOCK go with it.
- `running_instances()`: pids of every process running build/pellora.
- `wait_until(condition, timeout, what=...)`: polls until condition() is true and gives its value;
  use it for every wait on the program, never a fixed sleep.
- `note(id, x=.., y=.., hidden=.., completed=.., pinned=.., content=.., **other members)`.

What several test files do with the program (wait for live pages, activate, type, drag, read a
note's face or stored place, find the web processes) is in helpers.py; a test file imports from
conftest.py, desktop.py and helpers.py, never from another test file.
"""

import json
import os
import pathlib
import pwd
import signal
import stat
import subprocess
import tempfile

import pytest
from gi.repository import Gio, GLib

from desktop import APP_ID, BUS_CONFIG, HERE, Desktop, note, stop_process, wait_until, write_notes  # noqa: F401
from helpers import Elsewhere, OtherWindows, park_pointer

REPO = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("PELLORA_BUILD_DIR", REPO / "build")).resolve()
EXECUTABLE = BUILD_DIR / "pellora"
PAGE_CALL_PROBE = BUILD_DIR / "tests" / "e2e" / "page_call_probe"


def running_instances():
    """Pids of every process running the executable under test."""
    pids = []
    for entry in pathlib.Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and pathlib.Path(os.readlink(entry / "exe")) == EXECUTABLE:
                pids.append(int(entry.name))
        except OSError:
            continue
    return sorted(pids)


class Pellora:
    def __init__(self, desktop, root, env, user, argv):
        self.desktop = desktop
        self.root = root
        self.env = env
        self.user = user
        self.argv = argv
        self.home = pathlib.Path(env["HOME"])
        self.data_dir = pathlib.Path(env["XDG_DATA_HOME"]) / APP_ID
        self.notes_file = self.data_dir / "notes.json"
        self.launched = []
        self.process = self._start()
        self.pid = self.process.pid

    def _start(self):
        index = len(self.launched)
        argv = self.argv
        if self.user and os.geteuid() == 0:
            entry = pwd.getpwnam(self.user)
            argv = ["setpriv", f"--reuid={entry.pw_uid}", f"--regid={entry.pw_gid}", "--clear-groups", "--"] + argv
        with open(self.root / f"stdout{index}", "wb") as out, open(self.root / f"stderr{index}", "wb") as err:
            process = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.launched.append(process)
        return process

    def launch_again(self):
        """Starts another process on the same HOME and data; gives that process."""
        return self._start()

    def stdout(self, index=0):
        return (self.root / f"stdout{index}").read_text(errors="replace")

    def stderr(self, index=0):
        return (self.root / f"stderr{index}").read_text(errors="replace")

    def notes(self):
        return json.loads(self.notes_file.read_text())["notes"]

    def windows(self):
        return self.desktop.windows_of(self.pid, "Pellora")

    def wait_for_windows(self, count, timeout=20):
        """Waits until exactly count note windows are visible and gives them."""
        return wait_until(lambda: (lambda found: found if len(found) == count else None)(self.windows()),
                          timeout, what=lambda: f"{count} visible Pellora windows (stderr: {self.stderr()!r})")

    def wait_for_exit(self, timeout=20):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"pellora still runs after {timeout} s") from None

    def stop(self, sig=signal.SIGTERM, timeout=20):
        """Sends sig and gives the exit status."""
        if self.process.poll() is None:
            self.process.send_signal(sig)
        return self.wait_for_exit(timeout)

    def close(self):
        for process in self.launched:
            stop_process(process)


class Service:
    """A stand-in desktop service of this folder, run on a private bus."""

    def __init__(self, script, args, address, log):
        self.log = log
        with open(log, "wb") as out:
            self.process = subprocess.Popen(["/usr/bin/python3", str(HERE / script), *args],
                                            env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": address},
                                            stdin=subprocess.PIPE, stdout=out, stderr=subprocess.STDOUT)
        wait_until(lambda: "ready" in self.printed(), what=f"{script} owns its name")

    def printed(self):
        return self.log.read_text().splitlines()

    def send(self, line):
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()


class BusService(Service):
    """A session bus of its own with its first service; `also` runs more services on it."""

    def __init__(self, script, args, root):
        self.root = root
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                    text=True)
        self.address = self.bus.stdout.readline().strip()
        assert self.address, "dbus-daemon gave no address"
        self.others = []
        super().__init__(script, args, self.address, root / f"{script}.log")

    def also(self, script, *args):
        service = Service(script, args, self.address, self.root / f"{script}.log")
        self.others.append(service)
        return service

    def close(self):
        for service in [self, *self.others]:
            stop_process(service.process)
        stop_process(self.bus)


@pytest.fixture
def bus_service(tmp_path):
    started = []

    def start(script, *args):
        started.append(BusService(script, args, tmp_path))
        return started[-1]

    yield start
    for service in started:
        service.close()


# Tests that need a place the program cannot reach run it as this user when the tests run as root
# (root reaches everything); without root the program runs as the tests' own user and the modes alone
# keep it out.
USER = "nobody"
LOCK = "pellora.lock"


class Scene:
    """A directory under the desktop's root holding the data home and a place outside it."""

    def __init__(self, desktop):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="store-", dir=desktop.root))
        self.root.chmod(0o755)
        self.data_home = self.root / "share"
        self.data = self.data_home / APP_ID
        self.outside = self.root / "outside"
        self.notes = self.data / "notes.json"
        self.holder = None  # a lock another process holds, as an open file
        self.data.mkdir(parents=True)
        self.outside.mkdir()

    def give_to_user(self, *paths):
        """The paths, or everything made so far, become the program's user's, as a user's own data would be."""
        if os.geteuid() != 0:
            return
        entry = pwd.getpwnam(USER)
        for path in paths or [self.root, *self.root.rglob("*")]:
            os.chown(path, entry.pw_uid, entry.pw_gid, follow_symlinks=False)

    def snapshot(self):
        """Every entry with its type and its link target, bytes or mode: a replaced, followed or
        rewritten entry shows."""
        found = {}

        def visit(path):
            info = path.lstat()
            name = str(path.relative_to(self.root))
            if stat.S_ISLNK(info.st_mode):
                found[name] = ("link", os.readlink(path))
            elif stat.S_ISREG(info.st_mode):
                found[name] = ("file", path.read_bytes())
            elif stat.S_ISDIR(info.st_mode):
                found[name] = ("directory", stat.S_IMODE(info.st_mode))
                try:
                    children = sorted(path.iterdir())
                except PermissionError:  # a blocked directory, when the tests do not run as root
                    children = []
                for child in children:
                    visit(child)
            else:
                found[name] = (stat.S_IFMT(info.st_mode),)

        visit(self.root)
        return found

    def restore_modes(self):
        """Lets the desktop's clean-up remove what the tests blocked."""
        for path in [self.root, *self.root.rglob("*")]:
            if not path.is_symlink():
                path.chmod(0o755)


@pytest.fixture
def scene(desktop):
    made = Scene(desktop)
    yield made
    if made.holder:
        made.holder.close()
    made.restore_modes()


@pytest.fixture(scope="session")
def desktop():
    if not EXECUTABLE.exists():
        pytest.exit(f"{EXECUTABLE} is missing: build it first or set PELLORA_BUILD_DIR", 2)
    session = Desktop()
    yield session
    session.close()


def start_pellora(desktop, notes=None, user=None, data_home=None, env=None, argv=None):
    """Starts the program on desktop as launch_pellora does; the caller closes the `Pellora`."""
    # Under the desktop's own directory, which an unprivileged user may enter.
    root = pathlib.Path(tempfile.mkdtemp(prefix="run-", dir=desktop.root))
    root.chmod(0o755)
    home = root / "home"
    runtime = root / "runtime"
    home.mkdir(mode=0o755)
    runtime.mkdir(mode=0o700)
    full_env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "LANG": "C.UTF-8",
        "HOME": str(home),
        "XDG_DATA_HOME": str(data_home or home / ".local" / "share"),
        "XDG_RUNTIME_DIR": str(runtime),
        # The test desktop has no accessibility bus; GTK would warn about it on stderr.
        "NO_AT_BRIDGE": "1",
        **desktop.env,
        **(env or {}),
    }
    if notes is not None:
        write_notes(pathlib.Path(full_env["XDG_DATA_HOME"]) / APP_ID, notes)
    if user and os.geteuid() == 0:
        entry = pwd.getpwnam(user)
        for path in [runtime, home, *home.rglob("*")]:
            os.chown(path, entry.pw_uid, entry.pw_gid)
    return Pellora(desktop, root, full_env, user, argv or [str(EXECUTABLE)])


@pytest.fixture
def launch_pellora(desktop):
    started = []

    def launch(notes=None, user=None, data_home=None, env=None, argv=None):
        started.append(start_pellora(desktop, notes, user, data_home, env, argv))
        return started[-1]

    yield launch
    for pellora in started:
        pellora.close()


@pytest.fixture
def other_window(desktop):
    """other_window(title, floating=False) opens a window of another program and gives its X id."""
    windows = OtherWindows(desktop)
    yield windows.open
    windows.close()


@pytest.fixture
def elsewhere(desktop):
    park_pointer(desktop)
    other = Elsewhere(desktop)
    yield other
    other.close()


@pytest.fixture(scope="module")
def accessibility_bus(desktop, tmp_path_factory):
    """An accessibility bus with its registry, as a desktop session has one; gives its address."""
    root = tmp_path_factory.mktemp("accessibility")
    (root / "bus.conf").write_text(BUS_CONFIG.format(bus_type="accessibility", socket_dir=root))
    bus = subprocess.Popen(["dbus-daemon", f"--config-file={root / 'bus.conf'}", "--nofork", "--print-address"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    address = bus.stdout.readline().strip()
    registry = subprocess.Popen(["/usr/libexec/at-spi2-registryd"],
                                env={**os.environ, **desktop.env, "AT_SPI_BUS_ADDRESS": address},
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)

    def registry_runs():
        reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "NameHasOwner", GLib.Variant("(s)", ("org.a11y.atspi.Registry",)), None,
                                     Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    wait_until(registry_runs, what="the accessibility registry on its bus")
    yield address
    connection.close_sync(None)
    stop_process(registry)
    stop_process(bus)
