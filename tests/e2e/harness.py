"""Runs the real pelicove binary in a directory of its own, on the built-in virtual modem, with
callers on loopback TCP. Each test gets its own directory and port, so tests run in parallel.

At the end of its test every host still running is stopped by SIGTERM, as an operator stops it; the
test fails when the host does not stop within STOP_WITHIN seconds (it is then killed), stops with a
status other than 0, or when the sanitizers of the test build (AddressSanitizer, LeakSanitizer,
UndefinedBehaviorSanitizer) reported anything: their reports go to files in the host's directory
(log_path), wherever the host's own output goes, and are searched when the host is closed."""

import atexit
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


STOP_WITHIN = 20
SKIP = 77

# Sanitizer reports of every program this test starts (a host started by a test itself, "pelicove
# --check") go to files here, unless a host is given a directory of its own; run() fails the test
# when any report is found.
SANITIZER_TEXTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "UndefinedBehaviorSanitizer", "LeakSanitizer has encountered")
_REPORTS = tempfile.mkdtemp(prefix="pelicove-sanitizer-")


_GIVEN_OPTIONS = {name: os.environ.get(name, "") for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")}


def sanitizer_env(directory):
    """The environment for a program whose sanitizer reports are to go to files in directory."""
    options = {}
    for name, given in _GIVEN_OPTIONS.items():
        options[name] = (given + ":" if given else "") + f"log_path={os.path.join(directory, 'sanitizer')}"
    if "print_stacktrace" not in options["UBSAN_OPTIONS"]:
        options["UBSAN_OPTIONS"] += ":print_stacktrace=1"
    return options


def sanitizer_shell_prefix(directory):
    """sanitizer_env(directory) as assignments for the front of a shell command line."""
    return " ".join(f"{k}='{v}'" for k, v in sanitizer_env(directory).items())


os.environ.update(sanitizer_env(_REPORTS))
atexit.register(shutil.rmtree, _REPORTS, True)


def sanitizer_reports(directory, extra_files=()):
    """The text of every sanitizer report in directory (files sanitizer.<pid>), and of any
    sanitizer text in the given output files; "" when there is none."""
    found = []
    try:
        names = sorted(n for n in os.listdir(directory) if n.startswith("sanitizer."))
    except OSError:
        names = []
    for name in names:
        with open(os.path.join(directory, name), "rb") as f:
            found.append(f"{name}:\n{f.read().decode('latin-1')}")
    for path in extra_files:
        try:
            with open(path, "rb") as f:
                text = f.read().decode("latin-1")
        except OSError:
            continue
        if any(t in text for t in SANITIZER_TEXTS):
            lines = [line for line in text.splitlines() if any(t in line for t in SANITIZER_TEXTS)]
            found.append(f"{os.path.basename(path)}:\n" + "\n".join(lines[:20]))
    return "\n".join(found)


def describe(e):
    """An exception's text, followed by that of the failures it was raised during."""
    text = str(e) or type(e).__name__
    seen = {id(e)}
    while e.__context__ is not None and id(e.__context__) not in seen:
        e = e.__context__
        seen.add(id(e))
        text += f"\n  (raised while handling: {str(e) or type(e).__name__})"
    return text


def free_port():
    """A port free at the moment (let go at once): only for a peer that is not a host. A host's
    port is reserved until the host has bound it (reserve_port)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def reserve_port():
    """Binds a socket to a free loopback port, without listening, and returns it. While it is bound
    no other process's bind(0) or connect() takes the port, while the host (which sets SO_REUSEADDR)
    can still bind the port and listen on it."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    return s


def listener_inodes(port):
    """The inodes of the sockets listening on a TCP port, from /proc (so that no call is made)."""
    wanted = f":{port:04X}"
    found = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                for row in f.readlines()[1:]:
                    fields = row.split()
                    if fields[1].endswith(wanted) and fields[3] == "0A":
                        found.add(fields[9])
        except OSError:
            pass
    return found


def socket_inodes(pid):
    """The inodes of the sockets a process holds open."""
    found = set()
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if target.startswith("socket:["):
                found.add(target[8:-1])
    except OSError:
        pass
    return found


def process_gone(pid):
    """True when the process has ended (no such process, or a zombie)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def children_of(pid):
    """The process ids of a process's children, forked by any of its threads (from /proc)."""
    found = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += [int(p) for p in f.read().split()]
        except OSError:
            pass
    return found


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def wait_for_descendant(pid, name, timeout=30):
    """Waits until a process named name (its comm, as ps shows it) runs below the process pid;
    returns its process id."""
    def find():
        queue = children_of(pid)
        while queue:
            child = queue.pop()
            if process_name(child) == name and not process_gone(child):
                return child
            queue += children_of(child)
        return None
    return wait_until(find, timeout, f"{name} to run under process {pid}")


def wait_until(condition, timeout, what):
    """Polls condition() until it is true; fails naming what was waited for."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


_skipped_parts = []


def skip(reason):
    """Ends the test as skipped (CTest's SKIP_RETURN_CODE), saying why."""
    print(f"SKIPPED: {reason}", flush=True)
    if _final_check():
        sys.exit(1)
    sys.exit(SKIP)


def skip_part(reason):
    """Notes a part of a test that cannot run here, saying why. The test runs on; when everything
    else passes it ends as skipped (CTest's SKIP_RETURN_CODE), not as passed."""
    print(f"skipped part: {reason}", flush=True)
    _skipped_parts.append(reason)


def _exit(failed):
    if failed:
        sys.exit(1)
    if _skipped_parts:
        print("SKIPPED: " + "; ".join(_skipped_parts), flush=True)
        sys.exit(SKIP)
    sys.exit(0)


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

    def __init__(self, config=BASE_CONFIG, files=None, device="tcp", name="host", address="127.0.0.1",
                 preexec_fn=None):
        """address: the DEVICE: line's address; preexec_fn: run in the host's process before the
        binary (to set a limit, say)."""
        self._write(config, files, device, name, address)
        if preexec_fn is not None:
            self.popen_args["preexec_fn"] = preexec_fn
        self.output = None
        self.start()

    def start(self):
        """Starts (or starts again) the host in its directory."""
        if self.output is not None:
            self.output.close()
        self.output = open(os.path.join(self.dir, "host-output.txt"), "a+b")
        self.proc = subprocess.Popen([BIN], cwd=self.dir, stdin=subprocess.DEVNULL,
                                     stdout=self.output, stderr=subprocess.STDOUT, env=self.env(),
                                     **self.popen_args)
        self.wait_listening()

    def env(self):
        """The environment for the host: sanitizer reports go to files in its directory."""
        return {**os.environ, **sanitizer_env(self.dir)}

    def shell_prefix(self):
        """The same as assignments for the front of a shell command that starts the host."""
        return sanitizer_shell_prefix(self.dir)

    def _write(self, config, files, device, name, address="127.0.0.1"):
        self.dir = tempfile.mkdtemp(prefix=f"pelicove-{name}-")
        # The reservation is held until the host is closed: the port cannot be taken by another
        # program between the tests' choice and the host's bind, nor while the host starts again.
        self.reservation = reserve_port()
        self.port = self.reservation.getsockname()[1]
        self.popen_args = {}
        with open(os.path.join(self.dir, "PELICOVE.CFG"), "w", newline="\r\n") as f:
            f.write(f"DEVICE:{device}:{address}:{self.port}\n")
            f.write(config)
        for path, content in (files or {}).items():
            full = os.path.join(self.dir, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            mode = "wb" if isinstance(content, bytes) else "w"
            with open(full, mode) as f:
                f.write(content)

    def listening(self, pid=None):
        """True when the host's virtual modem listens on the port: a socket listening there is one
        the host (pid, or the process started by start()) holds open. Read from /proc, so that no
        call is made. Without a process to ask, any listener on the port counts."""
        listeners = listener_inodes(self.port)
        if pid is None and self.proc is not None:
            pid = self.proc.pid
        if pid is None or not listeners:
            return bool(listeners)
        return bool(listeners & socket_inodes(pid))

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
            self.proc.wait()
            raise AssertionError(f"host did not stop within {timeout} s of {sig.name}") from None

    def sanitizer_reports(self):
        """Every sanitizer report of the host (see sanitizer_reports)."""
        return sanitizer_reports(self.dir, [os.path.join(self.dir, "host-output.txt")])

    def close(self):
        """Stops a host still running with SIGTERM and fails (after removing the directory, unless
        PELICOVE_KEEP is set) if it did not stop in time, stopped with a status other than 0, or
        any sanitizer reported something. A host that ended before is not judged by its exit status
        (its test looks at that), only by the sanitizers' reports and by a signal that ended it
        (other than a test's SIGKILL)."""
        problems = []
        if self.proc is not None and self.proc.poll() is not None and self.proc.returncode < 0 \
                and self.proc.returncode != -signal.SIGKILL:
            # Only a test kills a host (SIGKILL); the stop signals end it in order (status 0).
            problems.append(f"the host was ended by {signal.Signals(-self.proc.returncode).name}")
        elif self.proc is not None and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                status = self.proc.wait(timeout=STOP_WITHIN)
                if status != 0:
                    problems.append(f"the host stopped by SIGTERM with exit status {status}")
            except subprocess.TimeoutExpired:
                problems.append(f"the host was still running {STOP_WITHIN} s after SIGTERM (killed)")
                self.proc.kill()
                self.proc.wait()
        if self.output is not None:
            self.output.close()
        reports = self.sanitizer_reports()
        if reports:
            problems.append(f"sanitizer report:\n{reports[-6000:]}")
        if problems:
            problems.append(f"end of the host's output:\n{self._tail()}")
        if getattr(self, "reservation", None) is not None:
            self.reservation.close()
            self.reservation = None
        if os.environ.get("PELICOVE_KEEP") is None:
            shutil.rmtree(self.dir, ignore_errors=True)
        if problems:
            raise AssertionError(f"{self.dir}: " + "\n".join(problems))

    def _tail(self):
        try:
            with open(os.path.join(self.dir, "host-output.txt"), "rb") as f:
                return f.read()[-600:].decode("latin-1")
        except OSError:
            return ""


def _final_check():
    """The sanitizer reports of programs not started as a Host: fails the test when there is one."""
    reports = sanitizer_reports(_REPORTS)
    shutil.rmtree(_REPORTS, ignore_errors=True)
    if reports:
        print(f"FAIL sanitizer report of a program the test started:\n{reports[-6000:]}", flush=True)
        return 1
    return 0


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
            print(f"FAIL {fn.__name__}: {describe(e)}", flush=True)
    failed += _final_check()
    _exit(failed)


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
            print(f"FAIL {fn.__name__}: {describe(e)}", flush=True)

    threads = [threading.Thread(target=run_one, args=(fn,)) for fn in test_functions]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if _final_check():
        failures.append("sanitizer")
    _exit(failures)
