"""What a screen reader finds of the notes over AT-SPI: a resting note offers what its live page
offers (its text, its status line, its buttons by name), every window is named after its note, a
focus on a resting note brings it back, and a button pressed on it does, once, what the page's own
button does. These tests alone start an accessibility bus; the others run without one."""

import pytest

from desktop import note, wait_until
from helpers import SPOKEN, activate, ask, nodes, now_ms, park_pointer, wait_for_face

DAY_MS = 24 * 3600 * 1000


def card(frame):
    """What a listener hears of a note window: its text, status line and buttons, or None before the
    window offers its editor."""
    found = list(nodes(frame))
    editors = [node for node in found if node["role"] == "entry"]
    if not editors:
        return None
    statuses = [node["text"] for node in found
                if node["role"] == "landmark" and node.get("text") and "\ufffc" not in node["text"]]
    return {
        "text": editors[0]["text"],
        "editor": editors[0]["name"],
        "status": statuses,
        "buttons": [(node["name"], "pressed" in node["states"]) for node in found if node["role"].endswith("button")],
    }


def cards(desktop, bus, pid):
    """{window name: card} once every window offers its editor."""
    frames = ask(desktop, bus, pid)
    heard = {frame["name"]: card(frame) for frame in frames}
    return heard if frames and all(heard.values()) else None


def start_resting(launch_pellora, desktop, bus, other_window, notes):
    """Starts the program on notes and waits until every one rests with the focus elsewhere."""
    park_pointer(desktop)
    pellora = launch_pellora(notes, env={**SPOKEN, "AT_SPI_BUS_ADDRESS": bus, "PELLORA_PICTURE_DELAY_MS": "500"})
    windows = pellora.wait_for_windows(len(notes))
    activate(desktop, other_window("elsewhere"))
    wait_for_face(desktop, windows, "picture")
    return pellora, windows


def test_a_resting_note_offers_what_its_live_page_offers(launch_pellora, desktop, accessibility_bus, other_window):
    reminded = note("a", content="Buy milk\nand bread", pinned=True, color="mint", reminderAt=now_ms() + 3 * DAY_MS)
    plain = note("b", x=600, content="\n  Call the dentist\n")
    pellora = launch_pellora([reminded, plain],
                             env={**SPOKEN, "AT_SPI_BUS_ADDRESS": accessibility_bus, "PELLORA_PICTURE_DELAY_MS": "60000"})
    windows = pellora.wait_for_windows(2)
    wait_for_face(desktop, windows, "live")
    live = wait_until(lambda: cards(desktop, accessibility_bus, pellora.pid), timeout=20, what="the live pages' trees")

    # Each window is named after its note's first line that says something; its title stays.
    assert set(live) == {"Buy milk", "Call the dentist"}
    assert [desktop.xprop(window, "WM_NAME") for window in windows] == ['"Pellora"', '"Pellora"']
    # What the live page offers, as the page draws it.
    assert live["Buy milk"]["text"] == "Buy milk\nand bread"
    assert live["Buy milk"]["status"][0].startswith("提醒 ")
    assert ("取消置顶", True) in live["Buy milk"]["buttons"]
    assert ("设为薄荷绿便签", True) in live["Buy milk"]["buttons"]
    assert len(live["Buy milk"]["buttons"]) == 10
    assert live["Call the dentist"]["status"] == ["已保存"]

    assert pellora.stop() == 0
    pellora.env.update({"PELLORA_PICTURE_DELAY_MS": "500"})
    park_pointer(desktop)
    process = pellora.launch_again()
    windows = wait_until(lambda: (lambda found: found if len(found) == 2 else None)(
        desktop.windows_of(process.pid, "Pellora")), 20, what="the notes of the program started again")
    activate(desktop, other_window("elsewhere"))
    wait_for_face(desktop, windows, "picture")
    resting = wait_until(lambda: cards(desktop, accessibility_bus, process.pid), what="the resting notes' trees")
    assert resting == live
    assert "WARNING" not in pellora.stderr(1) and "CRITICAL" not in pellora.stderr(1)


