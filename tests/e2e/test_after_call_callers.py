"""A caller who calls at each moment of the steps after a call (the modem's last words, the hang-up
by DTR, the modem's restart, the purges, the waiting screen) is answered (or told BUSY) and never
receives the host's modem commands. One host per case, the cases in parallel threads.

The first call ends in one of two ways: the caller hangs up while the host is typing a text whose
lines hold "at ... a" (so that the host goes on writing it into the modem's command mode, where a
stray "ATA" would answer a caller who rings meanwhile), or the caller says goodbye and the host
hangs up. The second caller calls so many seconds after the first call's end, covering every
step; the steps last about ten seconds."""

import os
import re
import socket
import sys
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

FIRST = "Enter First Name : "
MENU = "Select : "
# Read as modem commands, each of these lines starts a command line at its "at" and answers a
# ringing modem with its "A".
STRAY = "".join(f"What a day, line {i}\r\n" for i in range(60))  # pages of it
FILES = {"STRAY.TXT": STRAY}
COMMAND = re.compile(rb"AT[A-Z0-9&=?]*\r")

LEAVES = "the caller hangs up while the host types"
GOODBYE = "the caller says goodbye"
# A delay of -1: the second caller dials just before the first one hangs up.
CASES = ([(LEAVES, delay) for delay in (-1, -1, -1, 0, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 9)]
         + [(GOODBYE, delay) for delay in (-1, 0, 1.5, 3.5, 5.5, 7.5)])


def end_first_call(host, how, early_call):
    """Ends the first call; early_call: the second caller dials just before the hang-up. Returns
    the second caller's connection when he dialled."""
    caller = host.logon("Ada Caller ada")
    caller.expect(MENU)
    second = None
    if how == LEAVES:
        # At the first page's end the host asks whether to go on; the modem's "NO CARRIER" then
        # reads as Enter (go on), and the next page goes to the modem in command mode.
        caller.line("T STRAY.TXT")
        caller.expect("Continue? ({Y}/[N]) ")
        if early_call:
            second = host.call()
        caller.sock.shutdown(socket.SHUT_RDWR)
        caller.close()
    else:
        caller.line("G")
        caller.expect("[R]eturn to Pelicove?  ")
        if early_call:
            second = host.call()
        caller.line("N")
        caller.expect_closed()
        caller.close()
    return second


def second_caller(host, deadline, first=None):
    """Calls until answered (a busy line is tried again); returns all it received before the
    prompt, and the caller. first: a call already made."""
    received = b""
    while time.monotonic() < deadline:
        caller = first or host.call()
        first = None
        try:
            seen = caller.expect(FIRST, timeout=max(0.1, deadline - time.monotonic()))
            return received + seen.encode("latin-1"), caller
        except AssertionError:
            received += caller.buffer
            caller.close()
            if b"BUSY" not in caller.buffer or not caller.closed:
                raise AssertionError(f"not answered and not told BUSY: {caller.buffer[-300:]!r}")
    raise AssertionError("the second caller was not answered in time")


def run_case(how, delay):
    host = harness.Host(config=harness.BASE_CONFIG, files=FILES, name="aftercall")
    try:
        early = end_first_call(host, how, delay < 0)
        time.sleep(max(delay, 0))  # the moment of the after-call steps this case calls at
        received, caller = second_caller(host, time.monotonic() + 60, early)
        # Before the prompt the caller may see the ten dots and the welcome text, nothing of the
        # host's conversation with its modem.
        assert not COMMAND.search(received), f"modem commands reached the caller: {received!r}"
        assert b"OK\r" not in received and b"RING" not in received, received
        # He is the host's caller: the logon goes on.
        caller.line("Bob Caller bob")
        caller.expect(MENU)
        caller.goodbye()
        caller.close()
    finally:
        host.close()


def test_a_caller_at_each_moment_after_a_call():
    failures = []

    def one(case):
        try:
            run_case(*case)
        except Exception:  # noqa: BLE001 - every case is reported
            failures.append(f"{case}: {traceback.format_exc(limit=2)}")

    threads = [threading.Thread(target=one, args=(case,)) for case in CASES]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures, "\n".join(failures)


if __name__ == "__main__":
    harness.run([test_a_caller_at_each_moment_after_a_call])
