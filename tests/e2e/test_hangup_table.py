"""A caller who hangs up at any moment of a call: at every prompt of the logon, the menu and the
commands, in the editor, while paging, in the remote shell and during transfers, on raw TCP and
telnet, with and without a CARRIER: line. One host per case, the cases in parallel threads.

Each case asserts that the next caller is answered and reaches "Enter First Name :" in time (10 s
after the hang-up where the host watches the carrier; where it cannot, the modem's "NO CARRIER" ends
the call at once, and at worst the prompt's own time-out would), that the host used under 2 s of
CPU between the hang-up and that point, and the call's block in PELICOVE.LOG."""

import os
import re
import socket
import sys
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases  # noqa: E402
import harness  # noqa: E402
from tmux import Tmux  # noqa: E402

MENU = "Select : "
FIRST = "Enter First Name : "
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PARALLEL = 24


def remote_shell_batch():
    with open(os.path.join(harness.SOURCE, "demo", "FILES", "QXREMOTE.BAT")) as f:
        return f.read()


FILES = {
    "DATA.BIN": bytes(range(256)) * 800,          # a download that lasts while the caller goes
    "LONG.TXT": "".join(f"line {i}\r\n" for i in range(60)),
    "PELICOVE.BUL": "Bulletin of the day\r\n",
}


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def logged_on(caller):
    caller.expect(FIRST, timeout=40)
    caller.line("Sam Sysop secret")
    caller.expect("Press <ENTER> to Continue...")  # after the bulletin
    caller.line("")
    caller.expect(MENU)


def steps(*pairs):
    """A way to a prompt: log on, then (text to send, text to wait for) pairs."""
    def go(caller):
        logged_on(caller)
        for send, wait in pairs:
            caller.line(send)
            caller.expect(wait)
    return go


def at_first_name(caller):
    caller.expect(FIRST, timeout=40)


def at_last_name(caller):
    caller.expect(FIRST, timeout=40)
    caller.line("Sam")
    caller.expect("Enter Last Name  : ")


def at_password(caller):
    at_last_name(caller)
    caller.line("Sysop")
    caller.expect("Enter Password : ")


def at_bulletin_pause(caller):
    caller.expect(FIRST, timeout=40)
    caller.line("Sam Sysop secret")
    caller.expect("Press <ENTER> to Continue...")


def in_editor(caller):
    steps(("E U", " 1["))(caller)
    caller.send("half a wor")


def in_edit_menu(caller):
    steps(("E U", " 1["), ("a line", " 2["), ("", "line? : "))(caller)


def paging(caller):
    steps(("O", "Press any key to cancel."))(caller)
    caller.expect("\a")


def in_remote_shell(caller):
    steps(("S", "$"))(caller)


def downloading(caller):
    steps(("D DATA.BIN", "Enter a number : "), ("1", "Begin your Download"))(caller)
    for _ in range(20):  # a receiver asks again until the first block comes
        caller.send("C")
        try:
            caller.expect("\x01", timeout=1)
            return
        except AssertionError:
            pass
    raise AssertionError("the download did not begin")


def uploading(caller):
    steps(("U NEW.BIN", "Enter a number : "), ("1", "Begin your Upload"))(caller)
    caller.expect("C")  # the host asks for the first block


PROMPTS = {
    "first name": at_first_name,
    "last name": at_last_name,
    "password": at_password,
    "bulletin pause": at_bulletin_pause,
    "menu": steps(),
    "expert menu": steps(("X", "Select One (? for Help) : ")),
    "D name": steps(("D", "Enter Filename to Download : ")),
    "D protocol": steps(("D DATA.BIN", "Enter a number : ")),
    "U name": steps(("U", "Enter Filename to Upload : ")),
    "U protocol": steps(("U NEW.BIN", "Enter a number : ")),
    "U overwrite": steps(("U DATA.BIN", "Overwrite existing file? (Y/N) : ")),
    "T name": steps(("T", "Enter Filename : ")),
    "T continue": steps(("T LONG.TXT", "Continue? ({Y}/[N]) ")),
    "C path": steps(("C", "Enter new path : ")),
    "R choice": steps(("R", "Select One : ")),
    "K choice": steps(("K", "Select One : ")),
    "E kind": steps(("E", "Select One : ")),
    "E recipient": steps(("E P", "Send message to : ")),
    "E editor": in_editor,
    "E edit menu": in_edit_menu,
    "help pause": steps(("H", "Press <ENTER> to Continue...")),
    "goodbye": steps(("G", "[R]eturn to Pelicove?  ")),
    "O paging": paging,
    "S shell": in_remote_shell,
    "download": downloading,
    "upload": uploading,
}

# Every prompt where the host cannot see the carrier and where it can, each on one kind of line;
# the other two pairings for a few prompts of each kind.
MODES = {
    "no carrier line, tcp": ("", "tcp"),
    "CARRIER: Y, telnet": ("CARRIER:Y\n", "telnet"),
    "no carrier line, telnet": ("", "telnet"),
    "CARRIER: Y, tcp": ("CARRIER:Y\n", "tcp"),
}
SOME = ["first name", "menu", "U overwrite", "E editor", "O paging", "S shell", "download", "upload"]
CASES = ([(p, m) for m in list(MODES)[:2] for p in list(PROMPTS) + ["O chat"]]
         + [(p, m) for m in list(MODES)[2:] for p in SOME])

