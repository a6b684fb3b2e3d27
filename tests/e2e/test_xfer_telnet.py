"""Transfers over a telnet binary session: the caller's side is a small telnet relay in front of
lrzsz (which speaks no telnet), so every 0xFF is doubled on the way and CR passes untouched. Files
rich in 0xFF, CR, LF and NUL bytes are the ones that show a fault."""

import harness
import xfer

# Bytes the telnet layer has to carry untouched in binary mode.
NASTY = (b"\xff\xff\r\x00\r\n\n\r\xff\xfb\x01\xff\xfd\x00" * 200)[:2500]


def test_downloads_over_telnet():
    files = {"NASTY.BIN": NASTY, "R1.BIN": xfer.random_data(1, 1), "R129.BIN": xfer.random_data(129, 2),
             "R300.BIN": xfer.random_data(300 * 128, 3)}
    host = harness.Host(config=xfer.CONFIG, files=files, device="telnet", name="dl-telnet")
    work = xfer.Workdir()
    try:
        caller = xfer.dial(host, "telnet")
        for name, choice, crc in [("NASTY.BIN", 1, True), ("NASTY.BIN", 2, False), ("R1.BIN", 1, False),
                                  ("R129.BIN", 2, True), ("R300.BIN", 1, True)]:
            local = f"{name.lower()}-{choice}-{int(crc)}"
            result, text = xfer.download(host, caller, work, name, choice, crc, local)
            assert result.returncode == 0, result.stderr
            assert "\tDownload Complete." in text, f"{name}: {text!r}"
            assert work.read(local) == xfer.xmodem_fill(files[name], 1024 if choice == 2 else 128), name
        caller.close()
    finally:
        work.close()
        host.close()


def test_uploads_over_telnet():
    host = harness.Host(config=xfer.CONFIG, device="telnet", name="ul-telnet")
    work = xfer.Workdir()
    try:
        caller = xfer.dial(host, "telnet")
        for name, data, one_k in [("NASTY.K0", NASTY, False), ("NASTY.K1", NASTY, True),
                                  ("R1000.BIN", xfer.random_data(1000, 4), False),
                                  ("R300.BIN", xfer.random_data(300 * 128, 5), True)]:
            work.write("out.bin", data)
            result, text = xfer.upload(host, caller, work, "out.bin", name, one_k)
            assert result.returncode == 0, result.stderr
            assert "FAILED" not in text, text
            assert f"\tUpload of {name} successful" in host.read("PELICOVE.TMP").decode("latin-1")
            xfer.check_received(host.read(name), data)
        caller.close()
    finally:
        work.close()
        host.close()


if __name__ == "__main__":
    harness.run([test_downloads_over_telnet, test_uploads_over_telnet])
