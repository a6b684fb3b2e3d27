"""Transfers in CRC mode through a relay that flips and drops bytes at a set rate, both ways, while
the transfer runs. For every seed, on that seed's own part of the host's output: noise was put on the
line, the engine met it (it reported line errors), and the transfer still ended complete with exact
data: the engines get past line errors at this rate. A failed transfer fails the test, after its
outcome is checked (the engine's message and "-- FAILED!! --", never "Complete" with wrong data)."""

import harness
import xfer

# The engine's reports of a line error it gets past (a block sent again, or asked for again).
LINE_ERRORS = ["Block NAK Received", "CRC is incorrect", "Checksum is incorrect", "Block mismatch in packet header",
               "Received character error", "Invalid char waiting for SOH", "Block out of sequence",
               "Timed out waiting for data pack ACK", "Timed out waiting for SOH", "Timed out waiting for data",
               "Timed out waiting for final ACK"]
# The engine's reports that end a transfer as failed.
MESSAGES = ["Receiver cancelled the transfer", "Sender cancelled the transfer", "Timed out waiting for",
            "Invalid char waiting for SOH", "Block out of sequence", "Error writing the file"]
SUCCESS = "Transmission Successful"
RATE = 1 / 1500


def noisy_caller(host, seed):
    plain, noise = xfer.noisy_relay(host.port, RATE, seed)
    caller = xfer.SockCaller(plain)
    caller.expect("Enter First Name : ", timeout=40)
    caller.line("Ada Caller ada")
    caller.expect("Select : ")
    return caller, noise


def log_off(host, caller):
    """Past the result's "Press <ENTER>" to the menu, then G; waits for the host to hang up and for
    the call's log block to be merged (the call is over)."""
    caller.line("")
    caller.expect("Select : ")
    caller.line("G")
    caller.expect("[R]eturn to Pelicove?  ")
    caller.line("")
    caller.expect_closed()
    caller.close()
    harness.wait_until(lambda: not host.exists("PELICOVE.TMP"), 60, "the call's log block to be merged")


def engine_lines(output):
    """The engine's reports in a part of the host's output (each stands on a line of its own)."""
    return [line.strip() for line in output.replace("\r", "\n").split("\n")
            if any(line.strip().startswith(m) for m in LINE_ERRORS + MESSAGES + [SUCCESS])]


def noisy_transfers(host, work, seeds, transfer):
    """Logs on through a noisy relay for each seed, runs transfer(caller, noise, seed, output) (which
    returns "complete" or "failed" and leaves the caller at the result's pause; output() is what
    the host has printed since this seed's call began), checks the seed's outcome on that output,
    and logs off."""
    outcomes = []
    try:
        for seed in seeds:
            start = len(host.screen())
            caller, noise = noisy_caller(host, seed)
            outcome = transfer(caller, noise, seed, lambda: host.screen()[start:])
            reports = engine_lines(host.screen()[start:])
            assert noise.flipped + noise.dropped > 0, f"seed {seed}: no noise was put on the line"
            errors = [r for r in reports if r != SUCCESS and not any(r.startswith(m) for m in MESSAGES[:2])]
            assert errors, f"seed {seed}: the engine reported no line error: {reports}"
            if outcome == "failed":
                assert any(reports[-1].startswith(m) for m in MESSAGES), f"seed {seed}: {reports}"
            assert outcome == "complete", f"seed {seed}: the transfer did not get past the line errors: {reports}"
            assert reports[-1] == SUCCESS, f"seed {seed}: {reports}"
            outcomes.append((seed, noise.flipped, noise.dropped, len(errors)))
            log_off(host, caller)
        print("(seed, bytes flipped, bytes dropped, line errors the engine reported):", outcomes)
    finally:
        work.close()
        host.close()


def noisy_downloads(seeds, size):
    data = xfer.random_data(size, 21)
    host = harness.Host(config=xfer.CONFIG, files={"NOISY.BIN": data}, device="tcp", name="noise-dl")
    work = xfer.Workdir()

    def download(caller, noise, seed, output):
        xfer.begin_download(caller, "NOISY.BIN", 2)
        noise.on = True
        local = f"got{seed}.bin"
        xfer.run_on_socket(caller, ["rx", "-b", "-c", local], work.path, timeout=150)
        text = caller.expect("Press <ENTER> to Continue...", timeout=150)
        noise.on = False
        if "\tDownload Complete." in text:
            assert work.read(local) == xfer.xmodem_fill(data, 1024), f"seed {seed}: complete with wrong data"
            return "complete"
        assert "\tDownload -- FAILED!! --" in text, text
        assert any(m in output() for m in MESSAGES), f"seed {seed}: {output()[-2000:]}"
        return "failed"

    noisy_transfers(host, work, seeds, download)


def noisy_uploads(seeds, size):
    data = xfer.random_data(size, 22)
    host = harness.Host(config=xfer.CONFIG, device="tcp", name="noise-ul")
    work = xfer.Workdir()
    work.write("out.bin", data)

    def upload(caller, noise, seed, output):
        name = f"NOISY{seed}.BIN"
        xfer.begin_upload(caller, name)
        noise.on = True
        xfer.run_on_socket(caller, ["sx", "-b", "-k", "out.bin"], work.path, timeout=150)
        # sx may have ended first (given up); the host then gives up in its own time.
        text = caller.expect("Press <ENTER> to Continue...", timeout=200)
        noise.on = False
        log = host.read("PELICOVE.TMP").decode("latin-1")
        if f"\tUpload of {name} successful" in log:
            assert "FAILED" not in text
            xfer.check_received(host.read(name), data)
            return "complete"
        assert f"\tUpload of {name} failed" in log, log
        assert "\tUpload -- FAILED!! --" in text, text
        assert any(m in output() for m in MESSAGES), f"seed {seed}: {output()[-2000:]}"
        return "failed"

    noisy_transfers(host, work, seeds, upload)
