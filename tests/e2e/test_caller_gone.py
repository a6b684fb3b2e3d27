"""Callers who leave in ways meant to hurt the host: a download of a file of modem commands hung up
after its first block (the modem is back to the operator's profile for the next call: its caller is
answered, logs on and off, and the host never says the modem would not restart), and a caller who
stops reading during a download (his output is not taken for a minute: the call ends as a lost
carrier ends it). Each time the next caller is answered and the host still runs. One host per case,
all run at once."""

import time

import cases
import harness
import stalled_caller
import xfer
from test_call_basic import wait_for_log

COMMANDS = b"ATQ1\r\nATE0\r\nATS0=1\r\nATV0\r\n" * 300
FILES = {"COMMANDS.TXT": COMMANDS, **stalled_caller.files()}


def answered_again(host):
    """The next caller reaches the logon prompt, logs on and off."""
    caller = host.logon("Bob Caller bob")
    caller.expect("Select : ")
    caller.goodbye()
    caller.close()


def hang_up_after_first_block(host):
    caller = xfer.dial(host, "tcp")
    xfer.begin_download(caller, "COMMANDS.TXT", 2)
    caller.send(b"C")
    block = b""
    while len(block) < 1029:
        chunk = caller.sock.recv(4096)
        assert chunk, "the line closed before the first block"
        block += chunk
    assert block[0] == 2 and COMMANDS[:100] in block, block[:40]
    caller.sock.close()


def stop_reading_in_a_download(host):
    """A receiver that acknowledges every block but reads none: once the host's output has stopped
    moving, the call ends within a minute and a little."""
    sock = stalled_caller.stop_reading(host)
    start = time.monotonic()
    wait_for_log(host, timeout=90)
    took = time.monotonic() - start
    assert took < 75, f"the call ended {took:.0f} s after the output stopped"
    sock.close()


# (name, configuration, what the caller does)
CASES = [
    ("command file, no CARRIER: line", harness.BASE_CONFIG, hang_up_after_first_block),
    ("command file, CARRIER: Y", harness.BASE_CONFIG + "CARRIER:Y\n", hang_up_after_first_block),
    ("command file, RESET:", harness.BASE_CONFIG.replace("INIT:ATZ", "RESET:ATZ\nINIT:ATE1Q0V1"),
     hang_up_after_first_block),
    ("caller stops reading a download", harness.BASE_CONFIG, stop_reading_in_a_download),
]


def run_case(name, config, leave):
    with cases.running_host(config=config, files=FILES, name="gone") as host:
        leave(host)
        log = wait_for_log(host, timeout=60)
        assert "\tOff abnormally on " in log, log
        answered_again(host)
        assert host.proc.poll() is None, "the host has stopped"
        assert "Modem would not restart" not in host.screen()
        assert host.stop() == 0


def test_caller_cannot_take_the_host_down():
    cases.run_in_parallel(CASES, run_case)


if __name__ == "__main__":
    harness.run([test_caller_cannot_take_the_host_down])
