"""Callers over IPv6 on the virtual modem: DEVICE:telnet:[::1]:PORT, and [::] taking callers of
both families on one socket, each caller shown, logged and counted by the lockout in his own
address form. Skipped (exit 77) on a machine that cannot bind ::1."""

import socket
import sys

import harness


def ipv6_loopback():
    """Whether ::1 can be bound here (a machine or container without IPv6 cannot)."""
    if not socket.has_ipv6:
        return False
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
            s.bind(("::1", 0))
        return True
    except OSError:
        return False


def test_call_over_ipv6():
    """DEVICE:telnet:[::1]:PORT takes a caller on ::1, shown as [::1]:port, through to the menu."""
    host = harness.Host(device="telnet", address="[::1]", name="ipv6")
    try:
        caller = harness.Caller(host.port, address="::1")
        # A raw caller on a telnet line is taken as raw after the telnet probe.
        caller.expect("Enter First Name : ", timeout=40)
        caller.line("Ada Caller ada")
        caller.expect("Select : ")
        caller.goodbye()
        caller.close()
        assert host.stop() == 0
        screen = host.screen()
        assert "Caller from [::1]:" in screen, screen
        log = host.read("PELICOVE.LOG").decode("latin-1")
        assert "ADA CALLER on at" in log, log
    finally:
        host.close()


def failed_logon(port, address):
    caller = harness.Caller(port, address=address)
    caller.expect("Enter First Name : ", timeout=40)
    caller.line("Ada Caller wrong")
    caller.expect("Invalid Logon!!")
    caller.expect_closed()
    caller.close()


def test_dual_stack_and_lockout_by_own_address():
    """[::] takes IPv4 and IPv6 callers on one socket; each is shown and counted by the lockout in
    his own form: an IPv4 caller as 127.0.0.1 (not ::ffff:127.0.0.1), so that his lockout is his
    and not the IPv6 caller's."""
    host = harness.Host(config=harness.BASE_CONFIG + "LOCKOUT:1,10\n", address="[::]", name="dual")
    try:
        failed_logon(host.port, "127.0.0.1")
        refused = harness.Caller(host.port, address="127.0.0.1")
        assert refused.expect_closed() == "\r\nBUSY\r\n"
        refused.close()
        # The IPv6 caller is another caller: answered.
        caller = harness.Caller(host.port, address="::1")
        caller.expect("Enter First Name : ", timeout=40)
        caller.line("Ada Caller ada")
        caller.expect("Select : ")
        caller.goodbye()
        caller.close()
        assert host.stop() == 0
        screen = host.screen()
        assert "Caller from 127.0.0.1:" in screen and "Caller from [::1]:" in screen, screen
        assert "1 failed logons from 127.0.0.1: it is answered BUSY for 10 minutes" in screen, screen
        assert "Busy: refused caller from 127.0.0.1:" in screen, screen
        assert "::ffff:" not in screen, screen
    finally:
        host.close()


if __name__ == "__main__":
    if not ipv6_loopback():
        print("skipped: this machine cannot bind the IPv6 loopback address ::1")
        sys.exit(77)
    harness.run_parallel([test_call_over_ipv6, test_dual_stack_and_lockout_by_own_address])
