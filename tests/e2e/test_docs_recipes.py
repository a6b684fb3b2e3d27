"""The recipes of docs/ that run without a person at the keyboard, run as the docs write them: the
scripts are taken from the docs' own code blocks, the hosts are copies of the demo's directory (the
one the docs' recipes are written for), and only the port and paths are this test's."""

import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_call_basic import wait_for_log  # noqa: E402

DOCS = os.path.join(harness.SOURCE, "docs")
CONFIG = harness.BASE_CONFIG + "USER:Ada Lovelace ada 5\n"


def doc(name):
    with open(os.path.join(DOCS, name)) as f:
        return f.read()


def code_blocks(text):
    """The fenced code blocks of a markdown text, their indentation taken off."""
    blocks = []
    for match in re.finditer(r"^( *)```\n(.*?)^\1```$", text, re.S | re.M):
        indent = len(match.group(1))
        blocks.append("".join(line[indent:] if line.strip() else "\n"
                              for line in match.group(2).splitlines(keepends=True)))
    return blocks


def block_starting(text, first_lines):
    found = [b for b in code_blocks(text) if b.startswith(first_lines)]
    assert len(found) == 1, f"no single block starting {first_lines!r}"
    return found[0]


def command_line(text, start):
    found = [line.strip() for b in code_blocks(text) for line in b.splitlines() if line.strip().startswith(start)]
    assert len(found) == 1, f"no single command starting {start!r}"
    return found[0]


def write_script(directory, name, text):
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


DEMO = os.path.join(harness.SOURCE, "demo")
DEMO_DEVICE = "DEVICE:telnet:127.0.0.1:2323"


def demo_host(name, device=None):
    """A copy of the demo's directory, as the docs' recipes use it: only its DEVICE: line is this
    test's (its own port, or the given device). Not started."""
    host = harness.Host.prepare(config="", name=name)
    shutil.copytree(DEMO, host.dir, dirs_exist_ok=True)
    path = os.path.join(host.dir, "PELICOVE.CFG")
    with open(path, "rb") as f:
        config = f.read()
    assert DEMO_DEVICE.encode() in config, "the demo's DEVICE: line has changed"
    line = device or f"DEVICE:telnet:127.0.0.1:{host.port}"
    with open(path, "wb") as f:
        f.write(config.replace(DEMO_DEVICE.encode(), line.encode()))
    return host


def demo_file(name):
    with open(os.path.join(DEMO, "FILES", name), "rb") as f:
        return f.read()


def test_lrzsz_from_a_script():
    lines = doc("lines.md")
    socket_pair = command_line(lines, "BBS_USER=")
    # The pty form is given inline in the text, as a variant of the command.
    variant = re.search(r"`(EXEC:'\./xget [^`]*',pty,raw,echo=0)`", lines)
    assert variant, "no pty variant of the xget command"
    on_a_pty = re.sub(r"EXEC:'\./xget [^ ]+ [^ ']+'$", lambda _: variant.group(1), socket_pair)
    assert on_a_pty != socket_pair and on_a_pty.endswith(",pty,raw,echo=0"), on_a_pty
    for command in (socket_pair, on_a_pty):
        lrzsz_from_a_script(lines, command)


def lrzsz_from_a_script(lines, command):
    data = demo_file("RANDOM.BIN")
    host = demo_host("docxget")
    work = tempfile.mkdtemp(prefix="pelicove-docxget-")
    try:
        host.start()
        write_script(work, "xget", block_starting(lines, "#!/usr/bin/env python3\n# xget"))
        result = subprocess.run(["bash", "-c", command.replace("2323", str(host.port))], cwd=work,
                                timeout=150, capture_output=True)
        assert result.returncode == 0, (command, result)
        with open(os.path.join(work, "random.bin"), "rb") as f:
            received = f.read()
        # XMODEM pads the last block with ^Z.
        assert received == data + b"\x1a" * (-len(data) % 128), (command, len(received))
        # The script's connection closes behind rx: the host hears the hang-up and ends the call.
        log = wait_for_log(host, timeout=90)
        assert "\tDownload of RANDOM.BIN successful" in log, (command, log)
        assert " failed" not in log, (command, log)
        assert "\tOff abnormally on " in log, (command, log)
    finally:
        host.close()
        shutil.rmtree(work, ignore_errors=True)


