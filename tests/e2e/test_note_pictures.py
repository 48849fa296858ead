"""Notes that rest as pictures: an idle note shows a picture of its own page, the same pixels as the
live page, and becomes live again under the pointer, on a click or when what it shows changes,
without losing a key typed meanwhile. The pictures are cached privately and only for open notes; a
hidden note holds none, in the cache or in the X server, and a file at a picture's name that is not
the picture it should be is never shown nor written through."""

import os
import shutil
import struct
import subprocess
import zlib

import gi
import pytest
from Xlib import display as xlib_display

from conftest import EXECUTABLE
from desktop import note, wait_until
from helpers import (BUTTON, BUTTON_GAP, DELAY, TOOLBAR_END, TOOLBAR_HEIGHT, TOOLBAR_MIDDLE, active_name,
                     face, launched_windows, now_ms, park_pointer, restart, resting, wait_for_face, web_processes,
                     window_manager_paused)

gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf  # noqa: E402

# The status line at the foot of the card, shown while the pointer is inside.
STATUS_HEIGHT = 23
# The card's border radius in the page's style.
CARD_RADIUS = 12

LIST = "Groceries for the weekend\nOat milk, bread and apples\nCall the dentist"


# -- looking at the screen -----------------------------------------------------------------------

_roots = {}


def grab(desktop, area):
    """The RGB bytes of an area of the screen (x, y, width, height), as the X server holds them."""
    if desktop.display not in _roots:
        _roots[desktop.display] = Gdk.Display.open(desktop.display).get_default_screen().get_root_window()
    x, y, width, height = area
    pixbuf = Gdk.pixbuf_get_from_window(_roots[desktop.display], x, y, width, height)
    pixels, stride, channels = pixbuf.get_pixels(), pixbuf.get_rowstride(), pixbuf.get_n_channels()
    rows = [pixels[row * stride:row * stride + width * channels] for row in range(height)]
    if channels == 3:
        return b"".join(rows)
    return b"".join(bytes(value for index, value in enumerate(row) if index % channels < 3) for row in rows)


def changed_pixels(before, after, step):
    """How many pixels of two grabs of one area differ by more than step on some channel."""
    return sum(max(abs(before[offset + channel] - after[offset + channel]) for channel in range(3)) > step
               for offset in range(0, min(len(before), len(after)), 3))


def visibly_changed(before, after):
    """A change a person sees, unlike the rounding between two renderings of one page."""
    return changed_pixels(before, after, step=8) >= 20


def toolbar(desktop, window):
    x, y, width, _ = desktop.geometry(window)
    return x, y, width, TOOLBAR_HEIGHT


