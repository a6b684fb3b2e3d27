"""Debian's telnet client calls the host on the virtual modem (set up for telnet and raw callers
alike): in tmux it negotiates character mode, the echo is the host's (neither doubled nor missing:
the names once, the password as stars), and Enter works; with -8 on a pseudo-terminal it carries
lrzsz's binary transfers both ways byte for byte."""

import os
import re
import pty
import select
import socket
import subprocess
import threading
import tty

import harness
import line_peers
import xfer
from tmux import Tmux


def test_telnet_dialogue():
    host = harness.Host(device="telnet", name="telnet")
    term = Tmux(f"telnet 127.0.0.1 {host.port}; sleep 60", cwd=host.dir, name="telnet")
    try:
        term.wait_for("Enter First Name :", timeout=40)
        term.text("Ada Caller ada")
        term.keys("Enter")
        screen = term.wait_for("Select :")
        # The echo is the host's alone: the names once each, the password as the host's stars (a
        # local echo would double the names and show the password).
        row = next(r for r in screen.split("\n") if "Enter First Name :" in r)
        assert re.fullmatch(r"\s*Enter First Name : Ada Caller\*+\s*", row), repr(row)
        assert "ada" not in screen.replace("Ada", ""), screen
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


def telnet_on_pty(port):
    """Runs telnet -8 (binary both ways, no escape character) on a raw pseudo-terminal; returns the
    process and the test's end of a socket pair that carries the terminal's bytes."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    proc = subprocess.Popen(["telnet", "-8", "-E", "127.0.0.1", str(port)], stdin=slave, stdout=slave,
                            stderr=slave, start_new_session=True)
    os.close(slave)
    mine, theirs = socket.socketpair()

    def pump():
        try:
            while True:
                ready, _, _ = select.select([master, theirs], [], [])
                if master in ready:
                    data = os.read(master, 65536)
                    if not data:
                        break
                    theirs.sendall(data)
                if theirs in ready:
                    data = theirs.recv(65536)
                    if not data:
                        break
                    os.write(master, data)
        except OSError:
            pass
        theirs.close()
        os.close(master)

    threading.Thread(target=pump, daemon=True).start()
    return proc, mine


def test_telnet_binary_transfers_both_ways():
    # Were the caller taken for a raw one, 0xFF would go undoubled to telnet (which would read
    # commands in the download) and arrive doubled from it (a longer upload): byte-exact files
    # both ways show that the two sides spoke telnet in binary mode.
    host = harness.Host(config=xfer.CONFIG, files={"NASTY.BIN": line_peers.NASTY}, device="telnet", name="telnet-8")
    work = xfer.Workdir()
    proc, sock = telnet_on_pty(host.port)
    try:
        caller = xfer.SockCaller(sock)
        caller.sock.settimeout(None)
        caller.expect("Enter First Name : ", timeout=40)
        caller.line("Ada Caller ada")
        caller.expect("Select : ")
        line_peers.transfer_both_ways(host, caller, work)
    finally:
        proc.kill()
        proc.wait()
        work.close()
        host.close()


if __name__ == "__main__":
    harness.run([test_telnet_dialogue, test_telnet_binary_transfers_both_ways])
