"""pelicove --check: reads a host directory's configuration as start-up does and says what start-up
would say, without opening the line or writing a file. Every case also starts the host itself in
the same directory and compares what the two print."""

import os
import shutil
import subprocess
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

import harness

BASE = harness.BASE_CONFIG
ABORT = "Pelicove Execution Aborted!"


def without(config, keyword):
    return "".join(line + "\n" for line in config.splitlines() if not line.upper().startswith(keyword))


def before(config, keyword, line):
    """The configuration with line put in front of the first line that starts with keyword."""
    lines = config.splitlines()
    at = next(i for i, text in enumerate(lines) if text.upper().startswith(keyword))
    return "".join(text + "\n" for text in lines[:at] + [line] + lines[at:])


# A DRIVE: line whose directory is missing is reported as itself wherever it stands: not as the
# first required keyword that the stopped reading did not reach.
NO_DRIVE = "DRIVE:D,/nonexistent/pelicove-archive"
NO_DRIVE_MESSAGE = "Directory not found in DRIVE: line: " + NO_DRIVE


# (name, configuration (None: no file), further files, check exit status, last line of the check).
# For a configuration that fails, the host itself must stop with the same message and status; for
# one that passes, it must start (and is then stopped).
CASES = [
    ("good", BASE, {}, 0, "configuration OK"),
    ("good with notes", BASE + "DBUG\nUSER:Al B+C al 1\n"
     "EXTERNAL:ZModem,ZDOWN,ZUP\nEVENT:0400\nDRIVE:D,{dir}/archive\nACCESS:D:\\,2\n"
     "UPLOAD_DIR:C:\\INCOMING,5\n", {"archive/README.TXT": "x", "INCOMING/.keep": ""}, 0, "configuration OK"),
    ("no file", None, {}, 1, "Unable to find PELICOVE.CFG"),
    ("bad port", BASE.replace("PORT:1", "PORT:5"), {}, 1, "Invalid COM Port"),
    ("bad baud", BASE.replace("BAUD:38400", "BAUD:1234"), {}, 1, "Invalid Baud Rate"),
    ("no users", without(BASE, "USER:"), {}, 1, "No Users Defined"),
    ("bad user", BASE + "USER:Carl\n", {}, 1, "Error in user account #4"),
    ("unset passwords", BASE.replace("secret 10", "CHANGEME 10").replace("bob 2", "changeme 2"), {}, 1,
     "Passwords not set: replace every CHANGEME in PELICOVE.CFG"),
    ("bad event", BASE + "EVENT:7:30\n", {}, 1, "Error in Event time"),
    ("two events", BASE + "EVENT:0400\nEVENT:0500\n", {}, 1, "Fatal File Error!"),
    ("fax ringback", BASE.replace("RINGBACK:N", "RINGBACK:Y") + "FAX:Y\n", {}, 1,
     "Cannot put FAX/Modem in Ringback mode"),
    ("no comma", BASE + "ACCESS:C:\\PRIVATE\n", {}, 1, "No comma in ACCESS: line: ACCESS:C:\\PRIVATE"),
    ("missing drive at the end", BASE + NO_DRIVE + "\n", {}, 1, NO_DRIVE_MESSAGE),
    ("missing drive first", NO_DRIVE + "\n" + BASE, {}, 1, NO_DRIVE_MESSAGE),
    ("missing drive before INIT:", before(BASE, "INIT:", NO_DRIVE), {}, 1, NO_DRIVE_MESSAGE),
    ("missing drive before USER:", before(BASE, "USER:", NO_DRIVE), {}, 1, NO_DRIVE_MESSAGE),
    ("missing drive before START:", before(BASE, "START:", NO_DRIVE), {}, 1, NO_DRIVE_MESSAGE),
    ("drive that is a file", BASE + "DRIVE:D,{dir}/PELICOVE.CFG\n", {}, 1, None),
    ("bad device before USER:", before(BASE, "USER:", "DEVICE:tcp:0.0.0.0:70000"), {}, 1,
     "Bad DEVICE port: DEVICE:tcp:0.0.0.0:70000"),
    # The address forms of the virtual modem: IPv6 in brackets; a name or an unbracketed IPv6
    # address is refused by both, before any line is opened.
    ("ipv6 device", BASE + "DEVICE:telnet:[::1]:{port}\n", {}, 0, "configuration OK"),
    ("ipv6 without brackets", BASE + "DEVICE:telnet:::1:2323\n", {}, 1,
     "IPv6 address without brackets in DEVICE: DEVICE:telnet:::1:2323"),
    ("host name device", BASE + "DEVICE:tcp:localhost:2323\n", {}, 1, "Bad DEVICE address: DEVICE:tcp:localhost:2323"),
    ("bad ipv6 device", BASE + "DEVICE:tcp:[::g]:2323\n", {}, 1, "Bad DEVICE address: DEVICE:tcp:[::g]:2323"),
    # A serial device is looked at, not opened (opening it would raise DTR).
    ("missing tty", BASE + "DEVICE:/dev/pelicove-no-such-tty\n", {}, 1, "No such serial device: /dev/pelicove-no-such-tty"),
    ("tty that is a file", BASE + "DEVICE:{dir}/PELICOVE.CFG\n", {}, 1, None),
    ("missing start", BASE.replace("START:C:\\", "START:C:\\NOWHERE"), {}, 1,
     "Error accessing Start-up directory!"),
    ("missing upload", BASE + "UPLOAD_DIR:C:\\NOWHERE,5\n", {}, 1, "Error accessing Default Upload directory!"),
]


