"""The operator logs on at the console (the host in tmux): Enter at the waiting screen, the logon,
the menu, goodbye back to the waiting screen, and ESC stopping the host with the terminal usable."""

import os

import harness
from tmux import Tmux


def test_local_logon():
    host_dir = harness.Host.prepare(name="local")
    term = Tmux(f"{os.path.abspath(harness.BIN)}; echo HOST-EXITED $?; sleep 60", cwd=host_dir.dir, name="local")
    try:
        term.wait_for("Waiting for Ring", timeout=30)
        term.keys("Enter")
        term.wait_for("Enter First Name :")
        term.text("Sam Sysop secret")
        term.keys("Enter")
        screen = term.wait_for("Select :")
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


if __name__ == "__main__":
    harness.run([test_local_logon])