def red_edge(desktop, window):
    """Whether the card's left border, halfway down, has the due note's red rather than a grey ink."""
    x, y, _, height = desktop.geometry(window)
    red, green, _ = grab(desktop, (x, y + height // 2, 1, 1))
    return red - green > 50


def corner_rim(area, radius=CARD_RADIUS):
    """Whether a pixel offset of a grab of area lies in one of the card's four rounded corners."""
    _, _, width, height = area

    def inside(offset):
        x, y = (offset // 3) % width, (offset // 3) // width
        return (x < radius or x >= width - radius) and (y < radius or y >= height - radius)
    return inside


# -- faces, focus and pointer --------------------------------------------------------------------



def pictures(pellora):
    return pellora.home / ".cache" / "app.pellora.notes" / "pictures"


POINTER_LOOK = "-pointer"


def cached(pellora):
    """The resting pictures in the cache; each has its pointer look beside it."""
    if not pictures(pellora).is_dir():
        return []
    return sorted(path.name for path in pictures(pellora).iterdir()
                  if path.suffix == ".png" and POINTER_LOOK not in path.name)


def pointer_look(name):
    """Its name carries the picture's size at its end, as every picture's does."""
    digest, size = name.rsplit("-", 1)
    return f"{digest}{POINTER_LOOK}-{size}"


def opaque_pixels(path):
    """The RGB bytes of a PNG's fully opaque pixels by offset in an RGB grab, the rest left out."""
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(str(path))
    pixels, stride = pixbuf.get_pixels(), pixbuf.get_rowstride()
    found = {}
    for y in range(pixbuf.get_height()):
        for x in range(pixbuf.get_width()):
            at = y * stride + x * 4
            if pixels[at + 3] == 255:
                found[(y * pixbuf.get_width() + x) * 3] = pixels[at:at + 3]
    return found


def content_of(pellora, note_id):
    return next(stored["content"] for stored in pellora.notes() if stored["id"] == note_id)


def pixmap_bytes(desktop, window):
    """The bytes of the pixmaps the X server keeps for the program that made window (X-Resource)."""
    connection = xlib_display.Display(desktop.display)
    try:
        return connection.res_query_client_pixmap_bytes(window).bytes
    finally:
        connection.close()


def png(width, height, rgba=(200, 40, 40, 255)):
    """A PNG of one colour, built row by row: even a huge one costs the test little memory."""
    row = b"\0" + bytes(rgba) * width
    compressor = zlib.compressobj()
    pixels = b"".join(compressor.compress(row) for _ in range(height)) + compressor.flush()

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", pixels) + chunk(b"IEND", b""))


def png_size(path):
    """(width, height) from a PNG file's header."""
    return struct.unpack(">II", path.read_bytes()[16:24])


def command(pellora, *options):
    """Runs `pellora <options>` beside the running program, as the launcher would."""
    done = subprocess.run([str(EXECUTABLE), *options], env=pellora.env, capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stderr


def leftmost(desktop, windows):
    return min(windows, key=lambda window: desktop.geometry(window)[0])


def first_face(desktop, window):
    return wait_until(lambda: face(desktop, window), what="the note's first face")


# -- the tests -----------------------------------------------------------------------------------

def test_a_resting_note_shows_the_same_pixels_as_its_live_page(launch_pellora, desktop, elsewhere):
    pellora, (window,) = resting(launch_pellora, desktop, elsewhere,
                                 [note("shown", x=120, y=100, content=LIST, pinned=True)])
    area = desktop.geometry(window)
    picture = grab(desktop, area)
    assert cached(pellora), "the resting note's picture is in the cache"

    # Without its picture and with a delay longer than the test, the note stays live unhovered.
    shutil.rmtree(pictures(pellora))
    process = restart(pellora, PELLORA_PICTURE_DELAY_MS="60000")
    (window,) = launched_windows(desktop, process, 1)
    elsewhere.after_start()
    wait_for_face(desktop, [window], "live")
    assert desktop.geometry(window) == area

    # The photograph antialiases the rim of the rounded corners differently from the screen: a few
    # dozen pixels there differ. Everything else (paper, border, text, pin marks) is identical.
    in_corner = corner_rim(area)

    def differing_outside_corners():
        live = grab(desktop, area)
        return [offset for offset in range(0, len(live), 3)
                if live[offset:offset + 3] != picture[offset:offset + 3] and not in_corner(offset)]
    try:
        wait_until(lambda: not differing_outside_corners(), timeout=10,
                   what="the live page's pixels equal the picture's")
    except AssertionError:
        differing = differing_outside_corners()
        width = area[2]
        where = [((offset // 3) % width, (offset // 3) // width) for offset in differing[:10]]
        raise AssertionError(f"{len(differing)} pixels outside the corners differ, first at {where}") from None


def test_a_resting_note_keeps_its_page_as_the_pointer_finds_it_which_the_live_page_then_shows(
        launch_pellora, desktop, elsewhere):
    pellora, (window,) = resting(launch_pellora, desktop, elsewhere, [note("look", x=120, y=100, content=LIST)])
    (name,) = cached(pellora)
    look = pictures(pellora) / pointer_look(name)
    assert look.stat().st_mode & 0o777 == 0o600
    x, y, width, height = area = desktop.geometry(window)
    resting_card = grab(desktop, area)
    expected = opaque_pixels(look)
    in_corner = corner_rim(area)
    # The toolbar and the status line: it is not the resting picture.
    assert sum(bytes(resting_card[offset:offset + 3]) != bytes(rgb) for offset, rgb in expected.items()) >= 20

    desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2)])
    wait_for_face(desktop, [window], "live")

    def differing():
        live = grab(desktop, area)
        return [offset for offset, rgb in expected.items()
                if bytes(live[offset:offset + 3]) != bytes(rgb) and not in_corner(offset)]
    try:
        wait_until(lambda: not differing(), timeout=10, what="the live page under the pointer shows its pointer look")
    except AssertionError:
        found = differing()
        where = [((offset // 3) % width, (offset // 3) // width) for offset in found[:10]]
        raise AssertionError(f"{len(found)} pixels outside the corners differ, first at {where}") from None


def test_the_pointer_brings_a_resting_note_to_life_and_typing_there_is_kept_in_it(launch_pellora, desktop, elsewhere):
    # The other note is the last one, which the program focuses at start; this one is left alone.
    pellora, windows = resting(launch_pellora, desktop, elsewhere,
                               [note("used", x=120, y=100, content=LIST), note("other", x=520, y=100)])
    window = leftmost(desktop, windows)
    x, y, width, height = area = desktop.geometry(window)
    resting_strip = grab(desktop, toolbar(desktop, window))
    resting_card = grab(desktop, area)
    before = set(cached(pellora))

    # The hand-over shows no flash and no jump: the card's body, between the toolbar and the status
    # line that the pointer brings, stays as it was while the page comes back and after.
    # A few pixels clear of both, whose borders show with them.
    body = (x + CARD_RADIUS, y + TOOLBAR_HEIGHT + 4, width - 2 * CARD_RADIUS,
            height - TOOLBAR_HEIGHT - STATUS_HEIGHT - 8)
    resting_body = grab(desktop, body)

    def live_with_the_same_body():
        assert grab(desktop, body) == resting_body, "the card's body changed while its page came back"
        return face(desktop, window) == "live"
    desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2)])
    wait_until(live_with_the_same_body, interval=0.005, what="the note live under the pointer")
    wait_until(lambda: visibly_changed(resting_strip, grab(desktop, toolbar(desktop, window))),
               what="the toolbar shown under the pointer")
    assert grab(desktop, body) == resting_body, "the live page's body is the picture's"

    # Below the last line: the caret goes to the end of the text.
    desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height - 50), "click", "1"])
    desktop.run(["xdotool", "type", "--delay", "20", " zqsaved"])
    wait_until(lambda: pellora.notes()[0]["content"] == LIST + " zqsaved", what="the typed word in notes.json")

    # Typing and leaving at once: the note rests only once its page has saved.
    desktop.run(["xdotool", "type", "--delay", "20", " zqleft"])
    elsewhere.take_focus()
    park_pointer(desktop)
    wait_for_face(desktop, [window], "picture", what="once the focus and the pointer left ")
    assert pellora.notes()[0]["content"] == LIST + " zqsaved zqleft", "saved before the picture shows"
    rested_card = grab(desktop, area)
    assert visibly_changed(resting_card, rested_card), "the new picture shows the typed words"
    # The picture of the text before goes, the one of the text now comes.
    wait_until(lambda: (lambda after: len(before - after) == 1 and len(after - before) == 1)(set(cached(pellora))),
               what=f"one picture replaced of {before} (now {cached(pellora)})")

    # The next start shows that picture at once: it was made of the saved text.
    process = restart(pellora)
    window = leftmost(desktop, launched_windows(desktop, process, 2))
    assert first_face(desktop, window) == "picture"
    wait_until(lambda: grab(desktop, area) == rested_card, what="the picture from before on screen")


def test_a_click_and_keys_typed_at_once_into_a_resting_note_are_all_kept(launch_pellora, desktop, elsewhere):
    notes = [note("typed", x=120, y=100, content="Plan"), note("other", x=520, y=100, content="Other")]
    pellora, _ = resting(launch_pellora, desktop, elsewhere, notes)
    # Started again on its picture, the note has no page yet; the program focuses the other note,
    # the last one, at start.
    process = restart(pellora)
    windows = launched_windows(desktop, process, 2)
    window = leftmost(desktop, windows)
    assert first_face(desktop, window) == "picture"
    elsewhere.after_start()
    wait_for_face(desktop, windows, "picture")
    x, y, width, height = desktop.geometry(window)

    # The first word goes to a page never loaded, the others to pages that rested before: a few
    # rounds, as the hand-over races the page.
    words = [f"zq{ordinal}lettercounts" for ordinal in ("one", "two", "three", "four", "five")]
    for word in words:
        desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height - 50), "click", "1"])
        # The keys follow as soon as the window manager has given the note the keyboard, well before
        # its page can take them; typed sooner they would go to the window that had the focus.
        wait_until(lambda: active_name(desktop) == "Pellora", interval=0.005, what="the note focused by the click")
        desktop.run(["xdotool", "type", "--delay", "0", word])
        try:
            wait_until(lambda: word in pellora.notes()[0]["content"], timeout=10, what=f"{word!r} in notes.json")
        except AssertionError:
            raise AssertionError(f"typed {word!r}, notes.json holds {pellora.notes()[0]['content']!r}") from None
        elsewhere.take_focus()
        park_pointer(desktop)
        wait_for_face(desktop, [window], "picture", what="between the rounds ")

    content = pellora.notes()[0]["content"]
    for word in words:
        content = content.replace(word, "", 1)
    assert content == "Plan", pellora.notes()[0]["content"]


