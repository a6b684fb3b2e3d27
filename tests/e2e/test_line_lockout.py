"""Failed logons counted by the caller's address on the virtual modem: after five failures from one
address it is answered BUSY (without a ring), the operator is told, and another address is still
answered."""

import time

import harness

ATTACKER = "127.0.0.2"


def failed_call(host, names):
    caller = harness.Caller(host.port, source=ATTACKER)
    caller.expect("Enter First Name : ", timeout=40)
    caller.line(names)
    caller.expect("not registered" if names.startswith("Nobody") else "Invalid Logon!!")
    caller.expect_closed()
    caller.close()


def test_sixth_call_after_five_failed_logons_is_busy():
    host = harness.Host(name="lockout")
    try:
        # Wrong passwords and a name that has no account count alike.
        for names in ["Ada Caller wrong", "Ada Caller guess", "Nobody Here pw", "Sam Sysop x", "Bob Caller y"]:
            failed_call(host, names)
        refused = harness.Caller(host.port, source=ATTACKER)
        assert refused.expect_closed() == "\r\nBUSY\r\n"
        # The host journals the refusal in turn with its own lines (after the last call's end).
        deadline = time.monotonic() + 30
        while "after 5 failed logons (for 10 more minutes)" not in host.screen() and time.monotonic() < deadline:
            time.sleep(0.2)
        screen = host.screen()
        assert f"5 failed logons from {ATTACKER}: it is answered BUSY for 10 minutes" in screen, screen
        assert f"Busy: refused caller from {ATTACKER}:" in screen, screen
        assert "after 5 failed logons (for 10 more minutes)" in screen, screen
        # Another address still gets the host, and logs on.
        caller = host.logon()
        caller.expect("Select : ")
        caller.close()
        assert host.stop() == 0
        log = host.read("PELICOVE.LOG").decode("latin-1")
        assert log.count("Password failure!") == 4 and log.count("No such user account!") == 1, log
    finally:
        host.close()


if __name__ == "__main__":
    harness.run([test_sixth_call_after_five_failed_logons_is_busy])
