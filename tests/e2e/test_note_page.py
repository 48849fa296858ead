"""The note page in the real program: the card's paper colour on screen, a colour swatch that
recolours the note, and the "15m" reminder choice, driven with the pointer as a person would."""

import os
import re
import signal
import subprocess
import time

from desktop import note, wait_until
from helpers import (BUTTON, BUTTON_GAP, SWATCH, SWATCH_GAP, TOOLBAR_END, TOOLBAR_MIDDLE, wait_for_live_page,
                     web_processes)

PAPER = {"yellow": (0xFF, 0xF1, 0xAD), "mint": (0xCC, 0xEF, 0xDC)}
COLOURS = ["yellow", "mint", "blue", "rose"]
FIFTEEN_MINUTES_MS = 15 * 60 * 1000

def bell_x(width):
    """The reminder button: third of the five buttons counted from the right."""
    return width - TOOLBAR_END - 2 * (BUTTON + BUTTON_GAP) - BUTTON // 2


def swatch_x(width, colour):
    """The swatch of colour, the swatches following one another left to right in COLOURS order."""
    swatches_end = width - TOOLBAR_END - 5 * (BUTTON + BUTTON_GAP) - 4
    from_right = len(COLOURS) - 1 - COLOURS.index(colour)
    return swatches_end - from_right * (SWATCH + SWATCH_GAP) - SWATCH // 2 - 1


# The reminder popover lies 42 px below the card's top and 9 px in from its sides, with a 1 px
# border and 9 px padding; its first row holds three equal buttons and a 28 px close button, 6 px apart.
POPOVER_ROW_TOP = 1 + 42 + 1 + 9
POPOVER_ROW_MIDDLE = POPOVER_ROW_TOP + 14


def quick_choice_x(width, index):
    row_left = 1 + 9 + 1 + 9
    column = (width - 2 * row_left - 28 - 3 * 6) / 3
    return round(row_left + index * (column + 6) + column / 2)


class Shot:
    """A capture of one window: its pixels as the X server holds them."""

    def __init__(self, ppm):
        # Binary PPM as ImageMagick writes it: "P6", width, height, 255, one whitespace, RGB triples.
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
        assert header, ppm[:20]
        self.width, self.height = int(header[1]), int(header[2])
        self.pixels = ppm[header.end():]

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])


def capture(desktop, window):
    result = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"],
                            env={**os.environ, **desktop.env}, capture_output=True, timeout=20, check=True)
    return Shot(result.stdout)


def near(colour, expected):
    """At most one step apart on every channel."""
    return all(abs(a - b) <= 1 for a, b in zip(colour, expected))


def card_colour(shot):
    """The colour of the editing area when a row across it is of one colour, else None.

    The row keeps clear of the caret and placeholder at the top left and of the status row. The
    loading card's sliding gradient never fills the row with one colour, so one colour means the
    note has loaded."""
    y = shot.height * 2 // 3
    colours = {shot.pixel(x, y) for x in range(20, shot.width - 20, 8)}
    return colours.pop() if len(colours) == 1 else None


def red_edge(shot):
    """Whether the card's left border, halfway down, is the due note's red rather than a grey ink."""
    red, green, _ = shot.pixel(0, shot.height // 2)
    return red - green > 50


def wait_for_card(desktop, window, colour, what):
    def shows_paper():
        seen = card_colour(capture(desktop, window))
        return seen is not None and near(seen, PAPER[colour])
    wait_until(shows_paper, timeout=20,
               what=f"{what}: paper {PAPER[colour]} (now {card_colour(capture(desktop, window))})")


def show_toolbar(desktop, window):
    """Puts the pointer over the card and waits until the toolbar is fully shown, judged by the
    mint swatch drawn in its fill where the layout puts it. Gives the window's geometry."""
    x, y, width, height = desktop.geometry(window)
    desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2)])
    wait_until(lambda: near(capture(desktop, window).pixel(swatch_x(width, "mint"), TOOLBAR_MIDDLE), PAPER["mint"]),
               what="the toolbar under the pointer, its mint swatch where the layout puts it")
    return x, y, width, height


def click(desktop, x, y):
    desktop.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])