def test_the_note_focused_at_start_rests_until_keys_come_and_keeps_them(launch_pellora, desktop, elsewhere):
    notes = [note("other", x=120, y=100, content="Other"), note("focused", x=520, y=100, content="Plan")]
    pellora, _ = resting(launch_pellora, desktop, elsewhere, notes)
    # The program focuses the last note as it shows it; nobody has touched a note yet.
    process = restart(pellora)
    windows = launched_windows(desktop, process, 2)
    focused = max(windows, key=lambda window: desktop.geometry(window)[0])
    wait_until(lambda: active_name(desktop) == "Pellora", what="the focus the program takes at start")
    assert first_face(desktop, focused) == "picture"
    assert not web_processes(process.pid), "no web engine for the program's own focus"

    # Typed at once, without the pointer: the keys wait for the page and go into the note.
    desktop.run(["xdotool", "type", "--delay", "20", " zqkept"])
    wait_until(lambda: content_of(pellora, "focused") == "Plan zqkept",
               what=f"the typed word in notes.json (now {content_of(pellora, 'focused')!r})")
    assert face(desktop, focused) == "live"


def test_a_start_without_pictures_that_nobody_touches_makes_them_and_ends_the_web_engine(
        launch_pellora, desktop, elsewhere):
    # The default rest delay: the notes do not wait for it while nobody has used one.
    pellora = launch_pellora([note(f"new{index}", x=120 + 300 * index, y=100, content=f"Note {index}")
                              for index in range(3)])
    windows = pellora.wait_for_windows(3)
    elsewhere.after_start()
    wait_for_face(desktop, windows, "picture", what="with nobody at the notes ")
    assert len(cached(pellora)) == 3
    wait_until(lambda: not web_processes(pellora.pid), timeout=20, what="the web engine ended")


