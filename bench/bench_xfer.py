#!/usr/bin/env python3
"""Transfer throughput of the host against lrzsz talking to itself, as ratios (above 1: the host is
faster). The kinds (--kinds, all by default):

- down:   the host sends by 1K-XMODEM over its virtual modem (raw TCP) to lrzsz's rx -c;
          baseline: sx -k to rx -c over one loopback TCP connection;
- up:     lrzsz's sx -k sends by 1K-XMODEM to the host; the same baseline;
- telnet: the download over a telnet session: rx behind bench/telnet_relay.c, a small telnet relay
          (built here with cc); baseline: sx to rx through the same relay, passing bytes unchanged
          (sx speaks no telnet);
- zmodem: the caller's rz -b against lrzsz's sz run by the host through an EXTERNAL: entry (the
          demo's ZDOWN.BAT); baseline: sz -b to rz -b over one loopback TCP connection.

Each transfer is timed from the moment the caller's program starts, which for the host is once it
listens for the first block (its second of quiet on the line belongs to its protocol start).

Every transfer is made at SIZE and at one block (1 KiB). Besides the ratio as measured, the "net"
ratio compares the differences of the two, so that what a transfer costs whatever its size does not
pass for speed: the programs' start and the fixed waits at the end of the file (lrzsz's rx waits a
second before it answers the end of the file, the host's receiver a tenth).

Beside the times, the CPU each side used per block of SIZE is printed (user + system, in
microseconds): the host's own (its whole run, the small transfer and the logon included, so a little
high) against the lrzsz program that does the host's part in the baseline (sx for the downloads, rx
for the upload). Time on the wire is the same for both; what one side spends per block is what it
can win or lose. Not for ZMODEM, where the work is sz's, a child of the host.

The runs alternate: each round runs every baseline and every binary once, one after the other, so
that a change in the machine's load treats them alike; the medians over the rounds are printed, with
the range of the ratios.

Usage: bench/bench_xfer.py [--mib N] [--rounds R] [--kinds down,up,telnet,zmodem] [BIN ...]
       (defaults: 16 MiB, 5 rounds, all kinds, build/pelicove)
"""

import argparse
import os
import socket
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402
import xfer  # noqa: E402

SMALL = 1024
KINDS = ("down", "up", "telnet", "zmodem")
ZCONFIG = xfer.CONFIG + "EXTERNAL:ZModem,ZDOWN,ZUP\n"


def run_timed(argv, sock, cwd):
    """Runs an lrzsz program on a socket, its standard error discarded (read through a pipe, its
    progress lines would wake this script on every block); returns the seconds it took."""
    sock.settimeout(None)
    fd = sock.fileno()
    start = time.perf_counter()
    subprocess.run(argv, stdin=fd, stdout=fd, stderr=subprocess.DEVNULL, cwd=cwd, timeout=900, check=False)
    return time.perf_counter() - start


def reap(proc):
    """Waits for a child program; returns the (user, system) CPU seconds it used."""
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_utime, usage.ru_stime


