"""Callers who start their protocol program at once: lrzsz's rx started 0, 0.3, 1 and 3 s after
"Begin your Download..." (1K-XMODEM, XMODEM-CRC and checksum) gets its file at once, exact, not
after the 14 s that rx waits before it asks again; sx started at once after "Begin your Upload..."
likewise. After each program has ended, the caller's next read shows the closing text ("Download
Complete." / "Upload Complete"), on raw TCP and on telnet. One host per case, run in parallel."""

import time

import harness
import xfer

DATA = xfer.random_data(5000, 14)
# The program's run: the transfer itself takes well under a second; rx asks again only after 14 s.
BOUND_S = 8

# (name, protocol choice, rx -c, block size)
KINDS = [("1K", 2, True, 1024), ("CRC", 1, True, 128), ("checksum", 1, False, 128)]
DOWNLOADS = [(mode, delay, kind) for mode, delays in (("tcp", (0, 0.3, 1, 3)), ("telnet", (0,)))
             for delay in delays for kind in KINDS]
UPLOADS = [("tcp", False), ("tcp", True), ("telnet", False)]


def closing_text(caller, text):
    """What the caller reads after the program has ended, up to the pause: the closing text must be in
    it (a program that took it with its last read would leave only the pause)."""
    seen = caller.expect("Press <ENTER> to Continue...", timeout=30)
    assert text in seen, f"closing text {text!r} not read after the program ended: {seen!r}"


def run_promptly(caller, work, argv, closing):
    """Runs the program on the caller's socket: it must end well within the bound, and the caller's
    next read must bring the closing text."""
    start = time.monotonic()
    result = xfer.run_on_socket(caller, argv, work.path, timeout=60)
    took = time.monotonic() - start
    assert result.returncode == 0, result.stderr
    assert took < BOUND_S, f"{argv[0]} took {took:.1f} s"
    closing_text(caller, closing)


def one_download(case):
    mode, delay, (kind, choice, crc, block) = case
    host = harness.Host(config=xfer.CONFIG, files={"DATA.BIN": DATA}, device=mode,
                        name=f"prompt-{mode}-{kind}-{delay}")
    work = xfer.Workdir()
    try:
        caller = xfer.dial(host, mode)
        caller.line("D DATA.BIN")
        caller.expect("Enter a number : ")
        caller.line(str(choice))
        caller.expect("Begin your Download... (CTRL-X to Abort)")
        time.sleep(delay)  # the case itself: a receiver that starts this long after the prompt
        run_promptly(caller, work, ["rx", "-b"] + (["-c"] if crc else []) + ["got.bin"], "\tDownload Complete.")
        assert work.read("got.bin") == xfer.xmodem_fill(DATA, block)
        caller.close()
    finally:
        work.close()
        host.close()


def one_upload(case):
    mode, one_k = case
    host = harness.Host(config=xfer.CONFIG, device=mode, name=f"prompt-up-{mode}-{one_k}")
    work = xfer.Workdir()
    try:
        work.write("up.bin", DATA)
        caller = xfer.dial(host, mode)
        xfer.begin_upload(caller, "UP.BIN")
        run_promptly(caller, work, ["sx", "-b"] + (["-k"] if one_k else []) + ["up.bin"], "\tUpload Complete")
        xfer.check_received(host.read("UP.BIN"), DATA)
        caller.close()
    finally:
        work.close()
        host.close()


def test_programs_started_at_once_or_later():
    xfer.run_table(lambda case: case[0](case[1]),
                   [(one_download, c) for c in DOWNLOADS] + [(one_upload, c) for c in UPLOADS])


if __name__ == "__main__":
    harness.run([test_programs_started_at_once_or_later])