def test_a_screen_reader_focus_in_a_resting_note_brings_it_back(launch_pellora, desktop, accessibility_bus,
                                                                other_window):
    pellora, windows = start_resting(launch_pellora, desktop, accessibility_bus, other_window,
                                     [note("a", content="First"), note("b", x=600, content="Second")])
    first, second = sorted(windows, key=lambda window: desktop.geometry(window)[0])
    assert ask(desktop, accessibility_bus, pellora.pid, "focus", "First", "entry") is True
    # At once: not after the rest delay or the pause a window manager's activation is given.
    wait_for_face(desktop, [first], "live", timeout=10)
    assert wait_until(lambda: cards(desktop, accessibility_bus, pellora.pid))["First"]["text"] == "First"
    # Nothing but coming back: the note is still open, the other one still rests.
    assert [stored["hidden"] for stored in pellora.notes()] == [False, False]
    wait_for_face(desktop, [second], "picture")


def stored(pellora):
    return {found["id"]: found for found in pellora.notes()}


# A button pressed on the mirror, what it does to the stored notes, and whether the note stays open.
PRESSES = [
    ("完成便签", lambda notes: notes["a"]["completed"] and notes["a"]["hidden"], False),
    ("收起便签", lambda notes: notes["a"]["hidden"] and not notes["a"]["completed"], False),
    ("置顶", lambda notes: notes["a"]["pinned"], True),
    ("设为薄荷绿便签", lambda notes: notes["a"]["color"] == "mint", True),
    # Pressed twice, it would make two.
    ("新建便签", lambda notes: len(notes) == 3, True),
]
KEPT = ("content", "hidden", "pinned", "color", "completed")


@pytest.mark.parametrize("button, done, open_after", PRESSES, ids=[press[0] for press in PRESSES])
def test_a_button_pressed_on_a_resting_note_does_what_it_says_once(launch_pellora, desktop, accessibility_bus,
                                                                   other_window, button, done, open_after):
    pellora, windows = start_resting(launch_pellora, desktop, accessibility_bus, other_window,
                                     [note("a", content="First"), note("b", x=600, content="Second")])
    first, second = sorted(windows, key=lambda window: desktop.geometry(window)[0])
    untouched = {key: stored(pellora)["b"][key] for key in KEPT}
    assert ask(desktop, accessibility_bus, pellora.pid, "press", "First", button) is True

    wait_until(lambda: done(stored(pellora)), timeout=15, what=lambda: f"{button!r} done ({pellora.notes()})")
    if open_after:
        # At once, and the live page shows what the press did, as its own press would.
        wait_for_face(desktop, [first], "live", timeout=10)
        heard = wait_until(lambda: cards(desktop, accessibility_bus, pellora.pid), what="the live page's tree")
        assert heard["First"]["text"] == "First"
        if button == "置顶":
            # Toggled once: the page offers to take the pin away.
            assert ("取消置顶", True) in heard["First"]["buttons"]
        if button == "设为薄荷绿便签":
            assert ("设为薄荷绿便签", True) in heard["First"]["buttons"]
    else:
        wait_until(lambda: first not in pellora.windows(), what="the note's window hidden")
    notes = stored(pellora)
    assert done(notes) and notes["a"]["content"] == "First"
    assert len(notes) == (3 if button == "新建便签" else 2)
    # The other note neither changed nor came back.
    assert {key: notes["b"][key] for key in KEPT} == untouched
    wait_for_face(desktop, [second], "picture")


def test_the_reminder_button_pressed_on_a_resting_note_opens_its_popover_with_the_focus(
        launch_pellora, desktop, accessibility_bus, other_window):
    pellora, windows = start_resting(launch_pellora, desktop, accessibility_bus, other_window,
                                     [note("a", content="First"), note("b", x=600, content="Second")])
    first, _second = sorted(windows, key=lambda window: desktop.geometry(window)[0])
    assert ask(desktop, accessibility_bus, pellora.pid, "press", "First", "设置提醒") is True
    wait_for_face(desktop, [first], "live", timeout=10)

    def popover_open():
        frames = {frame["name"]: frame for frame in ask(desktop, accessibility_bus, pellora.pid)}
        found = list(nodes(frames["First"])) if "First" in frames else []
        names = {node["name"] for node in found}
        focused = [node["name"] for node in found if "focused" in node["states"] and node["role"].endswith("button")]
        return focused if {"提醒日期和时间", "关闭"} <= names and focused else None
    # The note's window is the active one, its focus on the button pressed, beside the popover it opened.
    assert wait_until(popover_open, what="the reminder popover open") == ["设置提醒"]
    assert desktop.run(["xdotool", "getactivewindow"]).strip() == str(first)
    # Open, the popover keeps the note live; nothing was stored.
    assert [(found["reminderAt"], found["hidden"]) for found in stored(pellora).values()] == [(None, False)] * 2