def test_a_start_without_pictures_shows_every_card_before_any_web_engine(launch_pellora, desktop):
    notes = [note(f"first{index}", x=120 + 300 * index, y=100, content=f"Card {index}") for index in range(3)]
    # Until the window manager maps the windows, their pages wait: what each window shows at once
    # can be looked at before any page exists. (A start nobody touches goes on from the card to the
    # page and the page's picture: test_a_start_without_pictures_that_nobody_touches_...)
    with window_manager_paused(desktop):
        pellora = launch_pellora(notes)
        # Unmapped, GTK's own leader window is found too: the notes' windows are those with a face.
        windows = wait_until(lambda: (lambda found: found if len(found) == 3 else None)(
            [window for window in desktop.windows_of(pellora.pid, "Pellora", visible=False)
             if face(desktop, window)]), what="3 note windows made")
        wait_for_face(desktop, windows, "card")
        assert not web_processes(pellora.pid), "no web engine before the cards are on screen"
        assert pellora.stop() == 0
    assert not cached(pellora), "a native card is never kept as a picture"


def test_a_reminder_falling_due_while_a_note_rests_shows_on_it(launch_pellora, desktop, elsewhere):
    due_at = now_ms() + 8_000
    pellora, (window,) = resting(launch_pellora, desktop, elsewhere,
                                 [note("due", x=120, y=100, content="Call the bank", reminderAt=due_at)])
    assert now_ms() < due_at, "rested before the reminder's time"
    area = desktop.geometry(window)
    before = grab(desktop, area)
    (first_picture,) = cached(pellora)
    assert not red_edge(desktop, window)

    wait_for_face(desktop, [window], "live", timeout=30, what="once the reminder falls due ")
    wait_until(lambda: red_edge(desktop, window), what="the card marked due")
    assert visibly_changed(before, grab(desktop, area))

    # At rest again its picture is a new one, of the due card.
    elsewhere.take_focus()
    park_pointer(desktop)
    wait_for_face(desktop, [window], "picture", what="resting again ")
    assert red_edge(desktop, window), "the new picture shows the due card"
    wait_until(lambda: (lambda names: len(names) == 1 and first_picture not in names)(cached(pellora)),
               what=f"the picture of the due card in place of {first_picture} (now {cached(pellora)})")


