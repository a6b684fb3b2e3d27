"""Uploads to the real host over raw TCP from lrzsz's sx: files of 0 to 1000 bytes, 300 blocks and
1 MiB, in 128-byte and 1K blocks; each arrives as the file followed by 0x1A fill. An upload over
an existing file keeps a backup; the log has a line for each."""

import harness
import xfer


def run_uploads(mode, cases):
    host = harness.Host(config=xfer.CONFIG, device=mode, name=f"ul-{mode}")
    work = xfer.Workdir()
    try:
        caller = xfer.dial(host, mode)
        for size, one_k in cases:
            data = xfer.random_data(size, size + 1)
            local = f"out-{size}.bin"
            work.write(local, data)
            name = f"U{size}.K{int(one_k)}"
            result, text = xfer.upload(host, caller, work, local, name, one_k)
            assert result.returncode == 0, result.stderr
            # sx may read the host's closing text along with the last ACK: the log tells the result.
            assert "FAILED" not in text, f"{name}: {text!r}"
            log = host.read("PELICOVE.TMP").decode("latin-1")
            assert f"\tUpload of {name} successful\r\n" in log, f"{name}: {text!r} {log!r} {host.screen()[-600:]!r}"
            xfer.check_received(host.read(name), data)
        caller.close()
        log = host.read("PELICOVE.TMP").decode("latin-1")
        assert log.count(" successful\r\n") == len(cases), log
    finally:
        work.close()
        host.close()


def test_small_files():
    run_uploads("tcp", [(s, False) for s in (1, 127, 128, 129, 1000)] + [(s, True) for s in (1, 1000, 1024)])


def test_empty_file():
    """sx sends an empty file as a lone EOT: the host's receiver takes it as an empty file."""
    host = harness.Host(config=xfer.CONFIG, device="tcp", name="ul-empty")
    work = xfer.Workdir()
    try:
        caller = xfer.dial(host, "tcp")
        work.write("empty.bin", b"")
        xfer.begin_upload(caller, "EMPTY.BIN")
        result = xfer.run_on_socket(caller, ["sx", "-b", "empty.bin"], work.path)
        assert result.returncode == 0, result.stderr
        caller.expect("Press <ENTER> to Continue...", timeout=90)
        caller.line("")
        caller.expect("Select : ")
        assert "\tUpload of EMPTY.BIN successful\r\n" in host.read("PELICOVE.TMP").decode("latin-1")
        assert host.read("EMPTY.BIN") == b""
        caller.close()
    finally:
        work.close()
        host.close()


def test_300_blocks_and_1mib():
    run_uploads("tcp", [(300 * 128, False), (300 * 128, True), (1 << 20, True)])


def test_overwrite_keeps_a_backup():
    host = harness.Host(config=xfer.CONFIG, files={"README.TXT": b"old text\r\n"}, device="tcp", name="ul-bak")
    work = xfer.Workdir()
    try:
        caller = xfer.dial(host, "tcp")
        data = xfer.random_data(5000, 3)
        work.write("new.txt", data)
        result, text = xfer.upload(host, caller, work, "new.txt", "readme.txt", True, answers=("Y", "Y"))
        # sx may read the host's closing text along with the last ACK: the log tells the result.
        log = host.read("PELICOVE.TMP").decode("latin-1")
        assert "\tUpload of README.TXT successful\r\n" in log or "\tUpload Complete" in text, f"{text!r} {log!r}"
        xfer.check_received(host.read("README.TXT"), data)
        assert host.read("README.BAK") == b"old text\r\n"
        caller.close()
    finally:
        work.close()
        host.close()


if __name__ == "__main__":
    harness.run([test_small_files, test_empty_file, test_300_blocks_and_1mib, test_overwrite_keeps_a_backup])