def test_cards_show_the_paper_of_their_colour(launch_pellora, desktop):
    pellora = launch_pellora([note("yellow", x=120, y=120, color="yellow"),
                              note("mint", x=560, y=120, color="mint")])
    windows = {desktop.geometry(window)[0]: window for window in pellora.wait_for_windows(2)}

    # The card is opaque, so the window's pixels are the paper exactly, compositor or not; only
    # the transparent corners outside the rounded card depend on one (black without).
    wait_for_card(desktop, windows[120], "yellow", "the yellow note")
    wait_for_card(desktop, windows[560], "mint", "the mint note")


def test_the_page_shows_its_toolbar_while_the_pointer_is_on_its_window_even_after_a_reload(launch_pellora, desktop):
    # On a resize edge the pointer is over the window but not over the page, which sees no hover:
    # only the window's word brings the toolbar, and a reloaded page has to be told again.
    pellora = launch_pellora([note("edge", x=120, y=120)])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)
    x, y, width, height = desktop.geometry(window)
    desktop.run(["xdotool", "mousemove", str(x + width - 2), str(y + height // 2)])

    def toolbar_shown():
        return near(capture(desktop, window).pixel(swatch_x(width, "mint"), TOOLBAR_MIDDLE), PAPER["mint"])
    wait_until(toolbar_shown, what="the toolbar while the pointer is on the window's edge")

    (crashed,) = web_processes(pellora.pid)
    os.kill(crashed, signal.SIGKILL)
    wait_until(lambda: "every note is reloaded from the store" in pellora.stderr(), what="the reload")
    wait_until(lambda: web_processes(pellora.pid) not in ([], [crashed]), what="a new web process")
    wait_for_live_page(pellora)
    wait_until(toolbar_shown, what="the reloaded page's toolbar while the pointer is still on the edge")


def test_a_swatch_click_recolours_the_card_and_stores_the_colour(launch_pellora, desktop):
    pellora = launch_pellora([note("recoloured", x=200, y=150, color="yellow", content="Colour me")])
    (window,) = pellora.wait_for_windows(1)
    wait_for_card(desktop, window, "yellow", "the loaded yellow note")
    x, y, width, _ = show_toolbar(desktop, window)

    click(desktop, x + swatch_x(width, "mint"), y + TOOLBAR_MIDDLE)

    wait_until(lambda: pellora.notes()[0]["color"] == "mint", what='"color": "mint" in notes.json')
    wait_for_card(desktop, window, "mint", "the recoloured note")


def test_the_fifteen_minute_choice_sets_a_reminder_fifteen_minutes_ahead_and_ends_the_due_state(
        launch_pellora, desktop):
    past = int(time.time() * 1000) - 10 * 60 * 1000
    pellora = launch_pellora([note("reminded", x=200, y=150, color="yellow", reminderAt=past,
                                   reminderFiredAt=past + 1000)])
    (window,) = pellora.wait_for_windows(1)
    wait_for_card(desktop, window, "yellow", "the loaded yellow note")
    assert red_edge(capture(desktop, window)), "a delivered reminder marks the card due"
    x, y, width, _ = show_toolbar(desktop, window)

    click(desktop, x + bell_x(width), y + TOOLBAR_MIDDLE)
    # The popover's padding, left of its first button, is paper mixed with white.
    wait_until(lambda: not near(capture(desktop, window).pixel(15, POPOVER_ROW_MIDDLE), PAPER["yellow"]),
               what="the reminder popover")
    before_ms = int(time.time() * 1000)
    click(desktop, x + quick_choice_x(width, 0), y + POPOVER_ROW_MIDDLE)

    stored = wait_until(lambda: (lambda n: n if n["reminderAt"] != past else None)(pellora.notes()[0]),
                        what="a new reminderAt in notes.json")
    after_ms = int(time.time() * 1000) + 1
    # Exactly fifteen minutes after the moment of the click, milliseconds included.
    assert before_ms + FIFTEEN_MINUTES_MS <= stored["reminderAt"] <= after_ms + FIFTEEN_MINUTES_MS, \
        (before_ms, stored["reminderAt"], after_ms)
    assert stored["hidden"] is False
    assert stored["reminderFiredAt"] is None
    wait_until(lambda: not red_edge(capture(desktop, window)), what="the due marks gone from the card")
