"""A caller on the virtual modem (raw TCP): logon on one line, the menu and its plain commands,
goodbye, and the call's block in the activity log."""

import re

import harness


def test_full_call():
    host = harness.Host(files={
        "PELICOVE.WEL": "Welcome to the test host\r\n",
        "PELICOVE.BUL": "Bulletin of the day\r\n",
        "PELICOVE.BYE": "Come back soon\r\n",
    }, name="call")
    try:
        caller = host.call()
        caller.expect("Welcome to the test host", timeout=40)
        caller.expect("Enter First Name : ")
        caller.line("ada caller ADA")
        caller.expect("Bulletin of the day")
        caller.expect("Press <ENTER> to Continue...")
        caller.line("")
        caller.expect("Pelicove V3.31 - Main Menu")
        caller.expect("Select : ")
        caller.line("H")
        caller.expect("Pelicove Help")
        caller.expect("Press <ENTER> to Continue...")
        caller.line("")
        caller.expect("Select : ")
        caller.line("i")
        caller.expect("Pelicove provides easy file transfer")
        caller.expect("Press <ENTER> to Continue...")
        caller.line("")
        caller.expect("Select : ")
        caller.line("X")
        caller.expect("Select One (? for Help) : ")
        caller.line("time")
        caller.expect(re.compile(r"Current system time is : \w{3} \w{3} \d\d \d\d:\d\d:\d\d \d{4}"))
        caller.expect("Select One (? for Help) : ")
        caller.line("B")
        caller.expect("Bulletin of the day")
        caller.expect("Press <ENTER> to Continue...")
        caller.line("")
        caller.expect("Select One (? for Help) : ")
        caller.line("X")
        caller.expect("Select : ")
        caller.line("G")
        caller.expect("[R]eturn to Pelicove?  ")
        caller.line("")
        caller.expect("Come back soon")
        caller.expect_closed(timeout=30)
        caller.close()
        log = wait_for_log(host)
        assert re.match(r"\r\nADA CALLER on at 38400 on \w{3} \w{3} \d\d \d\d:\d\d:\d\d \d{4}\r\n"
                        r"\tOff normally on \w{3} \w{3} \d\d \d\d:\d\d:\d\d \d{4}\r\n$", log), repr(log)
        assert host.stop() == 0
    finally:
        host.close()


def test_wrong_password():
    host = harness.Host(name="badpw")
    try:
        caller = host.logon("Ada Caller wrong")
        caller.expect("\r\n\r\n\t\tInvalid Logon!!\r\n\r\n")
        caller.expect_closed(timeout=30)
        caller.close()
        log = wait_for_log(host)
        assert log.startswith("\r\nADA CALLER on at 38400 on ") and log.endswith("\r\n\tPassword failure!\r\n"), repr(log)
        # The host waits for the next call.
        caller = host.logon("Bob Caller bob")
        caller.expect("Select : ")
        caller.close()
        assert host.stop() == 0
    finally:
        host.close()


def wait_for_log(host, timeout=30):
    import time
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if host.exists("PELICOVE.LOG") and not host.exists("PELICOVE.TMP"):
            return host.read("PELICOVE.LOG").decode("latin-1")
        time.sleep(0.2)
    raise AssertionError("the call's log block was not merged")


if __name__ == "__main__":
    harness.run([test_full_call, test_wrong_password])
