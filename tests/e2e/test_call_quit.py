"""QUIT by the operator ends the call and stops the host."""

import harness
from test_call_basic import wait_for_log


def test_quit():
    # Without SYSOP: and BOOT: lines nobody has those rights, not even a caller of level 10.
    config = "".join(line + "\n" for line in harness.BASE_CONFIG.splitlines()
                     if not line.startswith(("SYSOP:", "BOOT:")))
    host = harness.Host(config=config, name="quit")
    try:
        caller = host.logon("Sam Sysop secret")
        caller.expect("Select : ")
        caller.line("QUIT")
        caller.expect("Select : ")
        caller.line("W")
        caller.expect("Select : ")
        caller.close()
        # The caller hung up: without CARRIER:Y the host notices only by the time-out, so stop
        # waiting for that and call again as the operator in a fresh host.
    finally:
        host.close()
    host = harness.Host(name="quit2")
    try:
        caller = host.logon("Sam Sysop secret")
        caller.expect("Select : ")
        caller.line("quitting")
        caller.expect("[R]eturn to Pelicove?  ")
        caller.line("")
        caller.expect_closed(timeout=30)
        assert host.proc.wait(timeout=30) == 0
        log = wait_for_log(host)
        assert "\tPelicove execution stopped via QUIT on " in log, repr(log)
    finally:
        host.close()


if __name__ == "__main__":
    harness.run([test_quit])
