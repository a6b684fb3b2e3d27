"""Downloads from the real host over raw TCP to lrzsz's rx: files of 0 to 1000 bytes, 300 blocks
and 1 MiB, by XMODEM (CRC and checksum) and 1K-XMODEM; each arrives as the file followed by the
0x1A fill of its last block."""

import harness
import xfer

SIZES = [0, 1, 127, 128, 129, 1000, 300 * 128]


def run_downloads(mode, cases):
    files = {f"F{size}.BIN": xfer.random_data(size, size) for size, _, _ in cases}
    host = harness.Host(config=xfer.CONFIG, files=files, device=mode, name=f"dl-{mode}")
    work = xfer.Workdir()
    try:
        caller = xfer.dial(host, mode)
        for size, choice, crc in cases:
            name = f"F{size}.BIN"
            local = f"got-{size}-{choice}-{int(crc)}.bin"
            result, text = xfer.download(host, caller, work, name, choice, crc, local)
            assert "\tDownload Complete." in text, f"{name} choice {choice} crc {crc}: {text!r}"
            block = 1024 if choice == 2 else 128
            assert result.returncode == 0, result.stderr
            got = work.read(local)
            assert got == xfer.xmodem_fill(files[name], block), f"{name} choice {choice} crc {crc}: {len(got)} bytes"
        caller.close()
        log = host.read("PELICOVE.TMP").decode("latin-1")
        assert log.count(" successful\r\n") == len(cases), log
    finally:
        work.close()
        host.close()


def test_small_files_crc_and_checksum():
    run_downloads("tcp", [(s, 1, True) for s in SIZES[:6]] + [(s, 1, False) for s in (0, 129)] +
                  [(s, 2, True) for s in (0, 1, 1000)] + [(s, 2, False) for s in (129,)])


def test_300_blocks_and_1mib():
    import random
    run_downloads("tcp", [(300 * 128, 1, True), (300 * 128, 2, False)])
    files = {"BIG.BIN": xfer.random_data(1 << 20, 7)}
    host = harness.Host(config=xfer.CONFIG, files=files, device="tcp", name="dl-big")
    work = xfer.Workdir()
    try:
        caller = xfer.dial(host, "tcp")
        result, text = xfer.download(host, caller, work, "BIG.BIN", 2, True, "big.bin")
        assert "\tDownload Complete." in text, text
        assert work.read("big.bin") == xfer.xmodem_fill(files["BIG.BIN"], 1024)
        caller.close()
    finally:
        work.close()
        host.close()


if __name__ == "__main__":
    harness.run([test_small_files_crc_and_checksum, test_300_blocks_and_1mib])
