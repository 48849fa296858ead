"""Two Syncthing instances from Debian's package, on 127.0.0.1 only, sharing one folder: the real sync
engine between two computers' notes folders. Discovery, relays, NAT and usage reporting are off; each
has its own home, ports and API key, and the folder's changes are picked up within a second."""

import json
import os
import re
import secrets
import shutil
import socket
import subprocess
import urllib.request
from pathlib import Path

from desktop import wait_until

FOLDER_ID = "pellora-notes"

CONFIG = """<configuration version="36">
    <folder id="{folder_id}" label="notes" path="{path}" type="sendreceive" rescanIntervalS="3600"
            fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
        <device id="{first}"></device>
        <device id="{second}"></device>
        <maxConflicts>10</maxConflicts>
    </folder>
    <device id="{first}" name="first" compression="metadata"><address>tcp://127.0.0.1:{first_port}</address></device>
    <device id="{second}" name="second" compression="metadata"><address>{second_address}</address></device>
    <gui enabled="true" tls="false"><address>127.0.0.1:{gui_port}</address><apikey>{api_key}</apikey></gui>
    <options>
        <listenAddress>tcp://127.0.0.1:{port}</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <urAccepted>-1</urAccepted>
        <startBrowser>false</startBrowser>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <crashReportingEnabled>false</crashReportingEnabled>
        <reconnectionIntervalS>1</reconnectionIntervalS>
    </options>
</configuration>
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Instance:
    def __init__(self, home, folder):
        self.home = Path(home)
        self.folder = Path(folder)
        self.port = free_port()
        self.gui_port = free_port()
        self.api_key = secrets.token_hex(16)
        self.process = None
        generated = subprocess.run(["syncthing", "generate", f"--home={self.home}", "--no-default-folder",
                                    "--skip-port-probing"], capture_output=True, text=True, check=True)
        self.device_id = re.search(r"Device ID: (\S+)", generated.stdout + generated.stderr).group(1)

    def configure(self, first, second):
        self.folder.mkdir(parents=True, exist_ok=True)
        # The marker that tells Syncthing the folder is there on purpose.
        (self.folder / ".stfolder").mkdir(exist_ok=True)
        (self.home / "config.xml").write_text(CONFIG.format(
            folder_id=FOLDER_ID, path=self.folder, first=first.device_id, second=second.device_id,
            first_port=first.port,
            # Only the second dials: two dialling each other at once can both time out their greeting
            # and wait out the retry.
            second_address="dynamic" if self is first else f"tcp://127.0.0.1:{second.port}", gui_port=self.gui_port, api_key=self.api_key,
            port=self.port))

    def start(self):
        log = open(self.home / "syncthing.log", "w")
        env = {**os.environ, "STNOUPGRADE": "1", "STNODEFAULTFOLDER": "1"}
        self.process = subprocess.Popen(["syncthing", "serve", f"--home={self.home}", "--no-browser", "--no-restart",
                                         "--no-upgrade"], stdout=log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, env=env)
        log.close()

    def rest(self, method, path, body=None):
        request = urllib.request.Request(f"http://127.0.0.1:{self.gui_port}{path}", method=method,
                                         headers={"X-API-Key": self.api_key},
                                         data=None if body is None else json.dumps(body).encode())
        with urllib.request.urlopen(request, timeout=5) as answer:
            text = answer.read()
        return json.loads(text) if text else None

    def answers(self):
        try:
            return self.rest("GET", "/rest/system/ping") == {"ping": "pong"}
        except OSError:
            return False

    def connected_to(self, other):
        connections = self.rest("GET", "/rest/system/connections")["connections"]
        return connections.get(other.device_id, {}).get("connected", False)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class SyncthingPair:
    """first.folder and second.folder are kept in step once started."""

    def __init__(self, root, first_folder, second_folder):
        if not shutil.which("syncthing"):
            raise RuntimeError("syncthing is not installed (scripts/setup installs it)")
        self.first = Instance(Path(root) / "first-home", first_folder)
        self.second = Instance(Path(root) / "second-home", second_folder)
        for instance in (self.first, self.second):
            instance.configure(self.first, self.second)

    def start(self):
        for instance in (self.first, self.second):
            instance.start()
        wait_until(lambda: self.first.answers() and self.second.answers(), timeout=30, what="both Syncthing APIs")
        wait_until(lambda: self.first.connected_to(self.second) and self.second.connected_to(self.first),
                   timeout=30, what="the two Syncthing instances connected")
        return self

    def pause(self):
        """Holds each side's changes back until resume; the two stay connected."""
        for instance in (self.first, self.second):
            instance.rest("PATCH", f"/rest/config/folders/{FOLDER_ID}", {"paused": True})

    def resume(self):
        for instance in (self.first, self.second):
            instance.rest("PATCH", f"/rest/config/folders/{FOLDER_ID}", {"paused": False})

    def stop(self):
        for instance in (self.first, self.second):
            instance.stop()
