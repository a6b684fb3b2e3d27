"""A host open to the internet, tried as a hostile caller would: callers who hang up while a program
runs for them (ZMODEM through lrzsz, the remote shell), who hold the logon prompt without an
account, who hang up on a refused logon at once, whose hang-up cuts an answer short, and who send
what no terminal sends (endless telnet subnegotiations, control bytes into a message). One host per
case, all cases at once; the line kinds (raw TCP, telnet) and CARRIER: Y or none are one table."""

import os
import re
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases  # noqa: E402
import harness  # noqa: E402

FIRST = "Enter First Name : "
MENU = "Select : "
IAC, SB, SE, DO, SGA = b"\xff", b"\xfa", b"\xf0", b"\xfd", b"\x03"

# The steps between a call's end and the next caller's first prompt (modem's last words, the hang-up
# by DTR, the restart, purges, the ring and the answer): about 18 s on an idle machine, and well over
# 30 s while the whole suite runs on two cores. A deadline, not a wait: it costs nothing when the
# caller is answered sooner.
AFTER_CALL_AND_ANSWER = 60
MODES = {
    "tcp": ("", "tcp"),
    "telnet, CARRIER: Y": ("CARRIER:Y\n", "telnet"),
    "telnet": ("", "telnet"),
    "tcp, CARRIER: Y": ("CARRIER:Y\n", "tcp"),
}


def demo_file(name):
    with open(os.path.join(harness.SOURCE, "demo", name), "rb") as f:
        return f.read()


FILES = {
    "ZDOWN.BAT": demo_file("ZDOWN.BAT"),
    "ZUP.BAT": demo_file("ZUP.BAT"),
    "QXREMOTE.BAT": demo_file("FILES/QXREMOTE.BAT"),
    "BIG.BIN": bytes(range(256)) * 4000,
}
CONFIG = harness.BASE_CONFIG + "SHELL:5\nEXTERNAL:ZModem,ZDOWN,ZUP\n"


def call(host, device):
    caller = host.call()
    if device == "telnet":
        caller.send(IAC + DO + SGA)  # as a telnet client answers the host's offer
    return caller


def log_of(host):
    text = ""
    for name in ("PELICOVE.LOG", "PELICOVE.TMP"):
        if host.exists(name):
            text += host.read(name).decode("latin-1")
    return text


def children(pid):
    """The host's child processes (a program left running for a caller who has gone)."""
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/children") as f:
            found += f.read().split()
    return found


def next_caller(host, device, deadline):
    """Calls until the host answers (a busy line is tried again); returns the caller at the prompt."""
    while time.monotonic() < deadline:
        try:
            caller = call(host, device)
        except OSError:
            time.sleep(0.2)
            continue
        try:
            caller.expect(FIRST, timeout=max(0.1, deadline - time.monotonic()))
            return caller
        except OSError:  # refused while busy, after the telnet answer had been sent
            caller.close()
            time.sleep(0.2)
        except AssertionError:
            caller.close()
            if "BUSY" not in caller.buffer.decode("latin-1").upper() and not caller.closed:
                raise
            time.sleep(0.2)
    raise AssertionError("the next caller was not answered in time")


def hang_up(caller):
    caller.sock.shutdown(socket.SHUT_RDWR)
    caller.close()


# Programs run for a caller end with his call: the caller goes just as the program is started.
def zmodem_download(caller):
    caller.line("D BIG.BIN")
    caller.expect("Enter a number : ")
    caller.line("3")
    caller.expect("Start your Download")


def zmodem_upload(caller):
    caller.line("U NEW.BIN")
    caller.expect("Enter a number : ")
    caller.line("3")
    caller.expect("Start your Upload")


def remote_shell(caller):
    caller.line("S")
    caller.expect("pelicove$ ")


PROGRAMS = {"ZMODEM download": zmodem_download, "ZMODEM upload": zmodem_upload, "remote shell": remote_shell}


def program_case(name, program, mode):
    extra, device = MODES[mode]
    with cases.running_host(config=CONFIG + extra, files=FILES, device=device, name="openprog") as host:
        caller = call(host, device)
        caller.expect(FIRST, timeout=40)
        caller.line("Ada Caller ada")
        caller.expect(MENU)
        PROGRAMS[program](caller)
        gone = time.monotonic()
        hang_up(caller)
        # The program is ended within 10 s of the hang-up (SIGKILL at worst), whatever it waits for.
        while children(host.proc.pid) and time.monotonic() < gone + 10:
            time.sleep(0.1)
        assert not children(host.proc.pid), f"the program still runs {time.monotonic() - gone:.1f} s after the hang-up"
        second = next_caller(host, device, gone + 10 + AFTER_CALL_AND_ANSWER)
        second.close()
        log = log_of(host)
        assert re.search(r"\r\nADA CALLER on at 38400 on [^\r]+\r\n(.*\r\n)*\tOff abnormally on ", log), repr(log)
        assert not [n for n in os.listdir(host.dir) if n.startswith(".zup")], os.listdir(host.dir)


