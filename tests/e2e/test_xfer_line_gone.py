"""A caller who hangs up in the middle of a download, with and without a CARRIER: line, on raw TCP
and telnet: the transfer stops sending at once and ends with "Modem is not online" within a few
seconds (not after its minute of retries into a modem back in command mode), is logged as failed,
and the next caller is answered. One host per case, all run at once."""

import socket
import time

import harness
import xfer

DATA = xfer.random_data(200 * 1024, 17)
# Well under the retries' minute and more; the host learns of the hang-up at once from the modem.
BOUND_S = 15

CASES = [(mode, name, config)
         for mode in ("tcp", "telnet")
         for name, config in (("no CARRIER: line", xfer.CONFIG), ("CARRIER: Y", xfer.CONFIG + "CARRIER:Y\n"))]


def wait_for(host, text, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if text in host.screen():
            return True
        time.sleep(0.1)
    return False


def run_case(case):
    mode, name, config = case
    host = harness.Host(config=config, files={"BIG.BIN": DATA}, device=mode, name="gone-dl")
    try:
        caller = xfer.dial(host, mode)
        xfer.begin_download(caller, "BIG.BIN", 2)
        caller.send(b"C")
        got = b""
        while len(got) < 1029:
            chunk = caller.sock.recv(65536)
            assert chunk, "the line closed before the first block"
            got += chunk
        assert b"\x02\x01\xfe" in got, got[:20]
        caller.sock.shutdown(socket.SHUT_RDWR)
        caller.close()
        start = time.monotonic()
        assert wait_for(host, "Modem is not online", BOUND_S), \
            f"no 'Modem is not online' {BOUND_S} s after the hang-up"
        took = time.monotonic() - start
        assert "Timed out waiting for data pack ACK" not in host.screen(), host.screen()[-600:]
        # The call has ended, its log block is merged, and the next caller is answered.
        caller = host.logon("Bob Caller bob")
        caller.expect("Select : ")
        caller.close()
        log = host.read("PELICOVE.LOG").decode("latin-1")
        assert "\tDownload of BIG.BIN failed\r\n" in log, log
        assert host.proc.poll() is None, "the host has stopped"
        print(f"{mode}, {name}: ended {took:.1f} s after the hang-up")
    except Exception as e:
        raise AssertionError(f"{e}\n{host.screen()[-600:]}") from e
    finally:
        host.close()


def test_download_ends_when_the_line_is_gone():
    xfer.run_table(run_case, CASES)


if __name__ == "__main__":
    harness.run([test_download_ends_when_the_line_is_gone])