@pytest.mark.parametrize("button", ["hide", "complete"])
def test_pictures_are_private_and_kept_only_for_open_notes(launch_pellora, desktop, elsewhere, button):
    notes = [note("gone", x=120, y=100, content="Put away"), note("kept", x=520, y=100, content="Still here")]
    umask = os.umask(0)
    try:
        pellora, windows = resting(launch_pellora, desktop, elsewhere, notes)
    finally:
        os.umask(umask)
    both = cached(pellora)
    assert len(both) == 2 and all(name.endswith(".png") for name in both), both
    assert pictures(pellora).stat().st_mode & 0o777 == 0o700
    for name in both:
        for kept in (name, pointer_look(name)):
            assert (pictures(pellora) / kept).stat().st_mode & 0o777 == 0o600, kept

    window = leftmost(desktop, windows)
    x, y, width, height = desktop.geometry(window)
    strip = grab(desktop, toolbar(desktop, window))
    desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2)])
    wait_until(lambda: visibly_changed(strip, grab(desktop, toolbar(desktop, window))), what="the toolbar")
    # The toolbar shows at once in the pointer look; until the page is live its strip moves the note.
    wait_for_face(desktop, [window], "live")
    from_right = {"complete": 0, "hide": 1}[button]
    button_x = width - TOOLBAR_END - from_right * (BUTTON + BUTTON_GAP) - BUTTON // 2
    desktop.run(["xdotool", "mousemove", str(x + button_x), str(y + TOOLBAR_MIDDLE), "click", "1"])
    member = {"complete": "completed", "hide": "hidden"}[button]
    wait_until(lambda: pellora.notes()[0][member] is True, what=f'"{member}": true in notes.json')
    # At once, not at the next start.
    wait_until(lambda: len(cached(pellora)) == 1, what=f"the put away note's picture removed (now {cached(pellora)})")

    process = restart(pellora)
    (window,) = launched_windows(desktop, process, 1)
    (kept,) = wait_until(lambda: (lambda names: names if len(names) == 1 else None)(cached(pellora)),
                         what=f"only one picture left of {both} (now {cached(pellora)})")
    assert kept in both
    assert sorted(path.name for path in pictures(pellora).iterdir() if path.suffix == ".png") \
        == sorted([kept, pointer_look(kept)])
    # It is the open note's: once that note rests again its picture stands as it was.
    elsewhere.after_start()
    wait_for_face(desktop, [window], "picture")
    assert cached(pellora) == [kept]


def test_resting_notes_hold_no_pixmap_once_drawn_and_hidden_ones_no_picture_until_shown_again(launch_pellora, desktop,
                                                                                                elsewhere):
    notes = [note("first", x=120, y=100, content=LIST), note("second", x=520, y=100, content="Other")]
    pellora, windows = resting(launch_pellora, desktop, elsewhere, notes)
    _, _, width, height = desktop.geometry(windows[0])
    shown = [grab(desktop, desktop.geometry(window)) for window in windows]
    # The X server holds a picture's pixels only a moment after they are drawn; the windows go on
    # showing them.
    wait_until(lambda: pixmap_bytes(desktop, windows[0]) < width * height * 4,
               what=f"the pictures' pixmaps let go (now {pixmap_bytes(desktop, windows[0])})")
    assert [grab(desktop, desktop.geometry(window)) for window in windows] == shown
    # Uncovered once they went, a note draws the same picture again.
    away = desktop.geometry(elsewhere.window)
    x, y, _, _ = desktop.geometry(windows[0])
    desktop.run(["xdotool", "windowmove", str(elsewhere.window), str(x), str(y)])
    wait_until(lambda: desktop.geometry(elsewhere.window) != away, what="the other program's window over the note")
    desktop.run(["xdotool", "windowmove", str(elsewhere.window), str(away[0]), str(away[1])])
    wait_until(lambda: grab(desktop, desktop.geometry(windows[0])) == shown[0], what="the note drawn again as it was")
    assert len(cached(pellora)) == 2

    command(pellora, "--hide-all")
    wait_until(lambda: not pellora.windows(), what="every note hidden")
    assert cached(pellora) == [], "a hidden note keeps no picture"

    # Shown again, each note comes back and rests as a picture made anew.
    command(pellora, "--show-all")
    windows = pellora.wait_for_windows(2)
    elsewhere.take_focus()
    wait_for_face(desktop, windows, "picture", what="shown again ")
    wait_until(lambda: len(cached(pellora)) == 2, what=f"both pictures made again (now {cached(pellora)})")


