"""FAX: Y end to end: the host answers when the carrier is up and the caller sends a byte, runs the
call at the speed the line was set to, and sends no modem command into the line at any time (no
reset or initialisation at start-up, no restart after a call). On the virtual modem (the carrier
comes with the caller) and on a null-modem cable played by a pseudo-terminal pair (socat), with a
script on the cable's other end."""

import os
import select
import signal
import subprocess
import time

import harness
from test_call_basic import wait_for_log

CONFIG = harness.BASE_CONFIG + "FAX:Y\nSHELL:5\n"
BATCH = 'echo "SHELL-RAN $1 $2"\n'


class Cable:
    """The caller's end of a null-modem cable: a pseudo-terminal in raw mode."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        self.seen = b""
        self.everything = b""  # all that came over the cable

    def send(self, text):
        os.write(self.fd, text.encode("latin-1"))

    def line(self, text):
        self.send(text + "\r")

    def expect(self, text, timeout=30, nudge=None):
        """Reads until text has come; with nudge, sends it every second meanwhile."""
        deadline = time.monotonic() + timeout
        next_nudge = time.monotonic()
        while True:
            index = self.seen.find(text.encode("latin-1"))
            if index >= 0:
                end = index + len(text)
                before, self.seen = self.seen[:end], self.seen[end:]
                return before.decode("latin-1")
            now = time.monotonic()
            if now > deadline:
                raise AssertionError(f"did not see {text!r}; got {self.seen[-600:]!r}")
            if nudge is not None and now >= next_nudge:
                self.send(nudge)
                next_nudge = now + 1
            ready, _, _ = select.select([self.fd], [], [], 0.2)
            if ready:
                chunk = os.read(self.fd, 65536)
                self.seen += chunk
                self.everything += chunk

    def close(self):
        os.close(self.fd)


def answered(caller):
    """Sends a byte every second until the host answers with its logon prompt."""
    if isinstance(caller, Cable):
        return caller.expect("Enter First Name : ", timeout=60, nudge=" ")
    deadline = time.monotonic() + 60
    while True:
        caller.send(" ")
        try:
            return caller.expect("Enter First Name : ", timeout=1)
        except AssertionError:
            if time.monotonic() > deadline or caller.closed:
                raise


def call_and_shell(caller):
    """A whole call: answered on a byte, logon, the remote shell, goodbye. Returns all it saw."""
    seen = answered(caller)
    caller.line("Ada Caller ada")
    seen += caller.expect("Select : ")
    caller.line("S")
    shell = caller.expect("Select : ", timeout=30)
    assert "SHELL-RAN 1 38400" in shell, shell
    caller.line("G")
    seen += shell + caller.expect("[R]eturn to Pelicove?")
    caller.line("N")
    return seen


def test_fax_calls_on_the_virtual_modem():
    host = harness.Host(config=CONFIG, files={"QXREMOTE.BAT": BATCH}, name="fax")
    try:
        for round in range(2):
            caller = host.call()
            seen = call_and_shell(caller)
            caller.expect_closed(timeout=30)
            log = wait_for_log(host)
            assert log.count("ADA CALLER on at 38400 on ") == round + 1, log
            assert log.count("\tOff normally on ") == round + 1, log
        assert "Modem would not restart" not in host.screen()
        assert host.stop() == 0
    finally:
        host.close()


def test_fax_calls_on_a_null_modem_cable():
    host = harness.Host.prepare(config=CONFIG, files={"QXREMOTE.BAT": BATCH}, name="faxpty")
    host_end = os.path.join(host.dir, "hostpty")
    caller_end = os.path.join(host.dir, "callerpty")
    socat = subprocess.Popen(["socat", "-d", "-d", f"pty,raw,echo=0,link={host_end}",
                              f"pty,raw,echo=0,link={caller_end}"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    output = None
    try:
        deadline = time.monotonic() + 10
        while not (os.path.exists(host_end) and os.path.exists(caller_end)):
            assert time.monotonic() < deadline, "socat made no pty pair"
            time.sleep(0.05)
        config_path = os.path.join(host.dir, "PELICOVE.CFG")
        with open(config_path, "rb") as f:
            lines = f.read().split(b"\r\n")
        lines[0] = b"DEVICE:" + host_end.encode()
        with open(config_path, "wb") as f:
            f.write(b"\r\n".join(lines))
        cable = Cable(caller_end)
        output = open(os.path.join(host.dir, "host-output.txt"), "a+b")
        host.output = output
        host.proc = subprocess.Popen([harness.BIN], cwd=host.dir, stdin=subprocess.DEVNULL,
                                     stdout=output, stderr=subprocess.STDOUT)
        for round in range(2):
            call_and_shell(cable)
            log = wait_for_log(host)
            assert log.count("ADA CALLER on at 38400 on ") == round + 1, log
            assert log.count("\tOff normally on ") == round + 1, log
        # Whatever the host sent after the calls has come by now: no modem command among it.
        try:
            cable.expect("never sent", timeout=3)
        except AssertionError:
            pass
        assert b"AT\r" not in cable.everything and b"ATZ" not in cable.everything, cable.everything[-800:]
        assert host.proc.poll() is None, host.screen()
        assert host.stop() == 0
        cable.close()
    finally:
        socat.send_signal(signal.SIGTERM)
        socat.wait()
        host.close()


if __name__ == "__main__":
    harness.run([test_fax_calls_on_the_virtual_modem, test_fax_calls_on_a_null_modem_cable])
