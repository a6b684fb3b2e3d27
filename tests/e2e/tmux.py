"""Drives a program in a detached tmux session of its own (its own server socket), reading the
rendered terminal with capture-pane."""

import os
import subprocess
import time


class Tmux:
    def __init__(self, command, cwd, width=80, height=25, name="t"):
        self.socket = f"pelicove-{name}-{os.getpid()}"
        self.session = "main"
        subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "new-session", "-d", "-s", self.session,
                        "-x", str(width), "-y", str(height), "-c", cwd, command], check=True,
                       env={**os.environ, "TERM": "xterm-256color"})

    def _tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True, text=True)

    def screen(self):
        return self._tmux("capture-pane", "-p", "-t", self.session).stdout

    def keys(self, *keys):
        self._tmux("send-keys", "-t", self.session, *keys)

    def text(self, text):
        self._tmux("send-keys", "-t", self.session, "-l", text)

    def wait_for(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            screen = self.screen()
            if text in screen:
                return screen
            time.sleep(0.1)
        raise AssertionError(f"did not see {text!r} on the screen:\n{self.screen()}")

    def alive(self):
        return self._tmux("has-session", "-t", self.session).returncode == 0

    def close(self):
        self._tmux("kill-server")
