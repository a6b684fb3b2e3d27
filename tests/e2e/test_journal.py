"""The journal: what the host writes when it runs without a terminal. A start, a call with a page
and a healthy XMODEM-CRC download that ends with the caller hanging up, a second caller who rings
at once, and a stop by SIGTERM are compared line by line with what the operator should read: a start
line that names the version, the directory and the line; one line per event, in the order the
events happened; no progress dots, no console instructions, no blank lines; a stop line with its
reason. A start that fails is told without blank lines."""

import os
import re
import signal
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

MENU = "Select : "
DATA = bytes(range(256)) * 40 + b"the end"  # 81 blocks of 128 bytes, the last one padded
CONFIG = harness.BASE_CONFIG + "CHAT:Y\n"


def version():
    out = subprocess.run([harness.BIN, "--version"], capture_output=True, text=True, check=True).stdout
    return out.split()[1]


def download_with_rx(caller, work):
    """rx on the caller's own connection, as a caller's terminal program runs it."""
    target = os.path.join(work, "data.bin")
    caller.line("D DATA.BIN")
    caller.expect("Enter a number : ")
    caller.line("1")
    caller.expect("Begin your Download... (CTRL-X to Abort)")
    caller.sock.setblocking(True)  # rx reads and writes the descriptor itself
    fd = caller.sock.fileno()
    done = subprocess.run(["rx", "-q", "-b", "-c", "data.bin"], stdin=fd, stdout=fd, cwd=work,
                          stderr=subprocess.PIPE, timeout=120)
    assert done.returncode == 0, done.stderr
    with open(target, "rb") as f:
        got = f.read()
    assert got == DATA + b"\x1a" * (-len(DATA) % 128), len(got)
    caller.sock.settimeout(20)
    caller.expect("Download Complete.")
    caller.expect("Press <ENTER> to Continue...")
    caller.line("")
    caller.expect(MENU)


def test_journal_of_a_call_and_a_stop():
    host = harness.Host(config=CONFIG, files={"DATA.BIN": DATA}, name="journal")
    work = tempfile.mkdtemp(prefix="pelicove-journal-")
    try:
        caller = host.logon("Ada Caller ada")
        caller.expect(MENU)
        caller.line("O")
        caller.expect("Press any key to cancel.")
        caller.send("x")  # the page is cancelled
        caller.expect(MENU)
        download_with_rx(caller, work)
        caller.sock.shutdown(socket.SHUT_RDWR)  # he hangs up at the menu
        caller.close()
        second = host.logon("Bob Caller bob")  # rings at once, during the first call's end
        second.expect(MENU)
        second.goodbye()
        second.close()
        # The call's log block is merged before the stop, so the journal has every line.
        deadline_text = "\tOff normally on "
        for _ in range(100):
            if host.exists("PELICOVE.LOG") and deadline_text in host.read("PELICOVE.LOG").decode("latin-1"):
                break
            __import__("time").sleep(0.2)
        assert host.stop(signal.SIGTERM) == 0
        lines = host.screen().split("\n")
        assert lines[-1] == "", "the journal ends with a line end"
        lines = lines[:-1]
        directory = os.path.realpath(host.dir)
        date = r"\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}"
        expected = [
            re.escape(f"Pelicove {version()} ready in {directory}, answering on tcp 127.0.0.1:{host.port}"),
            r"Caller from 127\.0\.0\.1:\d+",
            r"ADA CALLER on at 38400 on " + date,
            r"Ada Caller pages the operator",
            r"Transmission Successful",
            r"Download of DATA\.BIN successful",
            r"Off abnormally on " + date,
            r"Caller from 127\.0\.0\.1:\d+",
            r"BOB CALLER on at 38400 on " + date,
            r"Off normally on " + date,
            r"Pelicove stopped: SIGTERM",
        ]
        assert len(lines) == len(expected) and all(
            re.fullmatch(want, got) for want, got in zip(expected, lines)), \
            "journal:\n" + "\n".join(lines) + "\n\nexpected:\n" + "\n".join(expected)
    finally:
        host.close()
        import shutil
        shutil.rmtree(work, ignore_errors=True)


def test_journal_of_a_failed_start():
    """No blank lines: the abort heading and its message, each a line."""
    host = harness.Host.prepare(config=CONFIG.replace("INIT:ATZ", "INIT:ATQ9"), name="journalbad")
    try:
        done = subprocess.run([harness.BIN], cwd=host.dir, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120)
        assert done.returncode == 1
        out = (done.stdout + done.stderr).decode("latin-1")
        assert out.split("\n") == ["Pelicove Execution Aborted!", "Error in modem init command string", ""], out
    finally:
        host.close()


if __name__ == "__main__":
    harness.run_parallel([test_journal_of_a_call_and_a_stop, test_journal_of_a_failed_start])
