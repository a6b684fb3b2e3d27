"""A serial device without modem-status lines: the host on one end of a socat pty pair, this test
playing the modem on the other. Start-up says that the device has no DCD or RI and what that means;
with CARRIER: Y a call still goes through (the carrier is taken as always on)."""

import os
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time

import harness

WARNING = "has no modem-status lines (DCD, RI): the carrier is taken as always on and no ring is seen."


class PtyModem:
    """A Hayes modem on the far end of the pty: OK to every AT command, CONNECT to ATA; on line, what
    the host sends is kept for the test and what the test types goes to the host."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        self.online = False
        self.command = b""
        self.received = b""
        self.commands = []
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                return
            with self.lock:
                if self.online:
                    self.received += data
                    continue
                for b in data:
                    if b != 13:
                        self.command += bytes([b])
                        continue
                    line = self.command.strip().upper()
                    self.command = b""
                    if not line.startswith(b"AT"):
                        continue
                    self.commands.append(line.decode("latin-1"))
                    if line.startswith(b"ATA"):
                        os.write(self.fd, b"\r\nCONNECT 38400\r\n")
                        self.online = True
                    else:
                        os.write(self.fd, b"\r\nOK\r\n")

    def ring(self):
        os.write(self.fd, b"\r\nRING\r\n")

    def type(self, text):
        os.write(self.fd, text.encode("latin-1"))

    def expect(self, text, timeout=40):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                index = self.received.find(text.encode("latin-1"))
                if index >= 0:
                    self.received = self.received[index + len(text):]
                    return
            time.sleep(0.05)
        raise AssertionError(f"did not see {text!r}; got {self.received[-400:]!r}")

    def hang_up(self):
        with self.lock:
            self.online = False

    def close(self):
        self.running = False
        self.thread.join()
        os.close(self.fd)


def test_pty_without_status_lines_is_named_at_start_up_and_calls_go_through():
    work = tempfile.mkdtemp(prefix="pelicove-pty-")
    host_tty, modem_tty = os.path.join(work, "host-tty"), os.path.join(work, "modem-tty")
    socat = subprocess.Popen(["socat", f"pty,raw,echo=0,link={host_tty}", f"pty,raw,echo=0,link={modem_tty}"],
                             stderr=subprocess.DEVNULL)
    host = harness.Host.prepare(config="", name="pty")
    modem = None
    proc = None
    try:
        deadline = time.monotonic() + 10
        while not (os.path.exists(host_tty) and os.path.exists(modem_tty)):
            assert time.monotonic() < deadline, "socat made no pty pair"
            time.sleep(0.05)
        modem = PtyModem(modem_tty)
        with open(os.path.join(host.dir, "PELICOVE.CFG"), "w", newline="\r\n") as f:
            f.write(f"DEVICE:{host_tty}\n" + harness.BASE_CONFIG + "CARRIER:Y\n")
        output = open(os.path.join(host.dir, "host-output.txt"), "wb")
        proc = subprocess.Popen([harness.BIN], cwd=host.dir, stdin=subprocess.DEVNULL, stdout=output,
                                stderr=subprocess.STDOUT, env=host.env())
        host.proc = proc  # stopped and searched for sanitizer reports by host.close()
        deadline = time.monotonic() + 30
        while "AT" not in " ".join(modem.commands) or WARNING not in host_output(host):
            assert proc.poll() is None, host_output(host)
            assert time.monotonic() < deadline, host_output(host)
            time.sleep(0.1)
        # A ring every 6 seconds, as a telephone line gives, until the host answers.
        for _ in range(6):
            modem.ring()
            deadline = time.monotonic() + 6
            while not modem.online and time.monotonic() < deadline:
                time.sleep(0.1)
            if modem.online:
                break
        modem.expect("Enter First Name : ")
        modem.type("Ada Caller ada\r")
        modem.expect("Select : ")  # CARRIER: Y did not drop the call
        modem.type("G\r")
        modem.expect("[R]eturn to Pelicove?")
        modem.type("\r")
        modem.hang_up()
        # The call has ended when its log block is merged into PELICOVE.LOG.
        harness.wait_until(lambda: host.exists("PELICOVE.LOG") and not host.exists("PELICOVE.TMP"), 60,
                           "the call's log block to be merged")
        proc.send_signal(signal.SIGTERM)
        assert proc.wait(timeout=30) == 0
        text = host_output(host)
        assert text.count(WARNING) == 1, text
        assert f"Serial device {host_tty} has no modem-status lines" in text, text
        assert "CARRIER: Y cannot notice a caller who hangs up" in text, text
        assert "ADA CALLER on at 38400" in host.read("PELICOVE.LOG").decode("latin-1")
    finally:
        if modem is not None:
            modem.close()
        socat.terminate()
        socat.wait()
        host.close()
        shutil.rmtree(work, ignore_errors=True)


def host_output(host):
    with open(os.path.join(host.dir, "host-output.txt"), "rb") as f:
        return f.read().decode("latin-1")


if __name__ == "__main__":
    harness.run([test_pty_without_status_lines_is_named_at_start_up_and_calls_go_through])
