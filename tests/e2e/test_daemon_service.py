"""The host as a systemd service: a listening socket passed by the service manager
(systemd-socket-activate plays systemd), the notify protocol (READY=1, STATUS=, STOPPING=1 and
the watchdog's keep-alives, with this test as the service manager), and the journal's priorities
on error and warning lines (JOURNAL_STREAM)."""

import os
import pty
import shutil
import socket
import subprocess
import threading
import time

import harness


def test_socket_passed_by_the_service_manager():
    """Started by systemd-socket-activate with a listening socket, the host answers its callers
    there, and does not bind the address its DEVICE: line names."""
    activate = shutil.which("systemd-socket-activate")
    assert activate is not None, "systemd-socket-activate is missing (Debian's systemd package: scripts/setup)"
    host = harness.Host.prepare(name="activated")
    passed_port = harness.free_port()
    out = open(os.path.join(host.dir, "host-output.txt"), "w+b")
    host.output = out
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    env_args = [arg for name, value in env.items() if name != "PATH" for arg in ("-E", f"{name}={value}")]
    host.proc = subprocess.Popen([activate, "-l", f"127.0.0.1:{passed_port}", *env_args, harness.BIN],
                                 cwd=host.dir, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
    try:
        # systemd-socket-activate listens, and starts the host when the first caller comes.
        deadline = time.monotonic() + 20
        while True:
            try:
                first = harness.Caller(passed_port, timeout=40)
                break
            except OSError:
                assert time.monotonic() < deadline, "the socket never listened"
                time.sleep(0.05)
        for caller in (first, None):
            caller = caller or harness.Caller(passed_port, timeout=40)
            caller.expect("Enter First Name : ", timeout=60)
            caller.line("Ada Caller ada")
            caller.expect("Select : ")
            caller.goodbye()
            caller.close()
        assert not host.listening(), "the host bound its DEVICE: address as well"
        assert host.stop() == 0, host.screen()
        assert "Caller from 127.0.0.1:" in host.screen()
    finally:
        host.close()


def test_socket_passed_to_a_serial_host():
    """A socket passed to a host whose DEVICE: is a serial device stops it with a message, rather
    than leaving the socket's callers unanswered."""
    activate = shutil.which("systemd-socket-activate")
    assert activate is not None, "systemd-socket-activate is missing (Debian's systemd package: scripts/setup)"
    master, slave = pty.openpty()
    device = os.ttyname(slave)
    host = harness.Host.prepare(config=harness.BASE_CONFIG + f"FAX:Y\nDEVICE:{device}\n", name="activated-tty")
    passed_port = harness.free_port()
    try:
        out = open(os.path.join(host.dir, "host-output.txt"), "w+b")
        host.output = out
        host.proc = subprocess.Popen([activate, "-l", f"127.0.0.1:{passed_port}", harness.BIN], cwd=host.dir,
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                     env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")})
        deadline = time.monotonic() + 20
        while True:
            try:
                caller = socket.create_connection(("127.0.0.1", passed_port), timeout=20)
                break
            except OSError:
                assert time.monotonic() < deadline, "the socket never listened"
                time.sleep(0.05)
        assert host.proc.wait(timeout=60) == 1, host.screen()
        caller.close()
        lines = [line.strip() for line in host.screen().split("\n") if line.strip()]
        assert lines[-1] == f"A socket was passed, but the line is serial device {device}", lines
    finally:
        host.close()
        os.close(master)
        os.close(slave)


class NotifySocket:
    """The service manager's end of the notify protocol: a Unix datagram socket, each message
    kept with the moment it came."""

    def __init__(self, directory):
        self.path = os.path.join(directory, "notify.sock")
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(self.path)
        self.messages = []  # (monotonic time, set of lines)
        self.lock = threading.Condition()
        self.closed = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        self.sock.settimeout(0.2)
        while not self.closed:
            try:
                data = self.sock.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                return
            with self.lock:
                self.messages.append((time.monotonic(), data.decode().split("\n")))
                self.lock.notify_all()

    def wait_for(self, line, after=0.0, timeout=60):
        """The moment of the first message after `after` that holds the line."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for when, lines in self.messages:
                    if when > after and line in lines:
                        return when
                left = deadline - time.monotonic()
                assert left > 0, f"no {line!r}; got {self.messages!r}"
                self.lock.wait(left)

    def keepalives(self, start, end):
        with self.lock:
            return [when for when, lines in self.messages if start <= when <= end and "WATCHDOG=1" in lines]

    def close(self):
        self.closed = True
        self.sock.close()


WATCHDOG_SECONDS = 4


def check_keepalives(notify, start, end, what):
    """Keep-alives all through [start, end], no gap longer than half the watchdog's period, and not
    so many that a wait would be spinning on them."""
    times = notify.keepalives(start, end)
    edges = [start] + times + [end]
    gaps = [b - a for a, b in zip(edges, edges[1:])]
    assert max(gaps) <= WATCHDOG_SECONDS / 2, f"{what}: a gap of {max(gaps):.2f}s in {times}"
    assert len(times) <= (end - start) / (WATCHDOG_SECONDS / 8) + 2, f"{what}: {len(times)} keep-alives"


def test_notify_protocol_and_watchdog():
    """With NOTIFY_SOCKET and WATCHDOG_USEC set: READY=1 once the line listens, keep-alives at least
    every half period while waiting and during a call, the status line following the call, and
    STOPPING=1 at SIGTERM."""
    host = harness.Host.prepare(name="notify")
    notify = NotifySocket(host.dir)
    out = open(os.path.join(host.dir, "host-output.txt"), "w+b")
    host.output = out
    env = {**os.environ, "NOTIFY_SOCKET": notify.path, "WATCHDOG_USEC": str(WATCHDOG_SECONDS * 1000000)}
    host.proc = subprocess.Popen([harness.BIN], cwd=host.dir, stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=subprocess.STDOUT, env=env)
    try:
        ready = notify.wait_for("READY=1")
        # The line was open before the host said so.
        assert host.listening(), "READY=1 before the line was open"
        notify.wait_for("STATUS=Waiting for calls")
        # Waiting for calls: three periods.
        time.sleep(WATCHDOG_SECONDS * 3)
        idle_end = time.monotonic()
        check_keepalives(notify, ready, idle_end, "waiting")

        caller = host.logon()
        caller.expect("Select : ")
        in_call = notify.wait_for("STATUS=In a call", after=idle_end)
        # A caller who sits at the menu: the host waits for his key.
        time.sleep(WATCHDOG_SECONDS * 2)
        call_end = time.monotonic()
        check_keepalives(notify, in_call, call_end, "in a call")
        caller.goodbye()
        caller.close()
        notify.wait_for("STATUS=Waiting for calls", after=call_end)

        stop_sent = time.monotonic()
        assert host.stop() == 0, host.screen()
        notify.wait_for("STOPPING=1", after=stop_sent, timeout=5)
    finally:
        notify.close()
        host.close()


def journal_run(config, extra_args=(), files=None, stop=False):
    """Runs the host (or pelicove --check) with its output in a file that JOURNAL_STREAM names, as
    systemd does for a service whose output goes to the journal; returns the output's lines."""
    host = harness.Host.prepare(config=config, files=files, name="journal")
    try:
        path = os.path.join(host.dir, "journal.txt")
        with open(path, "w+b") as out:
            st = os.fstat(out.fileno())
            env = {**os.environ, "JOURNAL_STREAM": f"{st.st_dev}:{st.st_ino}"}
            proc = subprocess.Popen([harness.BIN, *extra_args], cwd=host.dir, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=subprocess.STDOUT, env=env)
            host.proc = proc
            if stop:
                host.wait_listening()
                assert host.stop() == 0
            else:
                assert proc.wait(timeout=60) == 1
            out.seek(0)
            return out.read().decode("latin-1").replace("\r", "").split("\n")
    finally:
        host.close()


def test_journal_priorities():
    """Error lines carry <3> and warnings <4> when the output goes to the journal; nothing else
    does, and without JOURNAL_STREAM naming the output no line carries a prefix."""
    broken = harness.BASE_CONFIG.replace("START:C:\\", "START:C:\\NOWHERE")
    for args, errors in (((), ["<3>Pelicove Execution Aborted!", "<3>Error accessing Start-up directory!"]),
                         (("--check",), ["<3>Error accessing Start-up directory!"])):
        lines = [line for line in journal_run(broken, args) if line.strip()]
        assert [line for line in lines if line.startswith("<")] == errors, (args, lines)

    # A serial device without status lines (a pseudo-terminal's) is a warning; FAX: Y leaves the
    # modem alone, so the host starts (READY=1) and is then stopped.
    master, slave = pty.openpty()
    device = os.ttyname(slave)
    host = harness.Host.prepare(config=harness.BASE_CONFIG + f"FAX:Y\nDEVICE:{device}\n", name="journal-tty")
    notify = NotifySocket(host.dir)
    try:
        with open(os.path.join(host.dir, "journal.txt"), "w+b") as out:
            st = os.fstat(out.fileno())
            env = {**os.environ, "JOURNAL_STREAM": f"{st.st_dev}:{st.st_ino}", "NOTIFY_SOCKET": notify.path}
            host.proc = subprocess.Popen([harness.BIN], cwd=host.dir, stdin=subprocess.DEVNULL,
                                         stdout=out, stderr=subprocess.STDOUT, env=env)
            notify.wait_for("READY=1")
            assert host.stop() == 0
            out.seek(0)
            lines = out.read().decode("latin-1").replace("\r", "").split("\n")
        marked = [line for line in lines if line.startswith("<")]
        assert len(marked) == 1 and marked[0].startswith(f"<4>Serial device {device} has no modem-status"), lines
    finally:
        notify.close()
        host.close()
        os.close(master)
        os.close(slave)

    # Output that is not the journal's stream: no prefixes.
    host = harness.Host.prepare(config=broken, name="plain")
    try:
        done = subprocess.run([harness.BIN, "--check"], cwd=host.dir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60,
                              env={**os.environ, "JOURNAL_STREAM": "1:1"})
        assert done.returncode == 1 and b"<3>" not in done.stdout, done.stdout
    finally:
        host.close()


if __name__ == "__main__":
    harness.run_parallel([test_socket_passed_by_the_service_manager, test_socket_passed_to_a_serial_host,
                          test_notify_protocol_and_watchdog, test_journal_priorities])
