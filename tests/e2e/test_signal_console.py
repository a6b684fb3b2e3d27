"""The host in a terminal (tmux): SIGTERM, or the terminal going away, stops it within 5 s from every
wait of the console: the waiting screen, a local logon's prompts, the local "Continue?", the local
shell. After SIGTERM the exit status is 0; in every case the local call is logged and the log merged,
and no host is left behind."""

import os
import signal
import time

import cases
import harness

FILES = {"BIG.TXT": "".join(f"{i:06d} {'x' * 60}\r\n" for i in range(500))}
STOP_WITHIN = 5.0


def waiting_screen(term, pid):
    pass  # run_case has waited for "Waiting for Ring"


def local_menu(term, pid):
    cases.log_on_locally(term)


def local_file_name(term, pid):
    cases.log_on_locally(term)
    term.text("T")
    term.keys("Enter")
    term.wait_for("Enter Filename :")


def local_continue(term, pid):
    cases.log_on_locally(term)
    term.text("T BIG.TXT")
    term.keys("Enter")
    term.wait_for("Continue?")


def local_shell(term, pid):
    """The operator's shell running as the host's child, in the terminal."""
    cases.log_on_locally(term)
    term.text("S")
    term.keys("Enter")
    term.wait_for("Type EXIT to return")
    harness.wait_until(lambda: harness.children_of(pid), 30, "the local shell to start")
    # The shell is at its prompt (it has printed something after the host's text).
    marker = "SHELL-READY"
    term.text(f"echo {marker[:5]}''{marker[5:]}")
    term.keys("Enter")
    term.wait_for(marker)


# (name, the wait, a local call is logged)
WAITS = [
    ("waiting screen", waiting_screen, False),
    ("local menu", local_menu, True),
    ("local file name prompt", local_file_name, True),
    ("local Continue?", local_continue, True),
    ("local shell", local_shell, True),
]


def run_case(name, reach, logged, how, index):
    config = harness.BASE_CONFIG + "SHELL:10\n"
    with cases.host_in_terminal(f"sigcon{index}", config=config, files=FILES) as (host, term, pid_file):
        term.wait_for("Waiting for Ring", timeout=30)
        with open(pid_file) as f:
            pid = int(f.read())
        reach(term, pid)
        start = time.monotonic()
        if how == "SIGTERM":
            os.kill(pid, signal.SIGTERM)
        else:
            term.close()  # the terminal goes away
        while not harness.process_gone(pid) and time.monotonic() - start < STOP_WITHIN:
            time.sleep(0.05)
        if not harness.process_gone(pid):
            os.kill(pid, signal.SIGKILL)
            raise AssertionError(f"{how}: still running {STOP_WITHIN} s later")
        took = time.monotonic() - start
        if how == "SIGTERM":
            screen = term.wait_for("HOST-EXITED", timeout=5)
            assert "HOST-EXITED 0" in screen, screen
        assert not host.exists("PELICOVE.TMP"), f"{how}: the log was not merged"
        if logged:
            log = host.read("PELICOVE.LOG").decode("latin-1")
            assert log.startswith("\r\nSAM SYSOP on locally on "), log
            assert "\tOff abnormally on " in log, f"{how}: {log!r}"
        print(f"  {name}, {how}: stopped in {took:.1f} s")


def test_console_waits_hear_a_stop():
    table = [(*wait, how) for wait in WAITS for how in ("SIGTERM", "terminal closed")]
    cases.run_in_parallel([(*row, i) for i, row in enumerate(table)], run_case)


if __name__ == "__main__":
    harness.run([test_console_waits_hear_a_stop])