# A caller without an account does not hold the line.
def empty_answers_case(name, mode):
    extra, device = MODES[mode]
    with cases.running_host(config=harness.BASE_CONFIG + extra, device=device, name="openempty") as host:
        caller = call(host, device)
        for _ in range(3):
            caller.expect(FIRST, timeout=40)
            caller.line("")
        caller.expect_closed(timeout=15)
        assert caller.buffer.decode("latin-1").count(FIRST) == 0, "a fourth prompt"
        second = next_caller(host, device, time.monotonic() + AFTER_CALL_AND_ANSWER)
        second.close()
        log = log_of(host)
        assert re.search(r"\r\n\(NO NAME\) on at 38400 on [^\r]+\r\n\tNo name given!\r\n", log), repr(log)


def slow_typist_case(name, mode):
    """One key every 50 s keeps no prompt's time-out from running out; the logon's limit ends it."""
    extra, device = MODES[mode]
    with cases.running_host(config=harness.BASE_CONFIG + extra, device=device, name="openslow") as host:
        caller = call(host, device)
        start = time.monotonic()
        caller.expect(FIRST, timeout=40)
        caller.send("Ann")
        key = 0
        while not caller.closed and time.monotonic() < start + 200:
            try:
                caller.expect("never", timeout=50)
            except AssertionError:
                if not caller.closed:
                    # Each key another one: a key that repeats what the host just echoed could
                    # be the modem's echo, which keeps no prompt alive.
                    key += 1
                    caller.send(str(key % 10))
        took = time.monotonic() - start
        # The limit counts from the host's answer (a ring, CONNECT, the settling dots, the welcome).
        assert caller.closed and 175 < took < 215, f"the line was held {took:.0f} s"
        log = log_of(host)
        assert re.search(r"\r\n\(NO NAME\) on at 38400 on [^\r]+\r\n\tLogon not finished in time!\r\n",
                         log), repr(log)


# Every refused logon counts, however fast the caller goes: LOCKOUT:3,10 refuses the fourth call.
def lockout_case(name, mode, names, refusal):
    extra, device = MODES[mode]
    with cases.running_host(config=harness.BASE_CONFIG + extra + "LOCKOUT:3,10\n", device=device,
                            name="openlock") as host:
        for attempt in range(3):
            caller = next_caller(host, device, time.monotonic() + 60)
            caller.line(names)
            caller.expect(refusal)
            hang_up(caller)
        # The third failure locks the address out at once: the host says so, and from then on (once
        # the host has finished with the call) a call from the address is refused without a ring.
        deadline = time.monotonic() + 60
        while "3 failed logons from 127.0.0.1" not in host.screen():
            assert time.monotonic() < deadline, "the third refused logon was not counted"
            time.sleep(0.2)
        while "after 3 failed logons" not in host.screen():
            assert time.monotonic() < deadline, "the address was never refused"
            try:
                caller = call(host, device)
                text = caller.expect_closed(timeout=10)
            except (OSError, AssertionError):
                text = ""
            caller.close()
            assert FIRST not in text, f"answered after 3 refused logons: {text!r}"
            time.sleep(0.5)


# A hang-up cuts an answer short: it is not his answer.
def half_typed_name_case(name, mode):
    extra, device = MODES[mode]
    with cases.running_host(config=harness.BASE_CONFIG + extra + "LOCKOUT:1,10\n", device=device,
                            name="openhalf") as host:
        caller = call(host, device)
        caller.expect(FIRST, timeout=40)
        caller.send("Ada Lov")
        time.sleep(0.5)
        hang_up(caller)
        # Not a refused logon: not locked out (LOCKOUT:1 would refuse him now), nothing logged.
        second = next_caller(host, device, time.monotonic() + AFTER_CALL_AND_ANSWER)
        second.line("Ada Caller ada")
        second.expect(MENU)
        second.goodbye()
        log = log_of(host)
        assert "ADA LOV" not in log and "No such user" not in log, repr(log)


def goodbye_hang_up_case(name, mode):
    extra, device = MODES[mode]
    with cases.running_host(config=harness.BASE_CONFIG + extra, device=device, name="openbye") as host:
        caller = call(host, device)
        caller.expect(FIRST, timeout=40)
        caller.line("Ada Caller ada")
        caller.expect(MENU)
        caller.line("G")
        caller.expect("[R]eturn to Pelicove?  ")
        hang_up(caller)
        second = next_caller(host, device, time.monotonic() + 10 + AFTER_CALL_AND_ANSWER)
        second.close()
        log = log_of(host)
        assert "\tOff abnormally on " in log and "Off normally" not in log, repr(log)


