"""A headless host stopped by SIGTERM in the middle of a call closes the line, logs the call and
leaves the log merged. A SIGPIPE (what a write to a caller or program that has gone raises) ends
nothing: the call goes on and the host still stops in order."""

import os
import signal

import harness
from test_call_basic import wait_for_log


def test_sigterm_mid_call():
    host = harness.Host(name="sigterm")
    try:
        caller = host.logon("Ada Caller ada")
        caller.expect("Select : ")
        assert host.stop() == 0
        caller.expect_closed(timeout=10)
        log = wait_for_log(host, timeout=5)
        assert log.startswith("\r\nADA CALLER on at 38400 on "), repr(log)
        assert "\tOff abnormally on " in log, repr(log)
        assert not host.exists("PELICOVE.TMP")
    finally:
        host.close()


def test_sigpipe_ends_nothing():
    host = harness.Host(name="sigpipe")
    try:
        caller = host.logon("Ada Caller ada")
        caller.expect("Select : ")
        os.kill(host.proc.pid, signal.SIGPIPE)
        caller.line("T")  # the call goes on: the host still answers the caller
        caller.expect("Enter Filename : ")
        assert host.proc.poll() is None, f"the host ended with {host.proc.returncode}"
        assert host.stop() == 0
    finally:
        host.close()


def test_killed_mid_call_merged_at_next_start():
    host = harness.Host(name="sigkill", files={"PELICOVE.LOG": "\r\nOLD CALLER on at 300 on Mon Jan 05 10:00:00 2026\r\n"})
    try:
        caller = host.logon("Ada Caller ada")
        caller.expect("Select : ")
        host.proc.kill()  # no chance to clean up
        host.proc.wait()
        caller.close()
        assert host.exists("PELICOVE.TMP")
        host.start()
        log = wait_for_log(host, timeout=10)
        assert log.startswith("\r\nADA CALLER on at 38400 on "), repr(log)
        assert log.endswith("\r\n\r\nOLD CALLER on at 300 on Mon Jan 05 10:00:00 2026\r\n"), repr(log)
        assert "Off" not in log
        assert host.stop() == 0
    finally:
        host.close()


if __name__ == "__main__":
    harness.run([test_sigterm_mid_call, test_sigpipe_ends_nothing, test_killed_mid_call_merged_at_next_start])
