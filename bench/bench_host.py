#!/usr/bin/env python3
"""Benchmarks of the whole host (the release binary, build/pelicove by default):

- idle: the CPU a headless host waiting for calls uses over 20 s (goal: under 0.5% of one core), and
  its resident memory;
- echo: the time from a caller's keystroke to its echo on loopback, at the menu prompt
  (goal: median under 2 ms).

Usage: bench/bench_host.py [path/to/pelicove]
"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
if len(sys.argv) > 1:
    os.environ["PELICOVE_BIN"] = os.path.abspath(sys.argv[1])
else:
    os.environ.setdefault("PELICOVE_BIN", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "build", "pelicove")))

import harness  # noqa: E402

harness.BIN = os.environ["PELICOVE_BIN"]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def idle_cpu(seconds=20):
    host = harness.Host(name="bench-idle")
    try:
        time.sleep(1)
        start_cpu, start = cpu_seconds(host.proc.pid), time.monotonic()
        time.sleep(seconds)
        used = cpu_seconds(host.proc.pid) - start_cpu
        share = 100.0 * used / (time.monotonic() - start)
        print(f"idle host: {used:.3f} s of CPU in {seconds} s = {share:.3f}% of one core (goal < 0.5%), "
              f"{resident_kib(host.proc.pid)} KiB resident")
    finally:
        host.stop()
        host.close()


def echo_latency(samples=300):
    host = harness.Host(name="bench-echo")
    try:
        caller = host.logon("Ada Caller ada")
        caller.expect("Select : ")
        times = []
        for i in range(samples):
            key = "xyzw"[i % 4]
            start = time.perf_counter()
            caller.send(key)
            caller.expect(key, timeout=5)
            times.append((time.perf_counter() - start) * 1000)
            if i % 60 == 59:  # keep the line short: erase what was typed
                caller.send("\b" * 60)
                caller.expect(" \b" * 1, timeout=5)
                time.sleep(0.2)
                caller.buffer = b""
        times.sort()
        print(f"echo: median {statistics.median(times):.3f} ms, 90th percentile {times[int(len(times) * 0.9)]:.3f} ms, "
              f"max {times[-1]:.3f} ms over {samples} keys (goal: median < 2 ms)")
        caller.close()
    finally:
        host.stop()
        host.close()


if __name__ == "__main__":
    idle_cpu()
    echo_latency()
