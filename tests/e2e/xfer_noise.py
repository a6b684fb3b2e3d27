"""Transfers in CRC mode through a relay that flips and drops bytes at a set rate, both ways, while
the transfer runs: each ends complete with exact data, or failed with the engine's message and
"-- FAILED!! --"; never "Complete" with wrong data."""

import time

import harness
import xfer

MESSAGES = ["Receiver cancelled the transfer", "Sender cancelled the transfer", "Timed out waiting for",
            "Invalid char waiting for SOH", "Block out of sequence", "Error writing the file"]
RATE = 1 / 1500


def noisy_caller(host, seed):
    plain, noise = xfer.noisy_relay(host.port, RATE, seed)
    caller = xfer.SockCaller(plain)
    caller.expect("Enter First Name : ", timeout=40)
    caller.line("Ada Caller ada")
    caller.expect("Select : ")
    return caller, noise


def log_off(caller):
    """Past the result's "Press <ENTER>" to the menu, then G, and waits for the host to hang up."""
    caller.line("")
    caller.expect("Select : ")
    caller.line("G")
    caller.expect("[R]eturn to Pelicove?  ")
    caller.line("")
    caller.expect_closed()
    caller.close()
    time.sleep(0.5)


def engine_message_shown(host):
    screen = host.screen()
    return any(m in screen for m in MESSAGES)


def noisy_transfers(host, work, seeds, transfer):
    """Logs on through a noisy relay for each seed, runs transfer(caller, noise, seed) (which
    returns "complete" or "failed" and leaves the caller at the result's pause), and logs off."""
    outcomes = []
    try:
        for seed in seeds:
            caller, noise = noisy_caller(host, seed)
            outcomes.append(transfer(caller, noise, seed))
            outcomes.append((noise.flipped, noise.dropped))
            log_off(caller)
        print(outcomes)
    finally:
        work.close()
        host.close()


def noisy_downloads(seeds, size):
    data = xfer.random_data(size, 21)
    host = harness.Host(config=xfer.CONFIG, files={"NOISY.BIN": data}, device="tcp", name="noise-dl")
    work = xfer.Workdir()

    def download(caller, noise, seed):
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
        assert engine_message_shown(host)
        return "failed"

    noisy_transfers(host, work, seeds, download)


def noisy_uploads(seeds, size):
    data = xfer.random_data(size, 22)
    host = harness.Host(config=xfer.CONFIG, device="tcp", name="noise-ul")
    work = xfer.Workdir()
    work.write("out.bin", data)

    def upload(caller, noise, seed):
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
        assert engine_message_shown(host)
        return "failed"

    noisy_transfers(host, work, seeds, upload)
