"""Helpers of the line tests: a file that shows any telnet fault, and lrzsz moving it both ways over
a caller's connection once he is at the menu."""

import xfer

# Bytes that a telnet layer must escape or keep (0xFF, followed here by what would read as commands;
# CR NUL and CR LF), and every byte value.
NASTY = (b"\xff\xff\r\x00\r\n\n\r\xff\xfb\x01\xff\xfd\x00\x00\xff" * 200)[:3000] + bytes(range(256))


def transfer_both_ways(host, caller, work):
    """At the menu: NASTY.BIN (which the host must have) downloaded by rx with 1K-XMODEM and CRC, then
    uploaded by sx as BACK.BIN; both must arrive byte for byte."""
    result, text = xfer.download(host, caller, work, "NASTY.BIN", 2, True, "nasty.bin")
    assert result.returncode == 0, result.stderr
    assert "\tDownload Complete." in text, text
    assert work.read("nasty.bin") == xfer.xmodem_fill(NASTY, 1024)
    work.write("out.bin", NASTY)
    result, text = xfer.upload(host, caller, work, "out.bin", "BACK.BIN", True)
    assert result.returncode == 0, result.stderr
    assert "FAILED" not in text, text
    xfer.check_received(host.read("BACK.BIN"), NASTY)