def password_hang_up_case(name, mode):
    """A call lost at the password prompt ends its own block; the next call's block is its own."""
    extra, device = MODES[mode]
    with cases.running_host(config=harness.BASE_CONFIG + extra, device=device, name="openpass") as host:
        caller = call(host, device)
        caller.expect(FIRST, timeout=40)
        caller.line("Ada Caller")
        caller.expect("Enter Password : ")
        caller.send("ad")
        time.sleep(0.5)
        hang_up(caller)
        second = next_caller(host, device, time.monotonic() + 10 + AFTER_CALL_AND_ANSWER)
        second.line("Bob Caller bob")
        second.expect(MENU)
        second.goodbye()
        deadline = time.monotonic() + 30
        while host.exists("PELICOVE.TMP"):  # the block is merged after the hang-up
            assert time.monotonic() < deadline, "the second call's block was never merged"
            time.sleep(0.2)
        log = host.read("PELICOVE.LOG").decode("latin-1")
        assert "Password failure" not in log, repr(log)
        blocks = log.strip("\r\n").split("\r\n\r\n")
        assert re.fullmatch(r"BOB CALLER on at 38400 on [^\r]+\r\n\tOff normally on [^\r]+", blocks[0]), repr(log)
        assert re.fullmatch(r"ADA CALLER on at 38400 on [^\r]+\r\n\tOff abnormally on [^\r]+", blocks[1]), repr(log)


# Bytes that no terminal sends stay out.
def long_subnegotiation_case(name, mode):
    with cases.running_host(device="telnet", name="opensb") as host:
        caller = call(host, "telnet")
        caller.expect(FIRST, timeout=40)
        # Terminated, far longer than the telnet library's buffer: skipped whole.
        caller.send(IAC + SB + b"\x18" + b"A" * 60000 + IAC + SE)
        caller.line("Ada Caller ada")
        caller.expect(MENU)
        # Unterminated: nothing after it is the caller's typing any more.
        caller.send(IAC + SB + b"\x18" + b"B" * 60000)
        caller.line("G")
        try:
            caller.expect("Return to Pelicove", timeout=5)
            raise AssertionError("text inside a subnegotiation was taken as typing")
        except AssertionError as e:
            if "subnegotiation" in str(e):
                raise
        hang_up(caller)
        second = next_caller(host, "telnet", time.monotonic() + 10 + AFTER_CALL_AND_ANSWER)
        second.close()
        log = log_of(host)
        assert "AAAA" not in log and "BBBB" not in log and "ADA CALLER" in log, repr(log)


def editor_control_bytes_case(name, mode):
    extra, device = MODES[mode]
    with cases.running_host(config=harness.BASE_CONFIG + extra, device=device, name="opened") as host:
        caller = call(host, device)
        caller.expect(FIRST, timeout=40)
        caller.line("Ada Caller ada")
        caller.expect(MENU)
        caller.line("E")
        caller.expect("Select One : ")
        caller.line("C")
        caller.expect(" 1[")
        typed = b"a\x00b\x03c\x0bd\x1b[1me\x07f\x7fg\x9bh\xffi\r"
        caller.send(typed.replace(b"\xff", b"\xff\xff") if device == "telnet" else typed)
        caller.expect(" 2[")
        caller.line("")
        caller.expect("line? : ")
        caller.line("S")
        caller.expect(MENU)
        caller.goodbye()
        mail = host.read("COMMENTS.QX")
        body = mail.split(b"\r\n\r\n\r\n", 1)[1]
        assert body.startswith(b"abcd[1meghi\r\n"), repr(mail)
        assert all(32 <= b <= 126 or b in b"\r\n\x1a" for b in body), repr(mail)


CASES = ([(f"{p}, {m}", p, m) for p in PROGRAMS for m in MODES]
         + [("empty answers, " + m, m) for m in ("tcp", "telnet, CARRIER: Y")]
         + [("slow typist, tcp", "tcp")]
         + [(f"lockout {what}, {m}", m, names, refusal) for m in ("tcp", "telnet")
            for what, names, refusal in (("no such user", "Eve Spy x", "not registered here!"),
                                         ("wrong password", "Ada Caller nope", "Invalid Logon!!"))]
         + [("half-typed name, " + m, m) for m in ("tcp", "telnet, CARRIER: Y")]
         + [("goodbye hang-up, " + m, m) for m in ("tcp", "telnet")]
         + [("password hang-up, " + m, m) for m in ("tcp", "telnet, CARRIER: Y")]
         + [("long subnegotiation, telnet", "telnet")]
         + [("editor control bytes, " + m, m) for m in ("tcp", "telnet")])


def run_one(name, *args):
    if name.startswith(tuple(PROGRAMS)):
        program_case(name, *args)
    elif name.startswith("empty answers"):
        empty_answers_case(name, *args)
    elif name.startswith("slow typist"):
        slow_typist_case(name, *args)
    elif name.startswith("lockout"):
        lockout_case(name, *args)
    elif name.startswith("half-typed"):
        half_typed_name_case(name, *args)
    elif name.startswith("goodbye"):
        goodbye_hang_up_case(name, *args)
    elif name.startswith("password"):
        password_hang_up_case(name, *args)
    elif name.startswith("long subnegotiation"):
        long_subnegotiation_case(name, *args)
    else:
        editor_control_bytes_case(name, *args)


def test_open_line():
    cases.run_in_parallel(CASES, run_one)


if __name__ == "__main__":
    only = sys.argv[1:]
    if only:
        CASES[:] = [c for c in CASES if any(o in c[0] for o in only)]
    harness.run([test_open_line])
