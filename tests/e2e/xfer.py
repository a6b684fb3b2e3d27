"""Helpers of the transfer tests: a host with files to transfer, callers on raw TCP or through a
telnet-speaking relay (lrzsz speaks no telnet), a relay that corrupts bytes, and lrzsz run on the
caller's socket."""

import concurrent.futures
import os
import random
import shutil
import socket
import subprocess
import tempfile
import threading

import harness

CONFIG = harness.BASE_CONFIG + "OVERWRITE:5\n"

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA = 0, 1, 3


def random_data(size, seed):
    return random.Random(seed).randbytes(size)


def xmodem_fill(data, block):
    """The data as the host's XMODEM sender puts it on the line: filled up with 0x1A to whole blocks,
    a whole further block of fill when the length is already a whole number of blocks."""
    return data + b"\x1a" * (block - len(data) % block)


def check_received(received, data):
    """An upload as lrzsz's sx sends it: the data, then 0x1A fill to a whole number of 128-byte
    blocks (none, or less than a 1K block)."""
    assert received[:len(data)] == data, "received data differs from the data sent"
    rest = received[len(data):]
    assert rest == b"\x1a" * len(rest), "fill after the data is not all 0x1A"
    assert len(received) % 128 == 0 and len(rest) <= 1024, f"{len(data)} bytes arrived as {len(received)}"


class SockCaller(harness.Caller):
    """A harness.Caller on a socket that is already connected."""

    def __init__(self, sock):  # noqa: super().__init__ would dial
        self.sock = sock
        self.buffer = b""
        self.closed = False


class Pump:
    """Moves bytes between two sockets in both directions on threads, each direction through a
    filter (bytes in, bytes out)."""

    def __init__(self, a, b, a_to_b=None, b_to_a=None):
        self.a, self.b = a, b
        self.threads = [threading.Thread(target=self._run, args=(a, b, a_to_b or (lambda x: x)), daemon=True),
                        threading.Thread(target=self._run, args=(b, a, b_to_a or (lambda x: x)), daemon=True)]
        for t in self.threads:
            t.start()

    @staticmethod
    def _run(src, dst, fn):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                out = fn(data)
                if out:
                    dst.sendall(out)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class TelnetCodec:
    """The caller's side of a telnet binary session: agrees to binary, echo and suppress-go-ahead,
    refuses every other option, doubles 0xFF going out and takes the commands out of what comes in."""

    def __init__(self):
        self.state = 0  # 0 data, 1 after IAC, 2 after IAC and a verb, 3 in a subnegotiation, 4 IAC in it
        self.verb = 0
        self.replies = []
        self.answered = set()

    def outgoing(self, data):
        return data.replace(b"\xff", b"\xff\xff")

    def incoming(self, data):
        out = bytearray()
        for b in data:
            if self.state == 0:
                if b == IAC:
                    self.state = 1
                else:
                    out.append(b)
            elif self.state == 1:
                if b == IAC:
                    out.append(IAC)
                    self.state = 0
                elif b in (DO, DONT, WILL, WONT):
                    self.verb = b
                    self.state = 2
                elif b == SB:
                    self.state = 3
                else:
                    self.state = 0
            elif self.state == 2:
                self._answer(self.verb, b)
                self.state = 0
            elif self.state == 3:
                self.state = 4 if b == IAC else 3
            elif self.state == 4:
                self.state = 0 if b == SE else 3
        return bytes(out)

    def _answer(self, verb, option):
        if (verb, option) in self.answered:
            return
        self.answered.add((verb, option))
        if verb == DO:
            self.replies.append(bytes([IAC, WILL if option in (BINARY, SGA) else WONT, option]))
        elif verb == WILL:
            self.replies.append(bytes([IAC, DO if option in (BINARY, ECHO, SGA) else DONT, option]))


def telnet_relay(port):
    """Dials the host by telnet and returns the caller's plain end of a relay (a socket) that speaks
    raw bytes, with the relay agreeing to binary mode both ways."""
    host_sock = socket.create_connection(("127.0.0.1", port), timeout=20)
    host_sock.settimeout(None)
    host_sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    # Ask for binary both ways at once.
    host_sock.sendall(bytes([IAC, DO, BINARY, IAC, WILL, BINARY]))
    codec = TelnetCodec()
    codec.answered.update({(WILL, BINARY), (DO, BINARY)})
    plain, inner = socket.socketpair()

    def from_host(data):
        out = codec.incoming(data)
        while codec.replies:
            host_sock.sendall(codec.replies.pop(0))
        return out

    Pump(host_sock, inner, a_to_b=from_host, b_to_a=codec.outgoing)
    return plain


