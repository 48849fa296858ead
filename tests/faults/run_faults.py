#!/usr/bin/python3
"""Fails each system call of each write path, one call at a time, and checks what every failure left.

For each path of write_path_driver: its calls of interest are counted once under strace (those after
the path begins), then for each call and each N up to its count the path runs again from a fresh
data directory with the Nth such call failing (strace's fault injection), and the driver's check
starts the notes again and judges what is there. Prints, per path, how many calls were failed and
what each left; exits 1 when any check found a fault.

    run_faults.py DRIVER [PATH ...]
"""

import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import time

# The calls that change or flush what is on disk, and SQLite's locks (fcntl).
TRACED = ["open", "openat", "write", "pwrite64", "fsync", "fdatasync", "rename", "renameat2", "link", "linkat",
          "unlink", "unlinkat", "mkdir", "mkdirat", "ftruncate", "close", "fchmod", "sendfile", "copy_file_range",
          "fcntl"]

# Which errors each call is failed with. EINTR only for write: a write of a regular file interrupted
# is worth trying again, and the code does; fsync and close are not retried on Linux (a close is
# done even when it reports EINTR), so their EINTR would only repeat EIO's case. The error for
# anything else is EIO: a disk that fails under the call.
ERRORS = {
    "write": ["ENOSPC", "EIO", "EINTR"],
    "pwrite64": ["ENOSPC", "EIO"],
    "fsync": ["ENOSPC", "EIO"],
    "fdatasync": ["ENOSPC", "EIO"],
    "sendfile": ["ENOSPC", "EIO"],
    "copy_file_range": ["ENOSPC", "EIO"],
}

# The driver marks where the path begins with this call (the loader's opens come before it).
MARKER = "sched_yield"

CALL = re.compile(r"^(?:\[pid\s+\d+\]\s+|\d+\s+)?([a-z0-9_]+)\(")


def calls_of(driver, path, work):
    """How many of each call of interest the path makes, and how many come before it (the loader's).

    With nothing failing the path must succeed and its check pass, or the failures prove nothing."""
    subprocess.run([driver, path, "prepare", work], check=True)
    trace = os.path.join(work, "..", os.path.basename(work) + ".trace")
    run = subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e", "trace=" + ",".join(TRACED + [MARKER]),
                          driver, path, "run", work], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    check = subprocess.run([driver, path, "check", work, str(run.returncode)], stdout=subprocess.PIPE, text=True)
    if run.returncode != 0 or check.returncode != 0:
        sys.exit(f"{path} fails with nothing failing: {run.stdout.strip()} {check.stdout.strip()}")
    before = collections.Counter()
    during = collections.Counter()
    started = False
    with open(trace) as lines:
        for line in lines:
            found = CALL.match(line)
            if not found:
                continue  # "<... resumed>" halves of a call already counted
            name = found.group(1)
            if name == MARKER:
                started = True
            elif started:
                during[name] += 1
            else:
                before[name] += 1
    return before, during


def one_failure(driver, path, work, call, error, nth):
    """Runs the path with the nth call failing; gives the check's line and whether it found a fault."""
    subprocess.run([driver, path, "prepare", work], check=True)
    run = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call,
                          "-e", f"inject={call}:error={error}:when={nth}", driver, path, "run", work],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    check = subprocess.run([driver, path, "check", work, str(run.returncode)],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return check.stdout.strip(), check.returncode != 0


def main():
    driver = sys.argv[1]
    paths = sys.argv[2:] or subprocess.run([driver, "list"], check=True, stdout=subprocess.PIPE,
                                           text=True).stdout.split()
    faults = 0
    began = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="pellora-faults-") as root, \
            concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        for path in paths:
            before, during = calls_of(driver, path, os.path.join(root, "count"))
            cases = [(call, error, before[call] + n) for call in sorted(during)
                     for error in ERRORS.get(call, ["EIO"]) for n in range(1, during[call] + 1)]
            workers = [os.path.join(root, f"w{index}") for index in range(2)]
            free = collections.deque(workers)

            def run_case(case):
                work = free.popleft()
                try:
                    return case, one_failure(driver, path, work, *case)
                finally:
                    free.append(work)

            left = collections.Counter()
            reported = 0
            found = []
            for (call, error, nth), (line, fault) in pool.map(run_case, cases):
                if line.startswith("reported"):
                    reported += 1
                left[line.split("; ", 1)[1] if "; " in line else line] += 1
                if fault:
                    found.append(f"  {call} #{nth - before[call]} {error}: {line}")
            faults += len(found)
            counts = ", ".join(f"{call} {count}" for call, count in sorted(during.items()))
            print(f"{path}: {len(cases)} injected failures ({counts}), {reported} reported, {len(found)} faults")
            for what, count in left.most_common():
                print(f"  {count:4d}  {what}")
            for line in found:
                print(line)
            sys.stdout.flush()
    print(f"{faults} faults in {time.monotonic() - began:.0f} s")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
