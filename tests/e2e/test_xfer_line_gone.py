"""A caller who hangs up in the middle of a download or an upload, with and without a CARRIER: line,
on raw TCP and telnet: the transfer stops sending at once and ends with "Modem is not online"
within a few seconds (not after its minute of retries into a modem back in command mode), is logged
as failed, and the next caller is answered. A file that holds the modem's texts is only a file: its
upload by sx completes, exact. One host per case, all run at once."""

import socket
import time

import harness
import xfer

DATA = xfer.random_data(200 * 1024, 17)
# Well under the retries' minute and more; the host learns of the hang-up at once from the modem.
BOUND_S = 15

CASES = [(mode, name, config, direction)
         for mode in ("tcp", "telnet")
         for name, config in (("no CARRIER: line", xfer.CONFIG), ("CARRIER: Y", xfer.CONFIG + "CARRIER:Y\n"))
         for direction in ("Download", "Upload")]


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def read_until(caller, wanted):
    got = b""
    while wanted not in got:
        chunk = caller.sock.recv(65536)
        assert chunk, f"the line closed before {wanted!r} came"
        got += chunk
    return got


def leave_in_download(caller):
    """Asks for the file, takes its first block and hangs up."""
    xfer.begin_download(caller, "BIG.BIN", 2)
    caller.send(b"C")
    read_until(caller, b"\x02\x01\xfe")


def leave_in_upload(caller):
    """Sends the first block when asked, has it acknowledged and hangs up."""
    xfer.begin_upload(caller, "NEW.BIN")
    read_until(caller, b"C")
    data = DATA[:128]
    caller.send(b"\x01\x01\xfe" + data + crc16(data).to_bytes(2, "big"))
    read_until(caller, b"\x06")


def wait_for(host, text, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if text in host.screen():
            return True
        time.sleep(0.1)
    return False


def run_case(case):
    mode, name, config, direction = case
    host = harness.Host(config=config, files={"BIG.BIN": DATA}, device=mode, name="gone-dl")
    try:
        caller = xfer.dial(host, mode)
        (leave_in_download if direction == "Download" else leave_in_upload)(caller)
        caller.sock.shutdown(socket.SHUT_RDWR)
        caller.close()
        start = time.monotonic()
        assert wait_for(host, "Modem is not online", BOUND_S), \
            f"no 'Modem is not online' {BOUND_S} s after the hang-up"
        took = time.monotonic() - start
        assert "Timed out waiting for" not in host.screen(), host.screen()[-600:]
        # The call has ended, its log block is merged, and the next caller is answered.
        caller = host.logon("Bob Caller bob")
        caller.expect("Select : ")
        caller.close()
        log = host.read("PELICOVE.LOG").decode("latin-1")
        name_sent = "BIG.BIN" if direction == "Download" else "NEW.BIN"
        assert f"\t{direction} of {name_sent} failed\r\n" in log, log
        assert host.proc.poll() is None, "the host has stopped"
        print(f"{direction}, {mode}, {name}: ended {took:.1f} s after the hang-up")
    except Exception as e:
        raise AssertionError(f"{e}\n{host.screen()[-600:]}") from e
    finally:
        host.close()


def test_transfer_ends_when_the_line_is_gone():
    xfer.run_table(run_case, CASES)


def test_modem_texts_inside_an_uploaded_file_are_the_files():
    log = b"".join(b"ATDT5551234\r\nCONNECT 2400\r\n" + bytes(range(256)) + b"\r\nNO CARRIER\r\n\nOK\r\n"
                   for _ in range(40))
    host = harness.Host(config=xfer.CONFIG, device="tcp", name="modem-log")
    work = xfer.Workdir()
    try:
        work.write("modem.log", log)
        caller = xfer.dial(host, "tcp")
        result, text = xfer.upload(host, caller, work, "modem.log", "MODEM.LOG", False)
        assert result.returncode == 0, result.stderr
        assert "\tUpload Complete" in text, text
        xfer.check_received(host.read("MODEM.LOG"), log)
        caller.close()
    finally:
        work.close()
        host.close()


if __name__ == "__main__":
    harness.run_parallel([test_transfer_ends_when_the_line_is_gone, test_modem_texts_inside_an_uploaded_file_are_the_files])
