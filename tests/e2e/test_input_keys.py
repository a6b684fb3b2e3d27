"""What today's callers' programs send for Enter and Backspace: socat on raw TCP sends LF for Enter
(as nc does) and logs on; Debian's telnet, driven in tmux, sends DEL for Backspace, which corrects a
typo in the first name and in the message editor; a one-line logon shows the password as '*'."""

import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_call_basic import wait_for_log  # noqa: E402
from tmux import Tmux  # noqa: E402

MENU = "Select : "


class SocatCaller:
    """socat between a pipe and the host's port: every line written ends in LF only."""

    def __init__(self, port):
        self.proc = subprocess.Popen(["socat", "-", f"TCP:127.0.0.1:{port}"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE)
        self.seen = b""
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            chunk = self.proc.stdout.read1(4096)
            if not chunk:
                return
            with self.lock:
                self.seen += chunk

    def expect(self, text, timeout=40):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                index = self.seen.find(text.encode("latin-1"))
                if index >= 0:
                    seen = self.seen[:index + len(text)]
                    self.seen = self.seen[index + len(text):]
                    return seen.decode("latin-1")
            time.sleep(0.05)
        raise AssertionError(f"did not see {text!r}; got {self.seen[-300:]!r}")

    def line(self, text):
        self.proc.stdin.write(text.encode("latin-1") + b"\n")
        self.proc.stdin.flush()

    def close(self):
        self.proc.kill()
        self.proc.wait()


def test_lf_for_enter_logs_on():
    host = harness.Host(name="lf")
    caller = SocatCaller(host.port)
    try:
        caller.expect("Enter First Name : ")
        caller.line("Sam Sysop secret")
        echo = caller.expect(MENU)
        # The password of a one-line logon echoes as asterisks, on the line and on the console.
        assert "Sam Sysop*******" in echo, repr(echo)
        assert "secret" not in echo and "secret" not in host.screen(), repr(echo)
        caller.line("X")
        caller.expect("Select One (? for Help) : ")
        caller.line("G")
        caller.expect("[R]eturn to Pelicove?  ")
        caller.line("N")
        log = wait_for_log(host)
        assert "SAM SYSOP on at" in log and "Off normally" in log, repr(log)
    finally:
        caller.close()
        host.close()


def test_telnet_backspace_corrects_typing():
    host = harness.Host(device="telnet", name="del")
    term = Tmux(f"telnet 127.0.0.1 {host.port}", cwd=host.dir, name="del")
    try:
        term.wait_for("Enter First Name :", timeout=40)
        # (tmux's capture drops the blanks at the end of a row.) Backspace in tmux sends DEL, as the key does in most terminals.
        term.text("Sax")
        term.wait_for("Sax")
        term.keys("BSpace")
        term.text("m Sysop secret")
        term.keys("Enter")
        term.wait_for(MENU.rstrip())
        term.text("E U")
        term.keys("Enter")
        term.wait_for(" 1[")
        term.text("hellp")
        term.wait_for("hellp")
        term.keys("BSpace", "BSpace")
        term.text("o world")
        term.keys("Enter")
        term.wait_for(" 2[")
        term.keys("Enter")
        term.wait_for("line? :")
        term.text("L")
        term.keys("Enter")
        term.wait_for(" 1[helo world")
        term.text("S")
        term.keys("Enter")
        term.wait_for(MENU.rstrip())
        screen = term.screen()
        assert "Sorry - you are not registered" not in screen, screen
        # (The menu seen above may be the one still on screen from before: the save is waited for.)
        deadline = time.monotonic() + 20
        while not host.exists("PUBLIC.QX") and time.monotonic() < deadline:
            time.sleep(0.1)
        mail = host.read("PUBLIC.QX").decode("latin-1") if host.exists("PUBLIC.QX") else ""
        assert "helo world" in mail, repr(mail)
    finally:
        term.close()
        host.close()


if __name__ == "__main__":
    harness.run_parallel([test_lf_for_enter_logs_on, test_telnet_backspace_corrects_typing])
