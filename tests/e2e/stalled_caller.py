"""A caller who stops taking the host's output: his receive window is small and he reads nothing,
while his side keeps acknowledging a 1K-XMODEM download, so the host goes on sending until every
buffer between it and him is full and its output stops moving."""

import socket
import time

import xfer

FILE_NAME = "HUGE.BIN"
FILE_SIZE = 8 * 1024 * 1024


def files():
    return {FILE_NAME: xfer.random_data(FILE_SIZE, 7)}


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def stop_reading(host, timeout=90):
    """Logs on, starts the download, fills the line and returns the socket once the host has been
    idle for two seconds: its output is blocked."""
    sock = socket.socket()
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.connect(("127.0.0.1", host.port))
    caller = xfer.SockCaller(sock)
    caller.expect("Enter First Name : ", timeout=40)
    caller.line("Ada Caller ada")
    caller.expect("Select : ")
    caller.line("D " + FILE_NAME)
    caller.expect("Enter a number : ")
    caller.line("2")
    caller.expect("Begin your Download")
    # As a receiver does: "C" every second until the first block (STX) comes.
    deadline = time.monotonic() + 60
    seen = caller.buffer
    asked = 0.0
    while b"\x02" not in seen:
        assert time.monotonic() < deadline, "the host never sent the first block"
        if time.monotonic() - asked >= 1.0:
            sock.sendall(b"C")
            asked = time.monotonic()
        sock.settimeout(1.0)
        try:
            chunk = sock.recv(1)
        except socket.timeout:
            continue
        assert chunk, "the host hung up"
        seen += chunk
    sock.sendall(b"\x06" * (FILE_SIZE // 1024 + 100))
    deadline = time.monotonic() + timeout
    last = cpu_ticks(host.proc.pid)
    quiet = 0
    while quiet < 4:
        assert time.monotonic() < deadline, "the host's output never stopped moving"
        time.sleep(0.5)
        now = cpu_ticks(host.proc.pid)
        quiet = quiet + 1 if now - last <= 2 else 0
        last = now
    return sock
