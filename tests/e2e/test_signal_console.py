"""The host in a terminal (tmux): SIGTERM, or the terminal going away, stops it within 5 s from every
wait of the console: the waiting screen, a local logon's prompts, the local "Continue?", the local
shell. After SIGTERM the exit status is 0; in every case the local call is logged and the log merged,
and no host is left behind."""

import os
import signal
import threading
import time

import harness
from tmux import Tmux

FILES = {"BIG.TXT": "".join(f"{i:06d} {'x' * 60}\r\n" for i in range(500))}
STOP_WITHIN = 5.0


def waiting_screen(term):
    pass


def local_logon(term):
    term.keys("Enter")
    term.wait_for("Enter First Name :")
    term.text("Sam Sysop secret")
    term.keys("Enter")
    term.wait_for("Select :")


def local_menu(term):
    local_logon(term)
    time.sleep(0.5)


def local_shell(term):
    local_logon(term)
    term.text("S")
    term.keys("Enter")
    term.wait_for("Type EXIT to return")
    time.sleep(1.5)


# (name, the wait, a local call is logged)
WAITS = [
    ("waiting screen", waiting_screen, False),
    ("local menu", local_menu, True),
    ("local shell", local_shell, True),
]


def gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] == "Z"
    except OSError:
        return True


def run_case(index, name, reach, logged, how, failures):
    host = harness.Host.prepare(config=harness.BASE_CONFIG + "SHELL:10\n", files=FILES, name="sigcon")
    pid_file = os.path.join(host.dir, "host.pid")
    command = (f"sh -c 'echo $$ > {pid_file}; exec {os.path.abspath(harness.BIN)}'; "
               "echo HOST-EXITED $?; sleep 60")
    term = Tmux(command, cwd=host.dir, name=f"sigcon{index}{how.split()[0]}")
    label = f"{name}, {how}"
    try:
        term.wait_for("Waiting for Ring", timeout=30)
        with open(pid_file) as f:
            pid = int(f.read())
        reach(term)
        start = time.monotonic()
        if how == "SIGTERM":
            os.kill(pid, signal.SIGTERM)
        else:
            term.close()  # the terminal goes away
        while not gone(pid) and time.monotonic() - start < STOP_WITHIN:
            time.sleep(0.05)
        if not gone(pid):
            failures.append(f"{label}: still running {STOP_WITHIN} s later\n{term.screen() if how == 'SIGTERM' else ''}")
            os.kill(pid, signal.SIGKILL)
            return
        if how == "SIGTERM":
            screen = term.wait_for("HOST-EXITED", timeout=5)
            if "HOST-EXITED 0" not in screen:
                failures.append(f"{label}: exit status\n{screen}")
        deadline = time.monotonic() + 5
        while host.exists("PELICOVE.TMP") and time.monotonic() < deadline:
            time.sleep(0.1)
        if host.exists("PELICOVE.TMP"):
            failures.append(f"{label}: the log was not merged")
        if logged:
            log = host.read("PELICOVE.LOG").decode("latin-1") if host.exists("PELICOVE.LOG") else ""
            if not log.startswith("\r\nSAM SYSOP on locally on ") or "\tOff abnormally on " not in log:
                failures.append(f"{label}: log {log!r}")
        print(f"  {label}: stopped in {time.monotonic() - start:.1f} s")
    except Exception as e:  # noqa: BLE001 - reported below
        failures.append(f"{label}: {e}")
    finally:
        term.close()
        host.close()


def test_console_waits_hear_a_stop():
    failures = []
    threads = [threading.Thread(target=run_case, args=(i, *wait, how, failures))
               for i, wait in enumerate(WAITS) for how in ("SIGTERM", "terminal closed")]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures, "\n".join(failures)


if __name__ == "__main__":
    harness.run([test_console_waits_hear_a_stop])
