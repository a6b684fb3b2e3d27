"""External protocols: ZMODEM through an EXTERNAL: entry whose batch files (the demo's ZDOWN.BAT
and ZUP.BAT) run lrzsz's sz and rz on the caller's line, against sz and rz on the caller's side;
both directions exact to the byte, the log line of each, and the menu entry."""

import os
import subprocess
import time

import cases
import harness
import xfer

CONFIG = xfer.CONFIG + "EXTERNAL:ZModem,ZDOWN,ZUP\n"


def demo_file(name):
    with open(os.path.join(harness.SOURCE, "demo", name), "rb") as f:
        return f.read()


def make_host(files, name):
    files = dict(files)
    files["ZDOWN.BAT"] = demo_file("ZDOWN.BAT")
    files["ZUP.BAT"] = demo_file("ZUP.BAT")
    return harness.Host(config=CONFIG, files=files, device="tcp", name=name)


def test_zmodem_download_and_upload():
    down = xfer.random_data(300000, 11)
    host = make_host({"ZFILE.BIN": down, "OLD.DAT": b"old contents"}, "zmodem")
    work = xfer.Workdir()
    try:
        caller = xfer.dial(host, "tcp")
        caller.line("D ZFILE.BIN")
        menu = caller.expect("Enter a number : ")
        assert "                          3) ZModem \r\n" in menu, menu
        caller.line("3")
        text = caller.expect("\t\tStart your Download\r\n")
        assert "\t\tReady to send ZFILE.BIN (300000 bytes)\r\n" in text, text
        assert "\t\t out COM1 at 38400 baud via ZModem \r\n" in text, text
        result = xfer.run_on_socket(caller, ["rz", "-b", "-q"], work.path)
        assert result.returncode == 0, result.stderr
        caller.expect("Press <ENTER> to Continue...", timeout=60)
        caller.line("")
        caller.expect("Select : ")
        got = [n for n in os.listdir(work.path)]
        assert got == ["zfile.bin"] or got == ["ZFILE.BIN"], got
        assert work.read(got[0]) == down, "the ZMODEM download differs"

        # Upload over an existing file, keeping a backup; the file gets the name typed at the host,
        # whatever name the caller's program sends.
        up = xfer.random_data(200000, 12)
        work.write("mine.bin", up)
        caller.line("U old.dat")
        caller.expect("Overwrite existing file? (Y/N) : ")
        caller.line("y")
        caller.expect("Make a backup of the existing file? (Y/N) : ")
        caller.line("y")
        caller.expect("Enter a number : ")
        caller.line("3")
        caller.expect("\t\tStart your Upload\r\n")
        result = xfer.run_on_socket(caller, ["sz", "-b", "-q", "mine.bin"], work.path)
        assert result.returncode == 0, result.stderr
        caller.expect("Press <ENTER> to Continue...", timeout=60)
        caller.line("")
        caller.expect("Select : ")
        assert host.read("OLD.DAT") == up, "the ZMODEM upload differs"
        assert host.read("OLD.BAK") == b"old contents"
        assert not host.exists("mine.bin")
        assert [n for n in os.listdir(host.dir) if n.startswith(".zup")] == []
        log = host.read("PELICOVE.TMP").decode("latin-1")
        assert "\tDownload of ZFILE.BIN using ZModem \r\n" in log, log
        assert "\tUpload of OLD.DAT using ZModem \r\n" in log, log
        caller.close()
    finally:
        work.close()
        host.close()


def test_batch_names_are_the_operators():
    host = make_host({}, "zprot")
    try:
        caller = xfer.dial(host, "tcp")
        caller.line("U ZUP.BAT")
        caller.expect("\tSorry! Insufficient security to upload this file.")
        caller.expect("Press <ENTER> to Continue...")
        caller.line("")
        caller.expect("Select : ")
        caller.line("D zdown.bat")
        caller.expect("\tSorry! Insufficient security to download this file.")
        caller.close()
    finally:
        host.close()


def zup_inboxes(host):
    return [n for n in os.listdir(host.dir) if n.startswith(".zup")]


def something_arrived(host):
    """A file in one of ZUP.BAT's private directories holds bytes (rz has begun to write)."""
    try:
        return any(os.path.getsize(os.path.join(host.dir, d, f)) > 0
                   for d in zup_inboxes(host) for f in os.listdir(os.path.join(host.dir, d)))
    except OSError:  # the directory or file went in the meantime
        return False


def wait_for(test, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not test():
        assert time.monotonic() < deadline, what
        time.sleep(0.05)


def cut_zmodem_upload(name, how):
    """A ZMODEM upload cut after part of the file arrived (the caller cancels, or hangs up) leaves
    no file of the name (which would refuse the retry with "File already exists!" to a caller
    without overwrite rights) and no private directory; the retry then takes the name."""
    host = make_host({}, "zcut")
    work = xfer.Workdir()
    try:
        caller = xfer.dial(host, "tcp")
        work.write("mine.bin", xfer.random_data(4 << 20, 13))
        caller.line("U part.bin")
        caller.expect("Enter a number : ")
        caller.line("3")
        caller.expect("\t\tStart your Upload\r\n")
        caller.sock.settimeout(None)
        fd = caller.sock.fileno()
        sender = subprocess.Popen(["sz", "-b", "-q", "mine.bin"], stdin=fd, stdout=fd, stderr=subprocess.DEVNULL,
                                  cwd=work.path)
        try:
            wait_for(lambda: something_arrived(host), "nothing arrived")
        finally:
            sender.kill()
            sender.wait()
        if how == "cancel":
            caller.send(b"\x18" * 10 + b"\x08" * 10)  # ZMODEM's cancel: CAN CAN ... and backspaces
            caller.expect("Press <ENTER> to Continue...", timeout=60)
            caller.line("")
            caller.expect("Select : ")
        else:
            caller.close()
            wait_for(lambda: zup_inboxes(host) == [], f"{name}: the private directory stayed: {os.listdir(host.dir)}")
            caller = xfer.dial(host, "tcp")
        assert not host.exists("PART.BIN") and not host.exists("part.bin"), f"{name}: {os.listdir(host.dir)}"
        assert zup_inboxes(host) == [], f"{name}: {os.listdir(host.dir)}"

        small = xfer.random_data(20000, 14)
        work.write("small.bin", small)
        caller.line("U part.bin")
        menu = caller.expect("Enter a number : ")
        assert "File already exists!" not in menu, f"{name}: {menu!r}"
        caller.line("3")
        caller.expect("\t\tStart your Upload\r\n")
        result = xfer.run_on_socket(caller, ["sz", "-b", "-q", "small.bin"], work.path)
        assert result.returncode == 0, result.stderr
        caller.expect("Press <ENTER> to Continue...", timeout=60)
        assert host.read("PART.BIN") == small, name
        caller.close()
    except Exception as e:
        raise AssertionError(f"{e}\n{host.screen()[-800:]}") from e
    finally:
        work.close()
        host.close()


def test_cut_zmodem_uploads_leave_nothing():
    cases.run_in_parallel([("cancelled", "cancel"), ("hung up", "hang-up")], cut_zmodem_upload)


if __name__ == "__main__":
    harness.run([test_zmodem_download_and_upload, test_batch_names_are_the_operators,
                 test_cut_zmodem_uploads_leave_nothing])
