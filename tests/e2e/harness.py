"""Runs the real pelicove binary in a directory of its own, on the built-in virtual modem, with
callers on loopback TCP. Each test gets its own directory and port, so tests run in parallel."""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

BIN = os.environ.get("PELICOVE_BIN", "build/pelicove")
SOURCE = os.environ.get("PELICOVE_SOURCE", os.getcwd())

BASE_CONFIG = """\
PORT:1
BAUD:38400
INIT:ATZ
RINGBACK:N
LOG:Y
SYSOP:10
BOOT:10
START:C:\\
USER:Sam Sysop secret 10
USER:Ada Caller ada 5
USER:Bob Caller bob 2
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Caller:
    """A caller on the line: raw TCP (or telnet bytes, if the test speaks them)."""

    def __init__(self, port, timeout=20, source=None, address="127.0.0.1"):
        """source: the local address to call from (any 127.x.y.z works on Linux); address: the
        host's address to call (::1 calls over IPv6)."""
        self.sock = socket.create_connection((address, port), timeout=timeout,
                                             source_address=(source, 0) if source else None)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""
        self.closed = False

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        self.sock.sendall(data)

    def line(self, text):
        self.send(text + "\r")

    def _fill(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return False
        self.sock.settimeout(remaining)
        try:
            chunk = self.sock.recv(65536)
        except socket.timeout:
            return False
        if not chunk:
            self.closed = True
            return False
        self.buffer += chunk
        return True

    def expect(self, pattern, timeout=30):
        """Waits for a text (str or compiled regex); returns everything up to and including it."""
        deadline = time.monotonic() + timeout
        while True:
            text = self.buffer.decode("latin-1")
            if isinstance(pattern, str):
                index = text.find(pattern)
                end = index + len(pattern) if index >= 0 else -1
            else:
                match = pattern.search(text)
                end = match.end() if match else -1
            if end >= 0:
                seen = text[:end]
                self.buffer = self.buffer[len(seen.encode("latin-1")):]
                return seen
            if self.closed or not self._fill(deadline):
                raise AssertionError(f"did not see {pattern!r}; got {self.buffer[-800:]!r}")

    def expect_closed(self, timeout=30):
        deadline = time.monotonic() + timeout
        while not self.closed:
            if not self._fill(deadline) and not self.closed:
                raise AssertionError(f"line was not closed; got {self.buffer[-400:]!r}")
        return self.buffer.decode("latin-1")

    def goodbye(self, timeout=30):
        """At the menu: says goodbye (G), declines to return (N) and waits for the hang-up."""
        self.line("G")
        self.expect("[R]eturn to Pelicove?  ")
        self.line("N")
        self.expect_closed(timeout=timeout)

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class Host:
    """A host directory and, unless made with prepare, the host running headless in it."""

    @classmethod
    def prepare(cls, config=BASE_CONFIG, files=None, device="tcp", name="host", address="127.0.0.1"):
        """Only the directory, for a test that starts the binary itself (in a terminal, say).
        address: the DEVICE: line's address as the configuration writes it ("[::1]")."""
        host = cls.__new__(cls)
        host._write(config, files, device, name, address)
        host.proc = None
        host.output = None
        return host

    def __init__(self, config=BASE_CONFIG, files=None, device="tcp", name="host", address="127.0.0.1"):
        self._write(config, files, device, name, address)
        self.output = None
        self.start()

    def start(self):
        """Starts (or starts again) the host in its directory."""
        if self.output is not None:
            self.output.close()
        self.output = open(os.path.join(self.dir, "host-output.txt"), "a+b")
        self.proc = subprocess.Popen([BIN], cwd=self.dir, stdin=subprocess.DEVNULL,
                                     stdout=self.output, stderr=subprocess.STDOUT)
        self.wait_listening()

    def _write(self, config, files, device, name, address="127.0.0.1"):
        self.dir = tempfile.mkdtemp(prefix=f"pelicove-{name}-")
        self.port = free_port()
        with open(os.path.join(self.dir, "PELICOVE.CFG"), "w", newline="\r\n") as f:
            f.write(f"DEVICE:{device}:{address}:{self.port}\n")
            f.write(config)
        for path, content in (files or {}).items():
            full = os.path.join(self.dir, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            mode = "wb" if isinstance(content, bytes) else "w"
            with open(full, mode) as f:
                f.write(content)

    def listening(self):
        """True when the virtual modem listens on the port (read from /proc, so that no call is made)."""
        wanted = f":{self.port:04X}"
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            try:
                with open(table) as f:
                    for row in f.readlines()[1:]:
                        fields = row.split()
                        if fields[1].endswith(wanted) and fields[3] == "0A":
                            return True
            except OSError:
                pass
        return False

    def wait_listening(self, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise AssertionError(f"host exited early ({self.proc.returncode}): {self.screen()}")
            if self.listening():
                return
            time.sleep(0.05)
        raise AssertionError(f"host is not listening: {self.screen()}")

    def call(self):
        return Caller(self.port)

    def logon(self, names="Ada Caller ada"):
        caller = self.call()
        caller.expect("Enter First Name : ", timeout=40)
        caller.line(names)
        return caller

    def screen(self):
        self.output.flush()
        with open(os.path.join(self.dir, "host-output.txt"), "rb") as f:
            return f.read().decode("latin-1")

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.dir, name))

    def stop(self, sig=signal.SIGTERM, timeout=30):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise AssertionError("host did not stop")

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.output is not None:
            self.output.close()
        if os.environ.get("PELICOVE_KEEP") is None:
            shutil.rmtree(self.dir, ignore_errors=True)


def run(test_functions):
    """Runs the given test functions, reporting each; exits non-zero on the first failure."""
    failed = 0
    for fn in test_functions:
        start = time.monotonic()
        try:
            fn()
            print(f"ok   {fn.__name__} ({time.monotonic() - start:.1f}s)")
        except Exception as e:  # noqa: BLE001 - report any failure of the test
            failed += 1
            print(f"FAIL {fn.__name__}: {e}")
    sys.exit(1 if failed else 0)


def run_parallel(test_functions):
    """Runs the given test functions at the same time, each on a thread of its own (they wait on
    modem timings, not on the CPU), reporting each; exits non-zero when one failed."""
    import threading
    failures = []

    def run_one(fn):
        start = time.monotonic()
        try:
            fn()
            print(f"ok   {fn.__name__} ({time.monotonic() - start:.1f}s)", flush=True)
        except Exception as e:  # noqa: BLE001 - report any failure of the test
            failures.append(fn.__name__)
            print(f"FAIL {fn.__name__}: {e}", flush=True)

    threads = [threading.Thread(target=run_one, args=(fn,)) for fn in test_functions]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    sys.exit(1 if failures else 0)