def lines_of(output):
    """The non-empty lines of what the host printed."""
    return [line.rstrip() for line in output.replace("\r", "").split("\n") if line.strip()]


def prepare(name, config, files):
    host = harness.Host.prepare(config=config or BASE, files=files, name="check")
    path = os.path.join(host.dir, "PELICOVE.CFG")
    if config is None:
        os.remove(path)
    else:
        with open(path) as f:
            text = f.read()
        with open(path, "w", newline="\r\n") as f:
            f.write(text.replace("{dir}", host.dir).replace("{port}", str(host.port)))
    return host


def run_check(args, cwd=None):
    done = subprocess.run([harness.BIN, "--check", *args], cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    return done.returncode, done.stdout.decode("latin-1")


def run_start(host, expect_stop):
    """Starts the host headless; returns its exit status (None when it started and was stopped)
    and what it printed until it stopped, or (unless a stop is expected: a host that fails after
    the line is open listens for a moment) began to listen."""
    out = open(os.path.join(host.dir, "start-output.txt"), "w+b")
    proc = subprocess.Popen([harness.BIN], cwd=host.dir, stdin=subprocess.DEVNULL, stdout=out,
                            stderr=subprocess.STDOUT)
    host.proc = proc
    deadline = time.monotonic() + 60
    status = None
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            status = proc.returncode
            break
        if not expect_stop and host.listening():
            break
        time.sleep(0.05)
    else:
        raise AssertionError("host neither stopped nor listened")
    if status is None:
        host.stop()
    out.seek(0)
    text = out.read().decode("latin-1")
    out.close()
    return status, text


def check_case(case):
    name, config, files, want_status, want_last = case
    host = prepare(name, config, files)
    try:
        before = sorted(os.listdir(host.dir))
        status, output = run_check([host.dir])
        assert sorted(os.listdir(host.dir)) == before, f"{name}: the check wrote files"
        assert not host.listening(), f"{name}: the check opened the line"
        assert status == want_status, f"{name}: check exit {status}: {output!r}"
        check_lines = lines_of(output)
        assert check_lines, f"{name}: the check printed nothing"
        if want_last is not None:
            assert check_lines[-1] == want_last, f"{name}: {output!r}"
        # The same, run in the host directory without naming it.
        assert run_check([], cwd=host.dir) == (status, output), name

        start_status, start_output = run_start(host, want_status != 0)
        start_lines = lines_of(start_output)
        if want_status == 0:
            assert start_status is None, f"{name}: host did not start: {start_output!r}"
            # What the check printed before its verdict is what start-up printed first.
            messages = check_lines[:-1]
            assert start_lines[:len(messages)] == messages, f"{name}: {start_lines!r} vs {check_lines!r}"
        else:
            assert start_status == 1, f"{name}: host exit {start_status}: {start_output!r}"
            # Start-up prints the same, then its abort heading before the message.
            assert [line for line in start_lines if line != ABORT] == check_lines, \
                f"{name}: {start_lines!r} vs {check_lines!r}"
    finally:
        host.close()


def test_check_matches_start_up():
    with ThreadPoolExecutor(max_workers=6) as pool:
        for result in pool.map(check_case, CASES):
            assert result is None


def test_check_leaves_an_interrupted_log_for_the_start():
    """A log left by a run that was cut short is merged by the next start, not by a check."""
    tmp_log = "\r\nADA CALLER on at 38400 on Mon Jan 05 10:00:00 2026\r\n"
    host = prepare("tmp", BASE, {"PELICOVE.TMP": tmp_log})
    try:
        assert run_check([host.dir])[0] == 0
        assert host.read("PELICOVE.TMP") == tmp_log.encode()
        assert not host.exists("PELICOVE.LOG")
    finally:
        host.close()


def test_check_passes_a_serial_device_without_its_modem():
    """A serial device that is there passes the check (which looks at it and opens nothing), with
    no modem to answer on it; start-up would go on to open it and initialise the modem."""
    import pty
    master, slave = pty.openpty()
    try:
        host = prepare("tty", BASE + f"DEVICE:{os.ttyname(slave)}\n", {})
        try:
            status, output = run_check([host.dir])
            assert (status, lines_of(output)) == (0, ["configuration OK"]), output
        finally:
            host.close()
    finally:
        os.close(master)
        os.close(slave)


def test_arguments():
    empty = tempfile.mkdtemp(prefix="pelicove-check-args-")
    try:
        cases = [
            (["--check", os.path.join(empty, "missing")], 1, "pelicove: cannot enter "),
            (["--check", empty, "extra"], 1, "pelicove: unexpected argument 'extra'"),
            (["--chek"], 1, "pelicove: unexpected argument '--chek'"),
            (["--check", empty], 1, "Unable to find PELICOVE.CFG"),
            (["--version"], 0, "Pelicove "),
            (["--help"], 0, "Usage: pelicove"),
        ]
        for args, want_status, want_text in cases:
            done = subprocess.run([harness.BIN, *args], cwd=empty, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
            text = done.stdout.decode("latin-1")
            assert done.returncode == want_status and want_text in text, f"{args}: {done.returncode} {text!r}"
        assert os.listdir(empty) == [], "a refused call wrote files"
    finally:
        shutil.rmtree(empty, ignore_errors=True)


if __name__ == "__main__":
    harness.run([test_check_matches_start_up, test_check_leaves_an_interrupted_log_for_the_start,
                 test_check_passes_a_serial_device_without_its_modem, test_arguments])
