"""What a note page may ask of the shell, asked from inside the real page in a real note window."""

import json

from conftest import PAGE_CALL_PROBE
from desktop import wait_until

OPENER_RULE = "only mailto:, tel:, http:// and https:// addresses open"
CALLS = [
    # The page's own reads work, so the refusals below come from the capability, not a dead channel.
    ("shell:window.label", {}),
    ("shell:window.set_position", {"x": 0, "y": 0}),
    ("shell:window.set_size", {"width": 100, "height": 100}),
    ("shell:window.hide", {}),
    ("shell:window.close", {}),
    ("shell:opener.open_url", {"url": "file:///etc/passwd"}),
    ("shell:opener.open_url", {"url": "FILE:///etc/passwd"}),
]


def test_page_cannot_move_or_hide_its_window_nor_open_files(launch_pellora, desktop):
    probe = launch_pellora(argv=[str(PAGE_CALL_PROBE), json.dumps([{"name": n, "args": a} for n, a in CALLS])])

    answers = json.loads(wait_until(lambda: probe.stdout().strip(), timeout=30,
                                    what=lambda: f"the page's answers (stderr: {probe.stderr()!r})"))

    assert answers == [
        {"resolved": "note-probe"},
        {"rejected": '"window.set_position" is not allowed for note windows'},
        {"rejected": '"window.set_size" is not allowed for note windows'},
        {"rejected": '"window.hide" is not allowed for note windows'},
        {"rejected": '"window.close" is not allowed for note windows'},
        {"rejected": f'opening "file:///etc/passwd" is not allowed: {OPENER_RULE}'},
        {"rejected": f'opening "FILE:///etc/passwd" is not allowed: {OPENER_RULE}'},
    ]
    (window,) = probe.wait_for_windows(1)
    assert desktop.geometry(window) == (160, 140, 320, 260)
    assert probe.stop() == 0