def process_cpu(pid):
    """The (user, system) CPU seconds a running process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    tick = os.sysconf("SC_CLK_TCK")
    return int(fields[11]) / tick, int(fields[12]) / tick


def remove(path):
    if os.path.exists(path):
        os.remove(path)


class Bench:
    def __init__(self, work, relay, sizes):
        self.cpu = None  # (user, system) seconds of the last run's side that the host plays, largest size
        self.upload = False
        self.work = work
        self.relay = relay
        self.sizes = sizes
        self.data = {size: xfer.random_data(size, 16 + size % 7) for size in sizes}
        for size in sizes:
            work.write(f"data{size}.bin", self.data[size])
        os.makedirs(os.path.join(work.path, "in"), exist_ok=True)

    def name(self, prefix, size):
        """The host's name of a file of this size (a DOS name: eight characters at most)."""
        return prefix + ("ONE" if size == SMALL else "BIG") + ".BIN"

    def check(self, name, size, what):
        got = self.work.read(name)
        assert got[:size] == self.data[size], f"{what}: the copy differs"

    # Baselines: lrzsz to itself.

    def pair(self, sender, receiver, relay_raw=False):
        """Times sender -> receiver over one loopback connection (through the relay passing bytes
        unchanged if relay_raw), each size; returns {size: seconds}."""
        times = {}
        for size in self.sizes:
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            relay_proc = None
            if relay_raw:
                near, far = socket.socketpair()
                relay_proc = subprocess.Popen([self.relay, "-r", str(listener.getsockname()[1]), str(far.fileno())],
                                              pass_fds=(far.fileno(),))
                far.close()
                recv_sock = near
            else:
                recv_sock = socket.create_connection(listener.getsockname())
            send_sock, _ = listener.accept()
            in_dir = os.path.join(self.work.path, "in")
            remove(os.path.join(in_dir, f"data{size}.bin"))
            remove(os.path.join(in_dir, "copy.bin"))
            rargv = receiver + (["copy.bin"] if receiver[0] == "rx" else [])
            start = time.perf_counter()
            rproc = subprocess.Popen(rargv, stdin=recv_sock.fileno(), stdout=recv_sock.fileno(),
                                     stderr=subprocess.DEVNULL, cwd=in_dir)
            sproc = subprocess.Popen(sender + [f"data{size}.bin"], stdin=send_sock.fileno(),
                                     stdout=send_sock.fileno(), stderr=subprocess.DEVNULL, cwd=self.work.path)
            sender_cpu = reap(sproc)
            receiver_cpu = reap(rproc)
            times[size] = time.perf_counter() - start
            if size == max(self.sizes):
                self.cpu = receiver_cpu if self.upload else sender_cpu
            for s in (recv_sock, send_sock, listener):
                s.close()
            if relay_proc:
                relay_proc.wait()
            name = "copy.bin" if receiver[0] == "rx" else f"data{size}.bin"
            self.check(os.path.join("in", name), size, "baseline " + " ".join(sender))
        return times

    def baseline(self, kind):
        self.upload = kind == "up"  # the host receives: rx's CPU is the one to compare with
        if kind == "zmodem":
            return self.pair(["sz", "-b", "-q"], ["rz", "-b", "-q"])
        return self.pair(["sx", "-b", "-k"], ["rx", "-b", "-c"], relay_raw=kind == "telnet")

    # The host.

    def dial(self, host, kind):
        """A caller logged on at the menu: on raw TCP, or through the telnet relay for 'telnet'."""
        if kind != "telnet":
            return xfer.dial(host, "tcp")
        near, far = socket.socketpair()
        proc = subprocess.Popen([self.relay, str(host.port), str(far.fileno())], pass_fds=(far.fileno(),))
        far.close()
        caller = xfer.SockCaller(near)
        caller.relay = proc
        caller.expect("Enter First Name : ", timeout=40)
        caller.line("Ada Caller ada")
        caller.expect("Select : ")
        return caller

    def host(self, binary, kind):
        """Times the host's transfers of this kind, each size in one call; returns {size: seconds}."""
        harness.BIN = binary
        files = {} if kind == "up" else {self.name("F", size): self.data[size] for size in self.sizes}
        if kind == "zmodem":
            for bat in ("ZDOWN.BAT", "ZUP.BAT"):
                with open(os.path.join(HERE, "..", "demo", bat), "rb") as f:
                    files[bat] = f.read()
        host = harness.Host(config=ZCONFIG if kind == "zmodem" else xfer.CONFIG, files=files,
                            device="telnet" if kind == "telnet" else "tcp", name=f"bench-{kind}")
        times = {}
        try:
            caller = self.dial(host, kind)
            for size in self.sizes:
                times[size] = getattr(self, "host_" + ("down" if kind == "telnet" else kind))(host, caller, size)
                caller.expect("Press <ENTER> to Continue...", timeout=120)
                caller.line("")
                caller.expect("Select : ")
                if kind == "up":
                    assert host.read(self.name("U", size))[:size] == self.data[size], "upload: the copy differs"
            self.cpu = process_cpu(host.proc.pid)
            caller.close()
            if getattr(caller, "relay", None):
                caller.relay.wait()
        finally:
            host.close()
        return times

    def host_down(self, host, caller, size):
        remove(os.path.join(self.work.path, "down.bin"))
        xfer.begin_download(caller, self.name("F", size), 2)
        took = run_timed(["rx", "-b", "-c", "down.bin"], caller.sock, self.work.path)
        self.check("down.bin", size, "download")
        return took

    def host_up(self, host, caller, size):
        xfer.begin_upload(caller, self.name("U", size))
        time.sleep(1.3)  # the host asks for the first block after a second of quiet, as for D
        return run_timed(["sx", "-b", "-k", f"data{size}.bin"], caller.sock, self.work.path)

    def host_zmodem(self, host, caller, size):
        in_dir = os.path.join(self.work.path, "in")
        for name in os.listdir(in_dir):
            os.remove(os.path.join(in_dir, name))
        caller.line("D " + self.name("F", size))
        caller.expect("Enter a number : ")
        caller.line("3")
        caller.expect("\t\tStart your Download\r\n")
        took = run_timed(["rz", "-b", "-q"], caller.sock, in_dir)
        got = os.listdir(in_dir)
        assert len(got) == 1, got
        self.check(os.path.join("in", got[0]), size, "ZMODEM download")
        return took


