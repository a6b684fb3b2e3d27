"""Tables of end-to-end cases: one host per case, all cases run at once (each waits mostly on modem
timings), every failing case reported with its name and the end of its host's output."""

import contextlib
import os
import signal
import threading

import harness
from tmux import Tmux


def run_in_parallel(cases, run_one):
    """Runs run_one(*case) for every case, each in a thread of its own; a case's first field is its
    name. Fails with the errors of all the cases that failed."""
    failures = []

    def guarded(case):
        try:
            run_one(*case)
        except Exception as e:  # noqa: BLE001 - every case's failure is reported
            failures.append(f"{case[0]}: {harness.describe(e)}")

    threads = [threading.Thread(target=guarded, args=(case,)) for case in cases]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures, "\n".join(failures)


@contextlib.contextmanager
def running_host(**host_args):
    """A headless host for one case; a failure inside carries the end of the host's output."""
    host = harness.Host(**host_args)
    try:
        yield host
    except Exception as e:
        raise AssertionError(f"{e}\n{host.screen()[-800:]}") from e
    finally:
        host.close()


@contextlib.contextmanager
def host_in_terminal(name, config=harness.BASE_CONFIG, files=None):
    """A host started in a terminal of its own (tmux); yields (host directory, terminal, pid file).
    The terminal shows "HOST-EXITED <status>" when the host ends. A host still running at the end
    is stopped as harness.Host.close stops one: SIGTERM, and the case fails unless it ends within
    the stop time with status 0; its sanitizer reports are searched as a headless host's are."""
    host = harness.Host.prepare(config=config, files=files, name=name)
    pid_file = os.path.join(host.dir, "host.pid")
    command = (f"{host.shell_prefix()} sh -c 'echo $$ > {pid_file}; exec {os.path.abspath(harness.BIN)}'; "
               "echo HOST-EXITED $?; sleep 60")
    term = Tmux(command, cwd=host.dir, name=name)
    try:
        yield host, term, pid_file
    finally:
        try:
            stop_in_terminal(term, pid_file)
        finally:
            term.close()
            host.close()


def stop_in_terminal(term, pid_file):
    """Stops a host running in a terminal by SIGTERM; fails when it does not end within the stop
    time or ends with a status other than 0 (the terminal shows "HOST-EXITED <status>")."""
    try:
        with open(pid_file) as f:
            pid = int(f.read())
    except (OSError, ValueError):
        return
    if harness.process_gone(pid):
        return
    os.kill(pid, signal.SIGTERM)
    try:
        harness.wait_until(lambda: harness.process_gone(pid), harness.STOP_WITHIN, "the host to stop")
    except AssertionError:
        os.kill(pid, signal.SIGKILL)
        raise AssertionError(f"the host was still running {harness.STOP_WITHIN} s after SIGTERM (killed)") from None
    screen = term.wait_for("HOST-EXITED", timeout=10)
    assert "HOST-EXITED 0" in screen, f"the host stopped by SIGTERM with another status:\n{screen}"


def log_on_locally(term, names="Sam Sysop secret"):
    """Enter at the waiting screen, then the operator's names: returns the screen at the menu."""
    term.wait_for("Waiting for Ring", timeout=30)
    term.keys("Enter")
    term.wait_for("Enter First Name :")
    term.text(names)
    term.keys("Enter")
    return term.wait_for("Select :")
