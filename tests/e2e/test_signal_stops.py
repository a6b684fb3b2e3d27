"""A stop signal (SIGTERM, SIGINT or SIGHUP) stops the host within 5 s from every kind of wait: the
waiting loop, the ringback wait, the prompts of a call, transfers, the remote shell, an external
protocol, output that the caller does not take. Each case: exit status 0, the call's log block
merged into PELICOVE.LOG. One host per case, all run at once. Each case is in its wait before the
signal is sent: the caller has seen the prompt, the host's child program runs, the first block has
been asked for; the waiting loop and the ringback wait are shown only on the screen, so there the
host runs in a terminal (tmux), headless everywhere else."""

import os
import re
import signal
import subprocess
import time

import cases
import harness
import stalled_caller
import xfer

CONFIG = harness.BASE_CONFIG + "SHELL:5\nEXTERNAL:Slow,SLOW,SLOW\n"
FILES = {
    "QXREMOTE.BAT": "exec sleep 100\n",
    "SLOW.BAT": "exec sleep 100\n",
    "BIG.TXT": b"".join(b"%06d %s\r\n" % (i, b"x" * 70) for i in range(500)),
    "DATA.BIN": xfer.random_data(400000, 3),
    **stalled_caller.files(),
}
STOP_WITHIN = 5.0


def logged_on(host):
    return xfer.dial(host, "tcp")


def at_prompt(command, shows):
    def reach(host):
        caller = logged_on(host)
        caller.line(command)
        caller.expect(shows)
        return caller
    return reach


def no_caller(host, term):
    term.wait_for("Waiting for Ring")
    return None


def ringing(host, term):
    term.wait_for("Waiting for Ring")
    caller = host.call()
    term.wait_for("Waiting for Ringback")  # the first RING has come: the host waits for a second call
    return caller


def at_name_prompt(host):
    caller = host.call()
    caller.expect("Enter First Name : ", timeout=40)
    return caller


def download_waiting(host):
    caller = logged_on(host)
    xfer.begin_download(caller, "DATA.BIN", 2)  # the receiver never asks
    return caller


def upload_waiting(host):
    caller = logged_on(host)
    xfer.begin_upload(caller, "NEW.BIN")  # the sender never sends
    caller.expect(re.compile("[C\x15]"))  # the host asks for the first block
    return caller


def external_protocol(host):
    caller = logged_on(host)
    caller.line("D DATA.BIN")
    caller.expect("Enter a number : ")
    caller.line("3")
    caller.expect("Start your Download")
    harness.wait_for_descendant(host.proc.pid, "sleep")  # SLOW.BAT runs
    return caller


def remote_shell(host):
    caller = logged_on(host)
    caller.line("S")
    harness.wait_for_descendant(host.proc.pid, "sleep")  # QXREMOTE.BAT runs
    return caller


def output_not_taken(host):
    """A caller whose receive window is full: the host's output has stopped moving."""
    return xfer.SockCaller(stalled_caller.stop_reading(host))


IN_TERMINAL = (no_caller, ringing)

# (name, how the wait is reached, signal, a caller logged on whose call is logged)
CASES = [
    ("waiting loop", no_caller, signal.SIGTERM, False),
    ("ringback wait", ringing, signal.SIGTERM, False),
    ("logon name prompt", at_name_prompt, signal.SIGINT, False),
    ("menu prompt", at_prompt("", "Select : "), signal.SIGHUP, True),
    ("download file name prompt", at_prompt("D", "Enter Filename to Download : "), signal.SIGTERM, True),
    ("protocol menu", at_prompt("D DATA.BIN", "Enter a number : "), signal.SIGINT, True),
    ("message recipient prompt", at_prompt("E", "Select a mail message type"), signal.SIGTERM, True),
    ("operator page", at_prompt("O", "Paging operator"), signal.SIGTERM, True),
    ("listing pause", at_prompt("T BIG.TXT", "Continue? ({Y}/[N]) "), signal.SIGHUP, True),
    ("download waiting for the receiver", download_waiting, signal.SIGTERM, True),
    ("upload waiting for the sender", upload_waiting, signal.SIGINT, True),
    ("external protocol", external_protocol, signal.SIGTERM, True),
    ("remote shell", remote_shell, signal.SIGHUP, True),
    ("output the caller does not take", output_not_taken, signal.SIGTERM, True),
]


def stop_headless(config, reach, sig):
    """Starts the host headless, reaches the wait, sends the signal; returns the host directory's
    PELICOVE.LOG (or None), whether the TMP log is left, and how long the stop took."""
    with cases.running_host(config=config, files=FILES, name="sig") as host:
        caller = reach(host)
        start = time.monotonic()
        host.proc.send_signal(sig)
        try:
            status = host.proc.wait(timeout=STOP_WITHIN)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"still running {STOP_WITHIN} s after {sig.name}") from None
        took = time.monotonic() - start
        if caller is not None:
            caller.close()
        assert status == 0, f"exit status {status}"
        return read_logs(host) + (took,)


def stop_in_terminal(config, reach, sig, index):
    with cases.host_in_terminal(f"sigterm{index}", config=config, files=FILES) as (host, term, pid_file):
        term.wait_for("Waiting for Ring")
        with open(pid_file) as f:
            pid = int(f.read())
        caller = reach(host, term)
        start = time.monotonic()
        os.kill(pid, sig)
        harness.wait_until(lambda: harness.process_gone(pid), STOP_WITHIN, f"the host to stop after {sig.name}")
        took = time.monotonic() - start
        if caller is not None:
            caller.close()
        screen = term.wait_for("HOST-EXITED", timeout=10)
        assert "HOST-EXITED 0" in screen, screen
        return read_logs(host) + (took,)


def read_logs(host):
    log = host.read("PELICOVE.LOG").decode("latin-1") if host.exists("PELICOVE.LOG") else None
    return log, host.exists("PELICOVE.TMP")


def run_case(name, reach, sig, logged, index):
    config = CONFIG.replace("RINGBACK:N", "RINGBACK:Y") if reach is ringing else CONFIG
    if reach in IN_TERMINAL:
        log, tmp_left, took = stop_in_terminal(config, reach, sig, index)
    else:
        log, tmp_left, took = stop_headless(config, reach, sig)
    assert not tmp_left, "the log was not merged"
    if logged:
        assert log is not None and log.startswith("\r\nADA CALLER on at 38400 on "), log
        assert "\tOff abnormally on " in log, log
    print(f"  {name}: stopped by {sig.name} in {took:.1f} s")


def test_stop_signal_from_every_wait():
    cases.run_in_parallel([(*case, i) for i, case in enumerate(CASES)], run_case)


if __name__ == "__main__":
    harness.run([test_stop_signal_from_every_wait])
