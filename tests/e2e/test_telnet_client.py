"""Debian's telnet client, in tmux, calls the host on the virtual modem: it negotiates character
mode, the echo is the host's, and Enter works."""

import harness
from tmux import Tmux


def test_telnet_dialogue():
    host = harness.Host(device="telnet", name="telnet")
    term = Tmux(f"telnet 127.0.0.1 {host.port}; sleep 60", cwd=host.dir, name="telnet")
    try:
        term.wait_for("Enter First Name :", timeout=40)
        term.text("Ada Caller ada")
        term.keys("Enter")
        term.wait_for("Select :")
        term.text("h")
        term.keys("Enter")
        screen = term.wait_for("Press <ENTER> to Continue...")
        assert "Pelicove Help" in screen
        term.keys("Enter")
        term.wait_for("Select :")
        term.text("g")
        term.keys("Enter")
        term.wait_for("[R]eturn to Pelicove?")
        term.keys("Enter")
        term.wait_for("Connection closed", timeout=30)
        assert host.stop() == 0
    finally:
        term.close()
        host.close()


if __name__ == "__main__":
    harness.run([test_telnet_dialogue])
