#!/usr/bin/env python3
"""1K-XMODEM throughput of the host against lrzsz, as ratios:

- download: the host sends SIZE bytes by 1K-XMODEM over its virtual modem (raw TCP) to lrzsz's rx;
- upload: lrzsz's sx -k sends SIZE bytes to the host;
- baseline: sx -k to rx -c over one loopback TCP connection, in the same run.

A ratio above 1 means the host is faster than lrzsz talking to itself (goal: at least 1 both ways).
Each of the host's runs is timed from the moment its caller's program starts, which is once the host
has had its second of quiet on the line and is asking for (or waiting for) the first block: that
second belongs to the host's protocol start, not to the transfer.
Usage: bench/bench_xfer.py [path/to/pelicove] [MiB]   (defaults: build/pelicove, 16 MiB)
"""

import os
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
binary = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "pelicove")
os.environ["PELICOVE_BIN"] = binary
mib = int(sys.argv[2]) if len(sys.argv) > 2 else 16

import harness  # noqa: E402
import xfer  # noqa: E402

harness.BIN = binary
SIZE = mib * 1024 * 1024


def baseline(work):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    client = socket.create_connection(listener.getsockname())
    server, _ = listener.accept()
    start = time.perf_counter()
    rx = subprocess.Popen(["rx", "-b", "-c", "copy.bin"], stdin=server.fileno(), stdout=server.fileno(),
                          stderr=subprocess.DEVNULL, cwd=work.path)
    sx = subprocess.Popen(["sx", "-b", "-k", "data.bin"], stdin=client.fileno(), stdout=client.fileno(),
                          stderr=subprocess.DEVNULL, cwd=work.path)
    sx.wait()
    rx.wait()
    took = time.perf_counter() - start
    for s in (client, server, listener):
        s.close()
    assert work.read("copy.bin")[:SIZE] == work.read("data.bin"), "baseline copy differs"
    return took


def run_peer(caller, argv, cwd):
    """Runs an lrzsz program on the caller's socket, its standard error discarded as in the baseline
    (read through a pipe, its progress lines would cost a wake-up of this script for every block)."""
    caller.sock.settimeout(None)
    fd = caller.sock.fileno()
    subprocess.run(argv, stdin=fd, stdout=fd, stderr=subprocess.DEVNULL, cwd=cwd, timeout=600, check=False)


def host_download(work, data):
    host = harness.Host(config=xfer.CONFIG, files={"BIG.BIN": data}, name="bench-dl")
    try:
        caller = xfer.dial(host, "tcp")
        xfer.begin_download(caller, "BIG.BIN", 2)
        start = time.perf_counter()
        run_peer(caller, ["rx", "-b", "-c", "down.bin"], work.path)
        took = time.perf_counter() - start
        assert work.read("down.bin")[:SIZE] == data, "downloaded copy differs"
        caller.close()
        return took
    finally:
        host.close()


def host_upload(work):
    host = harness.Host(config=xfer.CONFIG, name="bench-ul")
    try:
        caller = xfer.dial(host, "tcp")
        xfer.begin_upload(caller, "UP.BIN")
        time.sleep(1.3)  # the host asks for the first block after a second of quiet, as for D
        start = time.perf_counter()
        run_peer(caller, ["sx", "-b", "-k", "data.bin"], work.path)
        took = time.perf_counter() - start
        caller.close()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not host.exists("UP.BIN"):
            time.sleep(0.1)
        time.sleep(2)
        assert host.read("UP.BIN")[:SIZE] == work.read("data.bin"), "uploaded copy differs"
        return took
    finally:
        host.close()


def main():
    work = xfer.Workdir()
    try:
        data = xfer.random_data(SIZE, 16)
        work.write("data.bin", data)
        base = baseline(work)
        down = host_download(work, data)
        up = host_upload(work)
        rate = lambda t: SIZE / t / 1e6  # noqa: E731
        print(f"1K-XMODEM, {mib} MiB, loopback TCP")
        print(f"  lrzsz sx -> rx:     {base:7.2f} s  {rate(base):6.2f} MB/s")
        print(f"  host -> rx (D):     {down:7.2f} s  {rate(down):6.2f} MB/s  ratio {base / down:.2f}")
        print(f"  sx -> host (U):     {up:7.2f} s  {rate(up):6.2f} MB/s  ratio {base / up:.2f}")
    finally:
        work.close()


if __name__ == "__main__":
    main()
