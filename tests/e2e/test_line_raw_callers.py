"""Raw callers on a virtual modem set up for telnet: the modem sends its option offers, and a caller
who does not answer them is served raw on the same port (no 0xFF doubling, no CR NUL or CR LF
rewriting). socat with lrzsz moves binary files both ways; a socat caller typing like nc logs on;
a 300 bit/s host connects its callers."""

import socket
import subprocess

import harness
import line_peers
import xfer

OFFERS = bytes([255, 251, 1, 255, 251, 3, 255, 253, 3, 255, 251, 0, 255, 253, 0])


class SocatCaller(xfer.SockCaller):
    """A caller whose connection is made by socat (plain TCP, no telnet); the test holds the other end
    of a socket pair that socat relays."""

    def __init__(self, port):
        mine, theirs = socket.socketpair()
        self.proc = subprocess.Popen(["socat", f"FD:{theirs.fileno()}", f"TCP:127.0.0.1:{port}"],
                                     pass_fds=[theirs.fileno()], stderr=subprocess.DEVNULL)
        theirs.close()
        mine.settimeout(None)
        super().__init__(mine)

    def close(self):
        super().close()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def test_socat_and_lrzsz_move_binary_files_both_ways():
    host = harness.Host(config=xfer.CONFIG, files={"NASTY.BIN": line_peers.NASTY}, device="telnet", name="raw-xfer")
    work = xfer.Workdir()
    caller = SocatCaller(host.port)
    try:
        seen = caller.expect("Enter First Name : ", timeout=40).encode("latin-1")
        # What a raw caller sees of the telnet offers: these bytes, once, before any text.
        assert seen.startswith(OFFERS) and seen.count(b"\xff") == OFFERS.count(b"\xff"), seen
        caller.line("Ada Caller ada")
        caller.expect("Select : ")
        line_peers.transfer_both_ways(host, caller, work)
    finally:
        caller.close()
        work.close()
        host.close()


def test_socat_caller_typing_like_nc_logs_on():
    host = harness.Host(device="telnet", name="raw-nc")
    caller = SocatCaller(host.port)
    try:
        caller.expect("Enter First Name : ", timeout=40)
        caller.send("Ada Caller ada\n")  # nc and socat send LF for Enter
        caller.expect("Select : ")
        caller.send("G\n")
        caller.expect("[R]eturn to Pelicove?")
        caller.send("\n")
        caller.expect_closed()
        assert host.stop() == 0
        log = host.read("PELICOVE.LOG").decode("latin-1")
        assert "ADA CALLER on at 38400" in log and "Off normally" in log, log
    finally:
        caller.close()
        host.close()


def test_300_bps_host_connects_its_caller():
    config = harness.BASE_CONFIG.replace("BAUD:38400", "BAUD:300")
    host = harness.Host(config=config, device="tcp", name="raw-300")
    try:
        caller = host.logon()
        caller.expect("Select : ")
        assert "ADA CALLER on at 300 on" in host.read("PELICOVE.TMP").decode("latin-1")
        caller.close()
    finally:
        host.close()


if __name__ == "__main__":
    harness.run_parallel([test_socat_and_lrzsz_move_binary_files_both_ways, test_socat_caller_typing_like_nc_logs_on,
                          test_300_bps_host_connects_its_caller])
