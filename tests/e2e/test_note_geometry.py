"""A note's size and place as hands and screens change them: resized from its edges with the
mouse, brought back when it lies where no monitor is, and placed in logical pixels at a scale of 2."""

import os
import pathlib
import shutil
import subprocess

import pytest

from desktop import XDisplay, note, read_line_from_fd, stop_process, wait_until
from helpers import drag, stored_place_of, wait_for_live_page

def stored_place(pellora):
    stored = pellora.notes()[0]
    return tuple(int(stored[key]) for key in ("x", "y", "width", "height"))


def test_the_pointer_shows_the_resize_cursor_of_each_edge_and_corner(launch_pellora, desktop):
    from Xlib import display as xlib_display
    pellora = launch_pellora([note("edges", x=200, y=150)])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)
    connection = xlib_display.Display(desktop.env["DISPLAY"])
    connection.xfixes_query_version()

    def cursor():
        image = connection.xfixes_get_cursor_image(connection.screen().root)
        return image.xhot, image.yhot, tuple(image.cursor_image)

    def cursor_at(point, differs_from):
        desktop.run(["xdotool", "mousemove", str(200 + point[0]), str(150 + point[1])])
        return wait_until(lambda: (lambda now: now if now not in differs_from else None)(cursor()),
                          what=f"a cursor of its own at {point}")

    try:
        inside = cursor_at((160, 150), [])
        # Each edge and corner 2 px in has a cursor of its own, none the card's.
        edges = [inside]
        for point in [(318, 130), (160, 258), (318, 258), (2, 2)]:
            edges.append(cursor_at(point, edges))
        # 8 px in, the toolbar's drag handle is no resize edge.
        cursor_at((8, 8), edges[1:])
    finally:
        connection.close()


# A 320 by 260 note at (200, 150); a point 2 px inside each edge or corner, and the size after a drag
# of 80 by 60 from there.
@pytest.mark.parametrize("edge, press_at, size", [
    ("right", (318, 130), (400, 260)),
    ("bottom", (160, 258), (320, 320)),
    ("bottom-right", (318, 258), (400, 320)),
])
def test_a_drag_from_an_edge_resizes_the_note_and_notes_json_records_it(launch_pellora, desktop, edge, press_at,
                                                                        size):
    pellora = launch_pellora([note("resized", x=200, y=150)])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)

    drag(desktop, window, press_at, (80, 60), lambda geometry: geometry == (200, 150, *size))

    wait_until(lambda: stored_place(pellora) == (200, 150, *size),
               what=f"the {edge} drag's size in notes.json (now {stored_place(pellora)})")


def test_a_resize_stops_at_the_minimum_size(launch_pellora, desktop):
    pellora = launch_pellora([note("shrunk", x=200, y=150)])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)

    drag(desktop, window, (318, 258), (-300, -300), lambda geometry: geometry == (200, 150, 240, 180))

    wait_until(lambda: stored_place(pellora) == (200, 150, 240, 180),
               what=f"the minimum size in notes.json (now {stored_place(pellora)})")


def test_a_press_just_inside_the_top_left_corner_is_a_press_of_the_toolbar(launch_pellora, desktop):
    pellora = launch_pellora([note("moved", x=200, y=150)])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)

    # 8 px in from both edges: past the resize edges, on the toolbar's drag handle, which moves the note.
    drag(desktop, window, (8, 8), (120, 80), lambda geometry: geometry[0] >= 310 and geometry[1] >= 220)

    x, y, width, height = desktop.geometry(window)
    assert (width, height) == (320, 260)
    wait_until(lambda: stored_place(pellora) == (x, y, 320, 260),
               what=f"the moved note's place in notes.json (now {stored_place(pellora)})")


# The Xvfb screen is 1280 by 800.
@pytest.mark.parametrize("width, place", [
    (320.0, (960, 140, 320, 260)),
    # Wider than the screen: shrunk to its width.
    (9e300, (0, 140, 1280, 260)),
])
def test_a_note_stored_beyond_the_screen_opens_on_it_and_is_stored_there(launch_pellora, desktop, width, place):
    pellora = launch_pellora([note("far", x=5000, y=140, width=width)])

    (window,) = pellora.wait_for_windows(1)

    wait_until(lambda: desktop.geometry(window) == place,
               what=f"the note on the screen at {place} (now {desktop.geometry(window)})")
    wait_until(lambda: stored_place(pellora) == place, what=f"{place} in notes.json (now {stored_place(pellora)})")


def test_at_a_scale_of_2_the_stored_logical_place_is_twice_as_large_on_the_screen(launch_pellora, desktop):
    pellora = launch_pellora([note("scaled", x=160, y=140)], env={"GDK_SCALE": "2"})
    (window,) = pellora.wait_for_windows(1)

    wait_until(lambda: desktop.geometry(window) == (320, 280, 640, 520),
               what=f"the card at physical (320, 280), 640 by 520 (now {desktop.geometry(window)})")
    wait_for_live_page(pellora)
    assert stored_place(pellora) == (160, 140, 320, 260)

    # A resize of 80 by -60 physical pixels is 40 by -30 logical ones in the file (the card's bottom
    # is the screen's, 800 physical pixels down).
    drag(desktop, window, (636, 516), (80, -60), lambda geometry: geometry == (320, 280, 720, 460))
    wait_until(lambda: stored_place(pellora) == (160, 140, 360, 230),
               what=f"the logical size in notes.json (now {stored_place(pellora)})")