def build_relay(work):
    out = os.path.join(work.path, "telnet_relay")
    subprocess.run(["cc", "-O2", "-o", out, os.path.join(HERE, "telnet_relay.c")], check=True)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--mib", type=int, default=16)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--kinds", default=",".join(KINDS))
    ap.add_argument("binaries", nargs="*", default=[os.path.join(HERE, "..", "build", "pelicove")])
    args = ap.parse_args()
    kinds = [k for k in args.kinds.split(",") if k]
    binaries = [os.path.abspath(b) for b in args.binaries]
    os.environ["PELICOVE_BIN"] = binaries[0]
    size = args.mib * 1024 * 1024
    work = xfer.Workdir()
    try:
        bench = Bench(work, build_relay(work), (SMALL, size))
        # results[kind][who] = list of {size: seconds}, one per round; who is "lrzsz" or a binary.
        results = {k: {w: [] for w in ["lrzsz"] + binaries} for k in kinds}
        cpu = {k: {w: [] for w in ["lrzsz"] + binaries} for k in kinds}  # (user, system) per round
        for r in range(args.rounds):
            for kind in kinds:
                results[kind]["lrzsz"].append(bench.baseline(kind))
                cpu[kind]["lrzsz"].append(bench.cpu)
                for b in binaries:
                    results[kind][b].append(bench.host(b, kind))
                    cpu[kind][b].append(bench.cpu)
            print(f"round {r + 1} of {args.rounds} done", file=sys.stderr, flush=True)
        report(results, cpu, binaries, size, args)
    finally:
        work.close()


def report(results, cpu, binaries, size, args):
    names = {
        "down": "1K-XMODEM download, host -> rx, raw TCP; baseline sx -> rx",
        "up": "1K-XMODEM upload, sx -> host, raw TCP; baseline sx -> rx",
        "telnet": "1K-XMODEM download over telnet through telnet_relay; baseline sx -> rx through it",
        "zmodem": "ZMODEM download, host's EXTERNAL: sz -> rz, raw TCP; baseline sz -> rz",
    }
    print(f"{args.mib} MiB (net: less the same transfer of {SMALL} bytes), medians of {args.rounds} "
          f"alternating rounds")
    for kind, by_who in results.items():
        print(names[kind])
        base = by_who["lrzsz"]
        base_t = statistics.median(t[size] for t in base)
        base_net = statistics.median(t[size] - t[SMALL] for t in base)
        print(f"  {'lrzsz':28s} {base_t:7.2f} s  net {base_net:7.2f} s  {size / base_t / 1e6:6.2f} MB/s")
        for b in binaries:
            runs = by_who[b]
            t = statistics.median(x[size] for x in runs)
            net = statistics.median(x[size] - x[SMALL] for x in runs)
            ratios = sorted(bt[size] / x[size] for bt, x in zip(base, runs))
            nets = sorted((bt[size] - bt[SMALL]) / (x[size] - x[SMALL]) for bt, x in zip(base, runs))
            label = os.path.relpath(b) if len(b) > 28 else b
            print(f"  {label[-28:]:28s} {t:7.2f} s  net {net:7.2f} s  {size / t / 1e6:6.2f} MB/s  "
                  f"ratio {statistics.median(ratios):.2f} ({ratios[0]:.2f}-{ratios[-1]:.2f})  "
                  f"net {statistics.median(nets):.2f} ({nets[0]:.2f}-{nets[-1]:.2f})")
        if kind != "zmodem":
            blocks = size // 1024
            who = "rx" if kind == "up" else "sx"
            line = []
            for name, runs in [(who, cpu[kind]["lrzsz"])] + [(os.path.basename(b), cpu[kind][b]) for b in binaries]:
                user = statistics.median(u for u, _ in runs) / blocks * 1e6
                system = statistics.median(s for _, s in runs) / blocks * 1e6
                line.append(f"{name} {user:.1f} + {system:.1f}")
            print("  CPU per block, user + system us: " + ", ".join(line))


if __name__ == "__main__":
    main()