def test_nc_caller():
    lines = doc("lines.md")
    assert "`nc 127.0.0.1 2323`" in lines
    host = demo_host("docnc")
    host.start()
    nc = subprocess.Popen(["nc", "127.0.0.1", str(host.port)], stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    seen = bytearray()

    def read():
        while True:
            chunk = nc.stdout.read1(4096)
            if not chunk:
                return
            seen.extend(chunk)

    reader = threading.Thread(target=read, daemon=True)
    reader.start()

    def expect(text, timeout=40):
        end = time.monotonic() + timeout
        while text.encode() not in seen:
            assert time.monotonic() < end, f"no {text!r}: {bytes(seen[-300:])!r}"
            time.sleep(0.05)
        del seen[:seen.index(text.encode()) + len(text)]

    def line(text):
        nc.stdin.write(text.encode() + b"\n")  # Enter in nc is a line feed
        nc.stdin.flush()

    try:
        expect("Enter First Name : ")
        line("Ada Lovelace ada")
        expect("Press <ENTER> to Continue...")  # the demo's bulletin
        line("")
        expect("Select : ")
        line("G")
        expect("[R]eturn to Pelicove?")
        line("N")
        assert "\tOff normally on " in wait_for_log(host)  # the host hung up
    finally:
        nc.kill()
        nc.wait()
        host.close()


def call_and_log_off(host, names):
    """One call that logs on and says goodbye; returns the merged log."""
    caller = host.logon(names)
    caller.expect("Select : ")
    caller.goodbye()
    caller.close()
    return wait_for_log(host)


def test_log_rotation_by_renaming():
    guide = doc("operator-guide.md")
    old_logs = tempfile.mkdtemp(prefix="pelicove-old-logs-")
    command = command_line(guide, "mv PELICOVE.LOG").replace("../pelicove-old-logs", old_logs)
    host = harness.Host(config=CONFIG, name="docrotate")
    try:
        for name in ("Ada Lovelace ada", "Bob Caller bob"):
            first = call_and_log_off(host, name)
            if name.startswith("Ada"):
                # Rotated while the host waits for the next call, as the guide says.
                subprocess.run(["bash", "-c", command], cwd=host.dir, check=True)
        rotated = os.listdir(old_logs)
        assert len(rotated) == 1 and rotated[0].startswith("PELICOVE.LOG."), rotated
        with open(os.path.join(old_logs, rotated[0])) as f:
            old = f.read()
        assert "ADA LOVELACE" in old and "BOB CALLER" not in old, old
        assert "BOB CALLER" in first and "ADA LOVELACE" not in first, first
    finally:
        host.close()
        shutil.rmtree(old_logs, ignore_errors=True)


# logrotate lives in /usr/sbin, which an ordinary user's PATH may lack.
LOGROTATE = shutil.which("logrotate", path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin") or "logrotate"


def test_logrotate_configuration():
    guide = doc("operator-guide.md")
    conf_text = block_starting(guide, "/var/lib/pelicove/modem1/PELICOVE.LOG {")
    work = tempfile.mkdtemp(prefix="pelicove-doclogrotate-")
    host = harness.Host(config=CONFIG, name="doclogrotate")
    try:
        old_logs = os.path.join(work, "old-logs")
        os.mkdir(old_logs)
        conf = os.path.join(work, "pelicove.logrotate")
        with open(conf, "w") as f:
            f.write(conf_text.replace("/var/lib/pelicove/modem1", host.dir)
                    .replace("/var/lib/pelicove/old-logs", old_logs))
        for rotation in range(2):
            call_and_log_off(host, "Ada Lovelace ada")
            subprocess.run([LOGROTATE, "-f", "-s", os.path.join(work, "state"), conf], check=True)
            assert not host.exists("PELICOVE.LOG")
        assert sorted(os.listdir(old_logs)) == ["PELICOVE.LOG.1", "PELICOVE.LOG.2"], os.listdir(old_logs)
        for name in os.listdir(old_logs):
            with open(os.path.join(old_logs, name)) as f:
                assert f.read().count("ADA LOVELACE on at ") == 1, name
    finally:
        host.close()
        shutil.rmtree(work, ignore_errors=True)


def test_serial_set_up_without_hardware():
    lines = doc("lines.md")
    work = tempfile.mkdtemp(prefix="pelicove-docpty-")
    line_link, modem_link = os.path.join(work, "line"), os.path.join(work, "modem")
    pair = command_line(lines, "socat pty,raw,echo=0,link=/tmp/pelicove-line")
    pair = pair.replace("/tmp/pelicove-line", line_link).replace("/tmp/pelicove-modem", modem_link)
    assert "`DEVICE:/tmp/pelicove-line`" in lines
    socat = subprocess.Popen(["bash", "-c", "exec " + pair.rstrip("& ")], stderr=subprocess.DEVNULL)
    host = demo_host("docpty", device=f"DEVICE:{line_link}")
    proc = modem = None
    try:
        deadline = time.monotonic() + 10
        while not (os.path.exists(line_link) and os.path.exists(modem_link)):
            assert time.monotonic() < deadline, "socat made no pty pair"
            time.sleep(0.05)
        script = write_script(work, "fakemodem", block_starting(lines, "#!/usr/bin/env python3\n# fakemodem"))
        modem = subprocess.Popen([sys.executable, script, modem_link], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT)
        proc = subprocess.Popen([harness.BIN], cwd=host.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out, _ = modem.communicate(timeout=90)
        assert modem.returncode == 0, out
        assert b"one call answered and ended" in out, out
        log = wait_for_log(host)
        assert "ADA LOVELACE on at 38400" in log and "\tOff normally on " in log, log
    finally:
        for p in (modem, proc):
            if p is not None and p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        socat.kill()
        socat.wait()
        host.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    harness.run_parallel([test_lrzsz_from_a_script, test_nc_caller, test_log_rotation_by_renaming,
                          test_logrotate_configuration, test_serial_set_up_without_hardware])
