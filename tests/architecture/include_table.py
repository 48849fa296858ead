"""The map's table of rooms and what each may include (docs/architecture.md) against the includes in
the code: every include of ours points where the table allows, and every room that holds code has a
row. Run with the source tree's root as its argument, or from it."""

import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
# The folders of product code; tests, benchmarks and the page are not rooms of the table.
OURS = ("app", "windows", "tray", "reminders", "history", "core", "config", "shell")
NAMED = re.compile(r"`([^`]+)`")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def read_table():
    """Rows of the table: each room it names on the left, with the rooms and files it may include. A
    row that says "everything below" allows any; one that says "nothing of ours" allows none."""
    text = (ROOT / "docs" / "architecture.md").read_text()
    table = text[text.index("| room | may include |"):]
    rows = {}
    for line in table.splitlines()[2:]:
        if not line.startswith("|"):
            break
        rooms, allowed = [cell.strip() for cell in line.strip("|").split("|")]
        # Remarks in brackets say how, not what: "(the interface only)", "(and SQLite)".
        named = NAMED.findall(re.sub(r"\([^)]*\)", "", allowed))
        for room in NAMED.findall(rooms):
            rows[room] = "any" if "everything below" in allowed else named
    return rows


def room_of(path, rooms):
    """The room a file belongs to: the longest room of the table its path starts with."""
    matching = [room for room in rooms if path == room or path.startswith(room)]
    return max(matching, key=len) if matching else None


def allows(allowed, included, rooms):
    if allowed == "any":
        return True
    for entry in allowed:
        if entry.endswith("/"):
            # A room allows its files, but not those of a room of its own inside it.
            if room_of(included, rooms) == entry:
                return True
        elif included == entry or included.startswith(entry + "."):
            return True
    return False


def faults():
    rows = read_table()
    found = []
    for path in sorted(p for folder in OURS for p in (ROOT / folder).rglob("*") if p.suffix in (".h", ".cpp")):
        name = path.relative_to(ROOT).as_posix()
        room = room_of(name, rows)
        if room is None:
            found.append(f"{name}: in no room of the table")
            continue
        for included in INCLUDE.findall(path.read_text(errors="replace")):
            if included.split("/")[0] not in OURS or room_of(included, rows) == room:
                continue
            if not allows(rows[room], included, rows):
                found.append(f"{name} includes {included}, which the row of {room} does not allow")
    return found


if __name__ == "__main__":
    said = faults()
    print("\n".join(said) or "every include is where the table allows")
    sys.exit(1 if said else 0)
