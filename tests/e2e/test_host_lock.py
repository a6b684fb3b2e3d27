"""One host per directory: a second host started in a running host's directory (a unit name typed
twice, a second terminal) exits 1 at once with a message naming the running host's process id,
and touches nothing there: the call in progress, its PELICOVE.TMP and the log stay as they were.
A lock left by a host that was killed never blocks the next start."""

import os
import subprocess

import harness
from test_call_basic import wait_for_log

OLD_LOG = "\r\nOLD CALLER on at 300 on Mon Jan 05 10:00:00 2026\r\n"


def snapshot(directory):
    out = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        if name != "host-output.txt" and os.path.isfile(path):
            with open(path, "rb") as f:
                out[name] = f.read()
    return out


def test_second_host_in_a_running_hosts_directory():
    host = harness.Host(name="lock", files={"PELICOVE.LOG": OLD_LOG})
    try:
        caller = host.logon("Ada Caller ada")
        caller.expect("Select : ")
        before = snapshot(host.dir)
        assert "PELICOVE.TMP" in before, before
        second = subprocess.run([os.path.abspath(harness.BIN)], cwd=host.dir, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=20)
        output = (second.stdout + second.stderr).decode("latin-1")
        assert second.returncode == 1, output
        assert f"another host (process {host.proc.pid}) runs in " in output, output
        assert snapshot(host.dir) == before
        # The running host and its call go on undisturbed.
        caller.line("L")
        assert "Directory for C:\\" in caller.expect("Press <ENTER> to Continue...")
        caller.send("\r")
        caller.expect("Select : ")
        caller.goodbye()
        log = wait_for_log(host, timeout=10)
        assert log.startswith("\r\nADA CALLER on at 38400 on ") and log.endswith(OLD_LOG), repr(log)
        assert log.count("ADA CALLER on") == 1, repr(log)

        # A killed host leaves its lock file, which does not hold the directory.
        host.proc.kill()
        host.proc.wait()
        assert host.exists("PELICOVE.LCK")
        host.start()
        with open(os.path.join(host.dir, "PELICOVE.LCK")) as f:
            assert f.read().strip() == str(host.proc.pid)
        assert host.stop() == 0
    finally:
        host.close()


if __name__ == "__main__":
    harness.run([test_second_host_in_a_running_hosts_directory])
