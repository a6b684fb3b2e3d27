"""The operator logs on at the console (the host in tmux): Enter at the waiting screen, the logon,
the menu, goodbye back to the waiting screen, and ESC stopping the host with the terminal usable."""

import os

import cases
import harness
from tmux import Tmux


def test_local_logon():
    host_dir = harness.Host.prepare(name="local")
    term = Tmux(f"{host_dir.shell_prefix()} {os.path.abspath(harness.BIN)}; echo HOST-EXITED $?; sleep 60",
                cwd=host_dir.dir, name="local")
    try:
        screen = cases.log_on_locally(term)
        assert "Pelicove V3.31 - Main Menu" in screen
        term.text("g")
        term.keys("Enter")
        term.wait_for("[R]eturn to Pelicove?")
        term.keys("Enter")
        term.wait_for("Waiting for Ring", timeout=30)
        term.keys("Escape")
        screen = term.wait_for("HOST-EXITED 0", timeout=30)
        log = open(os.path.join(host_dir.dir, "PELICOVE.LOG"), "rb").read().decode("latin-1")
        assert log.startswith("\r\nSAM SYSOP on locally on "), repr(log)
        assert "\tOff normally on " in log
    finally:
        term.close()
        host_dir.close()


def menu_after_pause(screen):
    """The screen, once the menu's prompt stands below the last pause."""
    return screen if "Select :" in screen.rsplit("Press <ENTER> to Continue...", 1)[-1] else None


def test_caller_ringing_during_a_local_logon_hears_busy():
    """While the operator is logged on at the console the line is off hook: a caller gets BUSY, nothing
    of his (no ring) reaches the operator's session, which goes on as before, and after the local logon
    the line answers again."""
    with cases.host_in_terminal("localbusy") as (host_dir, term, _):
        cases.log_on_locally(term)
        for _ in range(2):
            caller = harness.Caller(host_dir.port)
            assert "BUSY" in caller.expect_closed(timeout=10)
            caller.close()
        # The operator's session goes on as before, with no ring in it.
        term.text("time")
        term.keys("Enter")
        term.wait_for("Current system time is")
        screen = term.wait_for("Press <ENTER> to Continue...")
        assert "RING" not in screen, screen
        term.keys("Enter")
        screen = harness.wait_until(lambda: menu_after_pause(term.screen()), 30, "the menu after the pause")
        assert "RING" not in screen, screen
        term.text("g")
        term.keys("Enter")
        term.wait_for("[R]eturn to Pelicove?")
        term.keys("Enter")
        term.wait_for("Waiting for Ring", timeout=30)
        # Back on hook: the next caller is answered.
        caller = harness.Caller(host_dir.port)
        caller.expect("Enter First Name : ", timeout=40)
        caller.line("Ada Caller ada")
        caller.expect("Select : ")
        caller.goodbye(timeout=20)
        term.wait_for("Waiting for Ring", timeout=30)
        term.keys("Escape")
        term.wait_for("HOST-EXITED 0", timeout=30)
        log = open(os.path.join(host_dir.dir, "PELICOVE.LOG"), "rb").read().decode("latin-1")
        assert "SAM SYSOP on locally on " in log and "ADA CALLER on at 38400 on " in log, repr(log)


if __name__ == "__main__":
    harness.run([test_local_logon, test_caller_ringing_during_a_local_logon_hears_busy])
