"""The window manager's work at a start of 50 notes, beside the floor of the stack (bench_floor:
GTK and WebKitGTK alone with as many windows).

    /usr/bin/python3 bench/window_manager_work.py [--build-dir build] [--runs 3] [--notes 50]
                                                  [--seconds 13]

Each run starts the program afresh on a private Xvfb desktop with openbox (tests/e2e/desktop.py),
with its own HOME and no pictures kept (as the first start after an upgrade finds it), while strace
counts openbox's system calls that send to the X server or to its clients (write, writev, sendmsg,
sendto) from just before the start for --seconds. Every request to raise, lower or re-level a window
costs openbox such calls: for it, for the stacking it changes and for the properties it rewrites.
Pellora and the floor take turns; medians over the runs. Needs strace (scripts/setup installs it)."""

import argparse
import os
import pathlib
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

REPO = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
sys.path.insert(0, str(REPO / "bench"))

from desktop import APP_ID, Desktop, stop_process, write_notes  # noqa: E402
from startup_memory import cascade_notes, embedded_page_dir  # noqa: E402

SENDING = ("write", "writev", "sendmsg", "sendto")
# The goal: at most this many times the floor's work.
GOAL = 1.5


def sending_calls(summary):
    """The calls of SENDING in a strace -c summary."""
    total = 0
    for line in summary.splitlines():
        fields = line.split()
        if fields and fields[-1] in SENDING and re.fullmatch(r"\d+", fields[3] if len(fields) > 3 else ""):
            total += int(fields[3])
    return total


def measure(desktop, argv, env, seconds):
    (manager,) = [process for process in desktop.processes if process.args[0] == "openbox"]
    summary = pathlib.Path(tempfile.mkstemp(prefix="strace-", dir=desktop.root)[1])
    tracer = subprocess.Popen(["strace", "-c", "-f", "-e", "trace=" + ",".join(SENDING), "-o", str(summary),
                               "-p", str(manager.pid)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)  # strace attaches
    program = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    tracer.send_signal(signal.SIGINT)
    tracer.wait(30)
    stop_process(program)
    return sending_calls(summary.read_text())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", type=pathlib.Path, default=REPO / "build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--notes", type=int, default=50)
    parser.add_argument("--seconds", type=float, default=13)
    args = parser.parse_args()
    build_dir = args.build_dir.resolve()

    desktop = Desktop()
    counts = {"pellora": [], "floor": []}
    try:
        for _ in range(args.runs):
            for name in counts:
                home = pathlib.Path(tempfile.mkdtemp(prefix=f"{name}-", dir=desktop.root))
                env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "HOME": str(home),
                       "XDG_DATA_HOME": str(home / "data"), "XDG_CACHE_HOME": str(home / "cache"),
                       "XDG_RUNTIME_DIR": str(home), "NO_AT_BRIDGE": "1", **desktop.env}
                if name == "pellora":
                    write_notes(home / "data" / APP_ID, cascade_notes(args.notes))
                    argv = [str(build_dir / "pellora")]
                else:
                    argv = [str(build_dir / "bench" / "bench_floor"), str(args.notes),
                            str(embedded_page_dir(build_dir))]
                counts[name].append(measure(desktop, argv, env, args.seconds))
                print(f"{name}: {counts[name][-1]} calls", file=sys.stderr)
    finally:
        desktop.close()

    pellora, floor = (statistics.median(counts[name]) for name in ("pellora", "floor"))
    print(f"openbox's sending calls in the first {args.seconds:g} s of a start of {args.notes} windows "
          f"(median of {args.runs}):")
    print(f"  pellora {pellora:>8.0f}   {counts['pellora']}")
    print(f"  floor   {floor:>8.0f}   {counts['floor']}")
    ratio = pellora / floor if floor else float("inf")
    print(f"  ratio   {ratio:>8.2f}   goal at most {GOAL:g}: {'met' if ratio <= GOAL else 'NOT met'}")


if __name__ == "__main__":
    main()
