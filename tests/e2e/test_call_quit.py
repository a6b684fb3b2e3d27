"""QUIT by the operator ends the call and stops the host."""

import harness
from test_call_basic import wait_for_log


def test_quit():
    host = harness.Host(name="quit")
    try:
        caller = host.logon("Bob Caller bob")
        caller.expect("Select : ")
        caller.line("QUIT")          # below the operator's level: nothing happens
        caller.expect("Select : ")
        caller.close()
        # Bob hung up: without CARRIER:Y the host notices only by the time-out, so stop waiting for
        # that and call again as the operator in a fresh host.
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