def test_a_picture_file_larger_than_its_window_is_refused_and_made_again(launch_pellora, desktop, elsewhere):
    pellora, (window,) = resting(launch_pellora, desktop, elsewhere, [note("big", x=120, y=100, content=LIST)])
    _, _, width, height = desktop.geometry(window)
    (name,) = cached(pellora)
    assert png_size(pictures(pellora) / name) == (width, height)
    assert pellora.stop() == 0
    # 144 MB of pixels once decoded, at the name of a picture of this note as it is.
    (pictures(pellora) / name).write_bytes(png(6000, 6000))

    process = pellora.launch_again()
    (window,) = launched_windows(desktop, process, 1)
    # The program's own card, then the page, in place of a picture that does not fit.
    assert first_face(desktop, window) != "picture", "the picture that does not fit is not shown"
    elsewhere.after_start()
    wait_for_face(desktop, [window], "picture", what="resting again ")
    wait_until(lambda: cached(pellora) == [name] and png_size(pictures(pellora) / name) == (width, height),
               what="the picture made again at its size")
    assert pixmap_bytes(desktop, window) < 4 * width * height * 4, "nothing of the planted file is held"


def test_a_link_at_a_pictures_name_is_neither_read_nor_written_through(launch_pellora, desktop, elsewhere):
    pellora, (window,) = resting(launch_pellora, desktop, elsewhere, [note("linked", x=120, y=100, content=LIST)])
    (name,) = cached(pellora)
    assert pellora.stop() == 0
    # A good picture of the note, with bytes after its end that a write of the cache would not keep.
    target = pellora.home / "picture elsewhere.png"
    planted = (pictures(pellora) / name).read_bytes() + b"kept as it was"
    target.write_bytes(planted)
    (pictures(pellora) / name).unlink()
    (pictures(pellora) / name).symlink_to(target)

    process = pellora.launch_again()
    (window,) = launched_windows(desktop, process, 1)
    assert first_face(desktop, window) != "picture", "a picture reached through a link is not shown"
    elsewhere.after_start()
    wait_for_face(desktop, [window], "picture", what="resting again ")
    wait_until(lambda: (pictures(pellora) / name).exists() and not (pictures(pellora) / name).is_symlink(),
               what="the picture written in place of the link")
    assert target.read_bytes() == planted, "the file the link led to is left alone"


def test_at_scale_two_a_picture_has_the_windows_pixels_and_shows_at_the_next_start(launch_pellora, desktop,
                                                                                   elsewhere):
    pellora, (window,) = resting(launch_pellora, desktop, elsewhere, [note("scaled", x=60, y=50, content=LIST)],
                                 env={**DELAY, "GDK_SCALE": "2"})
    _, _, width, height = desktop.geometry(window)
    (name,) = cached(pellora)
    assert png_size(pictures(pellora) / name) == (width, height)

    process = restart(pellora)
    (window,) = launched_windows(desktop, process, 1)
    assert first_face(desktop, window) == "picture"


def test_a_picture_folder_that_leads_elsewhere_is_not_used_and_the_notes_stay_live(launch_pellora, desktop,
                                                                                   elsewhere):
    pellora, _ = resting(launch_pellora, desktop, elsewhere, [note("live", x=120, y=100, content=LIST)])
    assert len(cached(pellora)) == 1
    assert pellora.stop() == 0
    moved = pellora.home / "pictures elsewhere"
    pictures(pellora).rename(moved)
    pictures(pellora).symlink_to(moved)
    there = sorted(path.name for path in moved.iterdir())

    process = pellora.launch_again()
    (window,) = launched_windows(desktop, process, 1)
    assert first_face(desktop, window) != "picture"
    wait_for_face(desktop, [window], "live")
    line = f"pictures of resting notes not kept: {pictures(pellora)} is a symbolic link\n"
    wait_until(lambda: line in pellora.stderr(1), what=f"the refusal on standard error (now {pellora.stderr(1)!r})")
    assert pellora.stderr(1).count(line) == 1
    assert sorted(path.name for path in moved.iterdir()) == there, "nothing read, written or removed there"
