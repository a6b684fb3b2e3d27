"""W from a caller with the boot level re-reads the configuration after the call."""

import harness
from test_call_basic import wait_for_log


def test_warm_boot():
    host = harness.Host(name="wboot")
    try:
        caller = host.logon("Sam Sysop secret")
        caller.expect("Select : ")
        # The operator edits the configuration while the call runs: a new user.
        with open(host.dir + "/PELICOVE.CFG", "a", newline="\r\n") as f:
            f.write("USER:Cy New cy 1\n")
        caller.line("W")
        caller.expect("[R]eturn to Pelicove?  ")
        caller.line("")
        caller.expect_closed(timeout=30)
        caller.close()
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
        caller = host.logon("Sam Sysop secret")
        caller.expect("Select : ")
        # A faulty account line: the re-read stops there, keeping the accounts above it.
        with open(host.dir + "/PELICOVE.CFG", "a", newline="\r\n") as f:
            f.write("USER:Cy New\n")
        caller.line("W")
        caller.expect("[R]eturn to Pelicove?  ")
        caller.line("")
        caller.expect_closed(timeout=30)
        caller.close()
        wait_for_log(host)
        # The host answers the next callers with what it read.
        for _ in range(2):
            caller = host.logon("Ada Caller ada")
            caller.expect("Select : ")
            caller.line("G")
            caller.expect("[R]eturn to Pelicove?  ")
            caller.line("N")
            caller.expect_closed(timeout=30)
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