XORG_CONFIG = """
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Monitor"
    Identifier "Monitor0"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1920x1080" 173.00 1920 2048 2248 2576 1080 1083 1088 1120
    Modeline "1280x800" 83.50 1280 1352 1480 1680 800 803 809 831
EndSection
Section "Device"
    Identifier "Card0"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Screen"
    Identifier "Screen0"
    Device "Card0"
    Monitor "Monitor0"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1920x1080" "1280x800"
        Virtual 1920 1080
    EndSubSection
EndSection
"""


@pytest.fixture
def resizable_screen(tmp_path):
    """A second X server whose screen changes size with `xrandr -s`: Xorg with the dummy video
    driver at 1920x1080 (1280x800 is its other mode), managed by openbox. Xvfb has one fixed mode."""
    if shutil.which("Xorg") is None or not pathlib.Path("/usr/lib/xorg/modules/drivers/dummy_drv.so").exists():
        pytest.fail("Xorg and its dummy video driver are missing: run scripts/setup")
    if os.geteuid() != 0:
        pytest.skip("Xorg with a configuration of its own runs only as root")
    config = tmp_path / "xorg.conf"
    config.write_text(XORG_CONFIG)
    processes = []
    read_end, write_end = os.pipe()
    with open(tmp_path / "xorg.out", "wb") as out:
        processes.append(subprocess.Popen(
            ["Xorg", "-displayfd", str(write_end), "-config", str(config), "-noreset", "-nolisten", "tcp",
             "-novtswitch", "-sharevts", "-logfile", str(tmp_path / "xorg.log")],
            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, pass_fds=(write_end,),
            start_new_session=True))
    os.close(write_end)
    try:
        screen = XDisplay({"DISPLAY": ":" + read_line_from_fd(read_end, 20)})
    finally:
        os.close(read_end)
    processes.append(subprocess.Popen(["openbox", "--sm-disable"], env={**os.environ, **screen.env},
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, start_new_session=True))
    wait_until(lambda: "window id" in screen.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False),
               what="openbox manages the dummy screen")
    yield screen
    for process in reversed(processes):
        stop_process(process)


def test_shrinking_the_screen_brings_a_note_back_from_the_lost_part(launch_pellora, resizable_screen):
    screen = resizable_screen
    pellora = launch_pellora([note("right", x=1500, y=700), note("left", x=100, y=100)], env=screen.env)
    windows = wait_until(lambda: (lambda found: found if len(found) == 2 else None)(
        screen.windows_of(pellora.pid, "Pellora")), timeout=20, what="two note windows on the dummy screen")
    by_x = {screen.geometry(window)[0]: window for window in windows}
    right, left = by_x[1500], by_x[100]

    screen.run(["xrandr", "-s", "1280x800"])

    # Back inside 1280 by 800, the shortest way; the note that could be reached stays.
    wait_until(lambda: screen.geometry(right) == (960, 540, 320, 260),
               what=f"the note back on the smaller screen (now {screen.geometry(right)})")
    wait_until(lambda: [stored_place_of(pellora, "right"), stored_place_of(pellora, "left")]
               == [(960, 540, 320, 260), (100, 100, 320, 260)],
               what=lambda: f"the new place in notes.json (now {pellora.notes()})")
    assert screen.geometry(left) == (100, 100, 320, 260)


# A panel along the top of the screen, 60 px high, as a desktop's panel reserves its place.
PANEL = """
import sys
from Xlib import X, Xatom, display
screen_display = display.Display()
screen = screen_display.screen()
panel = screen.root.create_window(0, 0, screen.width_in_pixels, 60, 0, screen.root_depth, X.InputOutput)
atom = screen_display.intern_atom
panel.change_property(atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32, [atom("_NET_WM_WINDOW_TYPE_DOCK")])
panel.change_property(atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32,
                      [0, 0, 60, 0, 0, 0, 0, 0, 0, screen.width_in_pixels - 1, 0, 0])
panel.map()
screen_display.sync()
sys.stdin.read()
"""


def test_a_panel_that_appears_over_a_toolbar_moves_the_note_below_it(launch_pellora, desktop):
    pellora = launch_pellora([note("under", x=200, y=20), note("clear", x=600, y=300)])
    windows = pellora.wait_for_windows(2)
    by_x = {desktop.geometry(window)[0]: window for window in windows}
    wait_for_live_page(pellora)

    panel = subprocess.Popen(["/usr/bin/python3", "-c", PANEL], env={**os.environ, **desktop.env},
                             stdin=subprocess.PIPE)
    try:
        wait_until(lambda: desktop.geometry(by_x[200]) == (200, 60, 320, 260),
                   what=f"the note below the panel (now {desktop.geometry(by_x[200])})")
        wait_until(lambda: stored_place_of(pellora, "under") == (200, 60, 320, 260),
                   what=lambda: f"the place below the panel in notes.json (now {pellora.notes()})")
        assert desktop.geometry(by_x[600]) == (600, 300, 320, 260)
    finally:
        panel.stdin.close()
        panel.wait(10)
