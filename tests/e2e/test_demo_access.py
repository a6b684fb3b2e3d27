"""The demo's access lines say what its comment says: every directory is the operator's alone but
the two file areas, a sub-directory of C:\\ without a line of its own included. Run on the demo's
own directory (its configuration with the test's port), one host per case, all at once."""

import os
import re
import shutil

import cases
import harness

SELECT = "Select : "
ENTER = "Press <ENTER> to Continue..."
REFUSED = "\tInsufficient security or path not found"
CHANGED = "\t\tDirectory change successful"
SELECT_OR_ENTER = re.compile(re.escape(SELECT) + "|" + re.escape(ENTER))

# (name, names to log on with, directory, what the caller is told)
CASES = [
    ("a new sub-directory of C:\\", "Bob Caller bob", "C:\\OUTSIDE", REFUSED),
    ("the host's own directory", "Ada Lovelace ada", "C:\\", REFUSED),
    ("the file area", "Bob Caller bob", "C:\\FILES", CHANGED),
    ("its games", "Bob Caller bob", "C:\\FILES\\GAMES", CHANGED),
    ("a new directory for the operator", "Sam Sysop secret", "C:\\OUTSIDE", CHANGED),
]


def demo_host():
    host = harness.Host.prepare(name="demo-access")
    shutil.copytree(os.path.join(harness.SOURCE, "demo"), host.dir, dirs_exist_ok=True)
    os.makedirs(os.path.join(host.dir, "OUTSIDE"))
    path = os.path.join(host.dir, "PELICOVE.CFG")
    with open(path) as f:
        config = f.read()
    with open(path, "w") as f:
        f.write(config.replace("DEVICE:telnet:127.0.0.1:2323", f"DEVICE:tcp:127.0.0.1:{host.port}"))
    host.output = None
    host.start()
    return host


def run_case(name, names, directory, told):
    host = demo_host()
    try:
        caller = host.logon(names)
        seen = ""
        while SELECT not in seen:  # the demo's bulletin waits for Enter first
            seen = caller.expect(SELECT_OR_ENTER)
            if seen.endswith(ENTER):
                caller.send("\r")
        caller.line("C " + directory)
        seen = caller.expect(ENTER)
        assert told in seen, f"{name}: {seen!r}"
        caller.close()
    except Exception as e:
        raise AssertionError(f"{e}\n{host.screen()[-800:]}") from e
    finally:
        host.close()


def test_demo_access_table():
    cases.run_in_parallel(CASES, run_case)


if __name__ == "__main__":
    harness.run([test_demo_access_table])
