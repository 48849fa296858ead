"""A resting note handed back to its page: it comes back as it rested, scrolled and with its caret
where they were, and what the person did to the picture meanwhile, a click, keys, a drag of the
window, a drop from another program, reaches the note as it would have reached the live page, even
when the program is asked to end during the hand-over."""

import os
import subprocess
import sys

import pytest

from desktop import wait_until
from desktop import note as stored_note
from helpers import (BUTTON, TOOLBAR_END, TOOLBAR_MIDDLE, activate, drag, face, launched_windows, park_pointer,
                     restart, resting, type_into, wait_for_face, web_processes)

LINES = "\n".join(f"line {number}" for number in range(1, 41))

# Another program that drags the text given to it from the label in its window.
DRAG_SOURCE = """
import sys
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk
window = Gtk.Window(title="drag source")
window.set_default_size(160, 80)
window.move(900, 60)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
box.drag_source_add_text_targets()
box.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_text(sys.argv[1], -1))
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""


def content_of(pellora, note_id):
    return next(stored["content"] for stored in pellora.notes() if stored["id"] == note_id)


def line_holding(pellora, word, note_id="a"):
    """The number of the line of the stored note that holds word."""
    (number,) = [index + 1 for index, line in enumerate(content_of(pellora, note_id).split("\n")) if word in line]
    return number


def typed(desktop, text):
    desktop.run(["xdotool", "type", "--delay", "20", text])


def rest_scrolled_to_the_middle(desktop, window):
    """Scrolls the live page under the pointer well down its text, then lets it rest."""
    x, y, width, height = desktop.geometry(window)
    desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2)])
    wait_for_face(desktop, [window], "live", what="under the pointer ")
    desktop.run(["xdotool", "click", "--repeat", "6", "--delay", "30", "5"])
    park_pointer(desktop)
    wait_for_face(desktop, [window], "picture", what="scrolled ")


def test_a_click_on_a_line_seen_in_the_picture_lands_on_that_line(launch_pellora, desktop, elsewhere):
    pellora, (window,) = resting(launch_pellora, desktop, elsewhere, [stored_note("a", content=LINES)])
    rest_scrolled_to_the_middle(desktop, window)

    x, y, width, height = desktop.geometry(window)
    desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1"])
    typed(desktop, " zqclicked")
    wait_until(lambda: "zqclicked" in pellora.notes()[0]["content"], what="the typed word stored")
    # Scrolled to the top, the page shows lines 1 to 9 and the middle of the card is line 5.
    assert line_holding(pellora, "zqclicked") > 12


def test_a_scrolled_note_rests_and_comes_back_there_after_a_restart(launch_pellora, desktop, elsewhere):
    # The other note is the last one, which the program focuses at start.
    notes = [stored_note("a", x=120, y=100, content=LINES), stored_note("other", x=520, y=100)]
    pellora, windows = resting(launch_pellora, desktop, elsewhere, notes)
    window = min(windows, key=lambda each: desktop.geometry(each)[0])
    rest_scrolled_to_the_middle(desktop, window)
    x, y, width, height = area = desktop.geometry(window)

    # The next start shows the scrolled picture at once, with no page behind it.
    process = restart(pellora)
    window = min(launched_windows(desktop, process, 2), key=lambda each: desktop.geometry(each)[0])
    assert wait_until(lambda: face(desktop, window), what="the note's first face") == "picture"
    assert desktop.geometry(window) == area
    elsewhere.after_start()

    desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1"])
    typed(desktop, " zqrestarted")
    wait_until(lambda: "zqrestarted" in content_of(pellora, "a"), what="the typed word stored")
    assert line_holding(pellora, "zqrestarted") > 12


def test_keys_come_back_to_the_caret_of_a_long_note(launch_pellora, desktop, elsewhere):
    pellora, (window,) = resting(launch_pellora, desktop, elsewhere, [stored_note("a", content=LINES)])
    x, y, width, height = desktop.geometry(window)
    desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1"])
    wait_for_face(desktop, [window], "live", what="clicked ")
    desktop.run(["xdotool", "key", "ctrl+Home", *["Down"] * 16, "End"])
    typed(desktop, " zqfirst")
    elsewhere.take_focus()
    park_pointer(desktop)
    wait_until(lambda: "zqfirst" in pellora.notes()[0]["content"], what="the first word stored")
    wait_for_face(desktop, [window], "picture", what="with the caret on line 17 ")

    activate(desktop, window)
    typed(desktop, " zqsecond")
    wait_until(lambda: "zqsecond" in pellora.notes()[0]["content"], what="the second word stored")
    assert pellora.notes()[0]["content"].split("\n")[16] == "line 17 zqfirst zqsecond"


def test_clicks_and_keys_given_while_the_page_comes_back_reach_it_in_their_order(launch_pellora, desktop,
                                                                                 elsewhere):
    pellora, (window,) = resting(launch_pellora, desktop, elsewhere, [stored_note("a", content="One")])
    # The web engine ends a while after the last page rested: the page comes back slowly, and all
    # of it is held. A second click soon after the first is a double click that selects a word, which
    # the keys after it replace unless they come in their turn.
    wait_until(lambda: not web_processes(pellora.pid), timeout=120, what="the web engine ends")
    for word in (" two", " three"):
        type_into(desktop, window, word)
    wait_until(lambda: content_of(pellora, "a") == "One two three", what="every word, in its place")


def test_a_drag_on_the_top_of_a_picture_moves_the_note_as_far_as_the_pointer(launch_pellora, desktop, elsewhere):
    pellora, (window,) = resting(launch_pellora, desktop, elsewhere, [stored_note("a", content="short")])
    # The web engine ends a while after the last page rested: the page comes back slowly.
    wait_until(lambda: not web_processes(pellora.pid), timeout=120, what="the web engine ends")

    x, y, width, _ = desktop.geometry(window)
    drag(desktop, window, (width // 2, 12), (80, 50), lambda now: now[:2] == (x + 80, y + 50))
    park_pointer(desktop)
    wait_until(lambda: desktop.geometry(window)[:2] == (x + 80, y + 50), what="the note where it was dropped")


def test_a_click_on_a_toolbar_button_seen_in_the_picture_presses_that_button(launch_pellora, desktop, elsewhere):
    pellora, (window,) = resting(launch_pellora, desktop, elsewhere, [stored_note("a", x=300, y=200)])
    wait_until(lambda: not web_processes(pellora.pid), timeout=120, what="the web engine ends")

    # The pointer look shows the toolbar as soon as the pointer is in; the click comes at once, long
    # before the page does.
    x, y, width, _ = desktop.geometry(window)
    complete_x = width - TOOLBAR_END - BUTTON // 2
    desktop.run(["xdotool", "mousemove", str(x + complete_x), str(y + TOOLBAR_MIDDLE), "click", "1"])
    wait_until(lambda: pellora.notes()[0]["completed"] is True, what='"completed": true in notes.json')
    assert (pellora.notes()[0]["x"], pellora.notes()[0]["y"]) == (300, 200), "the click did not move the note"


@pytest.fixture
def drag_source(desktop):
    processes = []

    def start(text):
        process = subprocess.Popen([sys.executable, "-c", DRAG_SOURCE, text],
                                   env={**os.environ, **desktop.env, "NO_AT_BRIDGE": "1"},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(process)
        (window,) = wait_until(lambda: desktop.windows_of(process.pid, "drag source"), what="the drag source")
        return window

    yield start
    for process in processes:
        process.terminate()
        process.wait(10)


def test_text_dragged_from_another_program_onto_a_resting_note_is_kept(launch_pellora, desktop, elsewhere,
                                                                        drag_source):
    pellora, (window,) = resting(launch_pellora, desktop, elsewhere, [stored_note("a", content="before")])
    source = drag_source("zqdropped")
    sx, sy, swidth, sheight = desktop.geometry(source)
    x, y, width, height = desktop.geometry(window)
    desktop.run(["xdotool", "mousemove", str(sx + swidth // 2), str(sy + sheight // 2), "mousedown", "1"])
    try:
        # A hand's way across, in steps, to the middle of the resting note.
        for step in range(1, 11):
            to_x = sx + swidth // 2 + (x + width // 2 - sx - swidth // 2) * step // 10
            to_y = sy + sheight // 2 + (y + height // 2 - sy - sheight // 2) * step // 10
            desktop.run(["xdotool", "mousemove", str(to_x), str(to_y)])
        desktop.run(["xdotool", "mousemove", str(x + width // 2 + 1), str(y + height // 2 + 1)])
    finally:
        desktop.run(["xdotool", "mouseup", "1"])
    wait_until(lambda: "zqdropped" in pellora.notes()[0]["content"], what="the dropped text stored")
    assert "before" in pellora.notes()[0]["content"]


def test_keys_held_for_a_note_coming_back_are_saved_when_the_program_ends(launch_pellora, desktop, elsewhere):
    pellora, (window,) = resting(launch_pellora, desktop, elsewhere, [stored_note("a", content="kept")])
    activate(desktop, window)
    desktop.run(["xdotool", "key", "ctrl+End"])
    typed(desktop, " zqquit")
    pellora.stop()
    assert pellora.notes()[0]["content"] == "kept zqquit"
