"""W from a caller with the boot level re-reads the configuration after the call."""

import harness
from test_call_basic import wait_for_log


def warm_boot_after_adding(host, line):
    """The operator calls, adds a line to the configuration during the call, and gives W."""
    caller = host.logon("Sam Sysop secret")
    caller.expect("Select : ")
    with open(host.dir + "/PELICOVE.CFG", "a", newline="\r\n") as f:
        f.write(line + "\n")
    caller.line("W")
    caller.expect("[R]eturn to Pelicove?  ")
    caller.line("")
    caller.expect_closed(timeout=30)
    caller.close()


def test_warm_boot():
    host = harness.Host(name="wboot")
    try:
        # The operator edits the configuration while the call runs: a new user.
        warm_boot_after_adding(host, "USER:Cy New cy 1")
        log = wait_for_log(host)
        assert "\tWarm Boot executed on " in log, repr(log)
        caller = host.logon("Cy New cy")
        caller.expect("Select : ")
        caller.close()
        assert host.stop() == 0
    finally:
        host.close()


def test_failed_reread_runs_on_and_reports_at_the_stop():
    host = harness.Host(name="wbootbad")
    try:
        # A faulty account line: the re-read stops there, keeping the accounts above it.
        warm_boot_after_adding(host, "USER:Cy New")
        wait_for_log(host)
        # The host answers the next callers with what it read.
        for _ in range(2):
            caller = host.logon("Ada Caller ada")
            caller.expect("Select : ")
            caller.goodbye()
            caller.close()
        assert host.proc.poll() is None
        assert host.stop() == 1
        out = host.screen()
        assert "Config file error occurred" in out, out
        tail = out[out.rindex("Pelicove Execution Aborted!"):]
        assert "Error in user account #4" in tail, tail
    finally:
        host.close()


if __name__ == "__main__":
    harness.run([test_warm_boot, test_failed_reread_runs_on_and_reports_at_the_stop])