class Noise:
    """Flips and drops bytes at a set rate while on."""

    def __init__(self, rate, seed):
        self.rate = rate
        self.rng = random.Random(seed)
        self.on = False
        self.flipped = 0
        self.dropped = 0

    def __call__(self, data):
        if not self.on:
            return data
        out = bytearray()
        for b in data:
            r = self.rng.random()
            if r < self.rate / 2:
                self.dropped += 1
                continue
            if r < self.rate:
                b ^= self.rng.randrange(1, 256)
                self.flipped += 1
            out.append(b)
        return bytes(out)


def noisy_relay(port, rate, seed):
    """Dials the host on raw TCP through a relay that corrupts bytes both ways while its Noise is on."""
    host_sock = socket.create_connection(("127.0.0.1", port), timeout=20)
    host_sock.settimeout(None)
    host_sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    plain, inner = socket.socketpair()
    noise = Noise(rate, seed)
    Pump(host_sock, inner, a_to_b=noise, b_to_a=noise)
    return plain, noise


def dial(host, mode):
    """A logged-on caller (Ada, level 5) at the main menu over 'tcp' or 'telnet'."""
    if mode == "telnet":
        caller = SockCaller(telnet_relay(host.port))
    else:
        caller = host.call()
    caller.sock.settimeout(None)
    caller.expect("Enter First Name : ", timeout=40)
    caller.line("Ada Caller ada")
    caller.expect("Select : ")
    return caller


def run_on_socket(caller, argv, cwd, timeout=120):
    """Runs an lrzsz program with the caller's socket as its standard input and output."""
    # A socket with a time-out is in non-blocking mode, which lrzsz does not expect.
    caller.sock.settimeout(None)
    fd = caller.sock.fileno()
    return subprocess.run(argv, stdin=fd, stdout=fd, stderr=subprocess.PIPE, cwd=cwd, timeout=timeout)


class Workdir:
    """The caller's own directory for lrzsz's files (rx takes relative names only)."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="pelicove-caller-")

    def write(self, name, data):
        with open(os.path.join(self.path, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)


def begin_download(caller, name, choice):
    """D name, protocol choice 1 or 2; returns once the host listens for the start character."""
    caller.line("D " + name)
    caller.expect("Enter a number : ")
    caller.line(str(choice))
    caller.expect("Begin your Download... (CTRL-X to Abort)")


def begin_upload(caller, name, answers=()):
    """U name (answering the overwrite questions with answers), choice 1; returns once the host has
    said to begin."""
    caller.line("U " + name)
    for a in answers:
        caller.expect(" (Y/N) : ")
        caller.line(a)
    caller.expect("Enter a number : ")
    caller.line("1")
    caller.expect("Begin your Upload... (CTRL-X to Abort)\r\n")


def download(host, caller, work, name, choice, crc, local_name=None):
    """D name, protocol choice 1 or 2, received by rx (CRC or checksum). Returns (rx result, text
    after the transfer up to the pause)."""
    local_name = local_name or name.lower()
    begin_download(caller, name, choice)
    argv = ["rx", "-b"] + (["-c"] if crc else []) + [local_name]
    result = run_on_socket(caller, argv, work.path)
    text = caller.expect("Press <ENTER> to Continue...", timeout=90)
    caller.line("")
    caller.expect("Select : ")
    return result, text


def upload(host, caller, work, local_name, name, one_k, answers=()):
    """U name (answering the overwrite questions with answers), choice 1, sent by sx."""
    begin_upload(caller, name, answers)
    argv = ["sx", "-b"] + (["-k"] if one_k else []) + [local_name]
    result = run_on_socket(caller, argv, work.path)
    text = caller.expect("Press <ENTER> to Continue...", timeout=90)
    caller.line("")
    caller.expect("Select : ")
    return result, text


def run_table(run_one, cases, workers=8):
    """Runs run_one(case) for every case, several at once (each waits mostly on modem timings);
    fails with every failing case and its error. Returns the results in the order of the cases."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        futures = [(pool.submit(run_one, c), c) for c in cases]
        failures = []
        results = []
        for f, c in futures:
            try:
                results.append(f.result())
            except Exception as e:  # noqa: BLE001 - every case is reported
                failures.append(f"{c}: {harness.describe(e)}")
    assert not failures, "\n".join(failures)
    return results
