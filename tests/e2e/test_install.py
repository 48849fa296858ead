"""Installed like a desktop program: `cmake --install` into a temporary prefix, the desktop's own
validators, the Debian package made from the same tree by CPack, and the unpacked program started."""

import gzip
import os
import pathlib
import re
import signal
import subprocess

import pytest

from conftest import BUILD_DIR, EXECUTABLE
from desktop import APP_ID, wait_until

ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
# Relative to the prefix; the autostart entry goes to <prefix>/etc unless the prefix is /usr.
INSTALLED = {
    "bin/pellora",
    f"etc/xdg/autostart/{APP_ID}.desktop",
    f"share/applications/{APP_ID}.desktop",
    f"share/metainfo/{APP_ID}.metainfo.xml",
    "share/man/man1/pellora.1.gz",
    "share/doc/pellora/copyright",
    "share/doc/pellora/changelog.gz",
    f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    *(f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png" for size in ICON_SIZES),
}


def run(argv, **options):
    return subprocess.run([str(word) for word in argv], capture_output=True, text=True, timeout=300, **options)


def files_under(root):
    return {str(path.relative_to(root)) for path in root.rglob("*") if path.is_file()}


def version():
    return run([EXECUTABLE, "--version"]).stdout.split()[-1]


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    root = tmp_path_factory.mktemp("prefix")
    installed = run(["cmake", "--install", BUILD_DIR, "--prefix", root])
    assert installed.returncode == 0, installed.stderr
    return root


@pytest.fixture(scope="module")
def package(tmp_path_factory):
    out = tmp_path_factory.mktemp("package")
    made = run(["cpack", "--config", BUILD_DIR / "CPackConfig.cmake", "-B", out])
    assert made.returncode == 0, made.stdout + made.stderr
    (deb,) = out.glob("*.deb")
    return deb


def test_install_puts_every_file_in_place(prefix):
    assert files_under(prefix) == INSTALLED
    assert (prefix / "bin/pellora").stat().st_mode & 0o111
    assert run([prefix / "bin/pellora", "--version"]).stdout == f"Pellora {version()}\n"
    metainfo = (prefix / f"share/metainfo/{APP_ID}.metainfo.xml").read_text()
    assert f'<release version="{version()}"' in metainfo
    # Each size is rendered at its size from the one source.
    for size in ICON_SIZES:
        png = (prefix / f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png").read_bytes()
        assert int.from_bytes(png[16:20], "big") == int.from_bytes(png[20:24], "big") == size


@pytest.mark.parametrize("validator, path", [
    (["desktop-file-validate"], f"share/applications/{APP_ID}.desktop"),
    (["desktop-file-validate"], f"etc/xdg/autostart/{APP_ID}.desktop"),
    (["appstreamcli", "validate", "--no-net"], f"share/metainfo/{APP_ID}.metainfo.xml"),
    (["man", "--warnings", "-E", "UTF-8", "-l"], "share/man/man1/pellora.1.gz"),
], ids=["desktop entry", "autostart entry", "AppStream metadata", "manual page"])
def test_validators_pass(prefix, validator, path):
    checked = run([*validator, prefix / path], env={"PATH": "/usr/bin:/bin", "MANWIDTH": "80", "LANG": "C.UTF-8"})

    assert checked.returncode == 0, checked.stdout + checked.stderr
    # desktop-file-validate and man speak only of problems.
    if validator[0] != "appstreamcli":
        assert checked.stderr == "" and (validator[0] == "man" or checked.stdout == "")


def test_every_launch_in_the_entries_is_an_option_the_program_knows(prefix):
    usage = run([EXECUTABLE, "--help"]).stdout
    entries = [prefix / f"share/applications/{APP_ID}.desktop", prefix / f"etc/xdg/autostart/{APP_ID}.desktop"]
    launches = [line.split("=", 1)[1] for entry in entries for line in entry.read_text().splitlines()
                if line.startswith("Exec=")]

    assert launches == ["pellora", "pellora --new-note", "pellora --show-all", "pellora --hide-all", "pellora --all-notes",
                        "pellora"]
    for launch in launches:
        for option in launch.split()[1:]:
            assert re.search(rf"^\s+{option}\s", usage, re.MULTILINE), option
    manual = gzip.decompress((prefix / "share/man/man1/pellora.1.gz").read_bytes()).decode()
    assert "new\\-note" in manual and f"{version()}" in manual


def test_the_package_holds_the_install_under_usr_with_dependencies_from_the_libraries(package, prefix):
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    assert package.name == f"pellora_{version()}_{arch}.deb"

    listed = run(["dpkg-deb", "-c", package]).stdout.splitlines()
    files = {line.split()[-1].removeprefix("./") for line in listed if not line.startswith("d")}
    expected = {path if path.startswith("etc/") else "usr/" + path for path in INSTALLED}
    assert files == expected
    assert run(["dpkg-deb", "-f", package, "Version"]).stdout.strip() == version()
    # Read by dpkg-shlibdeps from the shared libraries the program links, versions included.
    depends = dict(re.fullmatch(r"(\S+)(?: \((.*)\))?", item.strip()).groups()
                   for item in run(["dpkg-deb", "-f", package, "Depends"]).stdout.split(","))
    assert {"libgtk-3-0", "libwebkit2gtk-4.1-0", "libdbusmenu-glib4", "libx11-6", "libc6"} <= depends.keys()
    assert depends["libgtk-3-0"].startswith(">= ")
    conffiles = run(["dpkg-deb", "-I", package, "conffiles"]).stdout
    assert conffiles.split() == [f"/etc/xdg/autostart/{APP_ID}.desktop"]


def test_lintian_reports_no_error(package):
    checked = run(["lintian", "--no-tag-display-limit", package])

    errors = [line for line in checked.stdout.splitlines() if line.startswith("E:")]
    assert errors == [], checked.stdout


def test_the_unpacked_program_starts_and_opens_its_first_note(package, tmp_path, launch_pellora, desktop):
    root = tmp_path / "root"
    unpacked = run(["dpkg-deb", "-x", package, root])
    assert unpacked.returncode == 0, unpacked.stderr
    # The metadata, the launcher's entry it names and the icons, as a software centre reads them.
    tree = run(["appstreamcli", "validate-tree", "--no-net", root])
    assert tree.returncode == 0, tree.stdout + tree.stderr

    pellora = launch_pellora(argv=[str(root / "usr/bin/pellora")])

    (window,) = pellora.wait_for_windows(1)
    assert desktop.geometry(window) == (160, 140, 320, 260)
    (stored,) = pellora.notes()
    assert (stored["x"], stored["y"], stored["hidden"]) == (160.0, 140.0, False)
    assert pellora.stop() == 0


# Openbox's runner of the autostart entries (it needs python3-xdg), in the architecture's folder.
AUTOSTART_RUNNER = next(pathlib.Path("/usr/lib").glob("*/openbox-xdg-autostart"), "openbox-xdg-autostart")


def instances_of(executable):
    """Pids of the processes running that executable."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and pathlib.Path(os.readlink(entry / "exe")) == executable:
                found.append(int(entry.name))
        except OSError:
            continue
    return found


@pytest.mark.parametrize("turned_off", [False, True, "program removed"],
                         ids=["at login", "turned off by the user", "left behind by a removal"])
def test_the_autostart_entry_starts_the_program_at_login(prefix, desktop, tmp_path, turned_off):
    home = tmp_path / "home"
    (home / ".config/autostart").mkdir(parents=True)
    if turned_off is True:
        # What a desktop's startup settings write: the entry again, hidden, under the user's own name.
        entry = (prefix / f"etc/xdg/autostart/{APP_ID}.desktop").read_text()
        (home / f".config/autostart/{APP_ID}.desktop").write_text(entry + "Hidden=true\n")
    runtime = tmp_path / "runtime"
    runtime.mkdir(mode=0o700)
    env = {**desktop.env, "HOME": str(home), "XDG_RUNTIME_DIR": str(runtime), "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1",
           "XDG_CONFIG_DIRS": str(prefix / "etc/xdg"), "PATH": f"{prefix / 'bin'}:/usr/bin:/bin"}
    if turned_off == "program removed":
        # `apt remove` keeps the entry, a configuration file, until a purge: TryExec= has it skipped.
        env["PATH"] = "/usr/bin:/bin"

    # What openbox's session runs at login.
    listed = run([AUTOSTART_RUNNER, "--list"], env=env).stdout
    assert ("[ ] Pellora" if turned_off else "[*] Pellora") in listed, listed
    if turned_off:
        assert ("Hidden" if turned_off is True else "TryExec") in listed
        return

    program = prefix / "bin/pellora"
    # Not through pipes: the program it starts keeps what it inherits.
    with open(tmp_path / "autostart.log", "wb") as log:
        assert subprocess.run([AUTOSTART_RUNNER], env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                              timeout=60).returncode == 0
    (pid,) = wait_until(lambda: instances_of(program), what="pellora started at login")
    try:
        wait_until(lambda: desktop.windows_of(pid, "Pellora"), 20, what="its first note on the desktop")
        assert (home / f".local/share/{APP_ID}/notes.json").exists()
    finally:
        os.kill(pid, signal.SIGTERM)
        wait_until(lambda: not instances_of(program), 20, what="pellora ended")