# What the host always does between one call and the next caller's first prompt, about 18 s on an
# idle machine: the modem's last words (2 s), the hang-up by DTR (4 s), the modem's restart (2 s),
# purges of the line (2 s), the ring, "ATA" and CONNECT, the ten dots (5 s), the welcome.
AFTER_CALL_AND_ANSWER = 20

LOGGED_ON = re.compile(r"\r\nSAM SYSOP on at 38400 on [^\r]+\r\n")
OFF_ABNORMALLY = re.compile(r"\tOff abnormally on [^\r]+\r\n")


def next_caller(host, deadline):
    """Calls until the host answers (a busy line is tried again); returns the caller at the prompt."""
    while time.monotonic() < deadline:
        try:
            caller = host.call()
        except OSError:
            time.sleep(0.2)
            continue
        try:
            caller.expect(FIRST, timeout=max(0.1, deadline - time.monotonic()))
            return caller
        except AssertionError:
            caller.close()
            if "BUSY" not in caller.buffer.decode("latin-1").upper() and not caller.closed:
                raise
            time.sleep(0.2)
    raise AssertionError("the next caller was not answered in time")


class TerminalHost:
    """The host in a terminal (tmux), for the operator's F1."""

    def __init__(self, host_dir):
        self.host = host_dir
        self.pid_file = os.path.join(host_dir.dir, "host.pid")
        command = (f"{host_dir.shell_prefix()} sh -c 'echo $$ > {self.pid_file}; "
                   f"exec {os.path.abspath(harness.BIN)}'; echo HOST-EXITED $?; sleep 60")
        self.term = Tmux(command, cwd=host_dir.dir, name=f"chat{host_dir.port}")
        self.term.wait_for("Waiting for Ring")
        with open(self.pid_file) as f:
            self.proc = type("Proc", (), {"pid": int(f.read())})()
        harness.wait_until(lambda: host_dir.listening(self.proc.pid), 20, "the host to listen")

    def __getattr__(self, name):
        return getattr(self.host, name)

    def close(self):
        try:
            cases.stop_in_terminal(self.term, self.pid_file)
        finally:
            self.term.close()
            self.host.close()


def in_chat(caller, term):
    paging(caller)
    term.keys("F1")
    caller.expect("SysOp Chat Active")
    caller.send("hello, anyb")


def run_case(prompt, mode):
    extra, device = MODES[mode]
    files = dict(FILES)
    files["QXREMOTE.BAT"] = remote_shell_batch()
    config = harness.BASE_CONFIG + "CHAT:Y\nSHELL:2\nOVERWRITE:2\n" + extra
    if prompt == "O chat":
        host = TerminalHost(harness.Host.prepare(config=config, files=files, device=device, name="chat"))
    else:
        host = harness.Host(config=config, files=files, device=device, name="hangup")
    try:
        caller = host.call()
        if device == "telnet":
            # Answer the host's offer to suppress go-ahead, as a telnet client does: the port then
            # takes this caller for telnet, not for a raw caller on a telnet port.
            caller.send(b"\xff\xfd\x03")
        if prompt == "O chat":
            in_chat(caller, host.term)
        else:
            PROMPTS[prompt](caller)
        cpu_before = cpu_seconds(host.proc.pid)
        gone = time.monotonic()
        caller.sock.shutdown(socket.SHUT_RDWR)
        caller.close()
        allowed = 10 + AFTER_CALL_AND_ANSWER
        if prompt == "upload" and not extra:
            allowed = 60 + AFTER_CALL_AND_ANSWER  # the receiver's own time-outs, as the idle time-out
        second = next_caller(host, gone + allowed)
        took = time.monotonic() - gone
        cpu = cpu_seconds(host.proc.pid) - cpu_before
        assert cpu < 2.0, f"the host used {cpu:.1f} s of CPU"
        second.close()
        log = host.read("PELICOVE.LOG").decode("latin-1") if host.exists("PELICOVE.LOG") else ""
        if prompt in ("first name", "last name"):
            assert "SAM SYSOP" not in log, log
        elif prompt in ("password", "goodbye"):
            # The CR in front of the modem's "NO CARRIER" is not the caller's Enter: no "Password
            # failure!", no "Off normally"; the call lost there ends its own block.
            assert not host.exists("PELICOVE.TMP"), "the block of the lost call was left open"
            assert LOGGED_ON.search(log) and OFF_ABNORMALLY.search(log), repr(log)
            assert "Password failure" not in log and "Off normally" not in log, repr(log)
        else:
            assert LOGGED_ON.search(log) and OFF_ABNORMALLY.search(log), log
        return took
    finally:
        host.close()


def test_hang_up_everywhere():
    results = {}
    lock = threading.Lock()
    queue = list(CASES)

    def worker():
        while True:
            with lock:
                if not queue:
                    return
                case = queue.pop(0)
            try:
                outcome = ("ok", run_case(*case))
            except Exception as e:  # noqa: BLE001 - every case is reported
                outcome = ("FAIL", f"{harness.describe(e)}\n{traceback.format_exc(limit=2)}")
            with lock:
                results[case] = outcome

    threads = [threading.Thread(target=worker) for _ in range(PARALLEL)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    failures = []
    for case in CASES:
        status, detail = results[case]
        if status == "ok":
            print(f"  ok   {case[1]:26} {case[0]:16} next caller after {detail:.1f} s")
        else:
            print(f"  FAIL {case[1]:26} {case[0]:16} {detail}")
            failures.append(case)
    assert not failures, f"{len(failures)} of {len(CASES)} cases failed"


if __name__ == "__main__":
    harness.run([test_hang_up_everywhere])
