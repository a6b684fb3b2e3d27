"""A caller lists, changes directory, types a file, is refused where the access table says so, and
runs the remote shell from the demo's QXREMOTE.BAT, all on the virtual modem."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

SELECT = "Select : "
ENTER = "Press <ENTER> to Continue..."

CONFIG = harness.BASE_CONFIG.replace("START:C:\\\n", "START:C:\\FILES\n") + """\
SHELL:5
TYPE:0
CHDIR:0
ACCESS:C:\\SECRET,9
ACCESS:C:\\,10
"""


def demo_batch():
    with open(os.path.join(harness.SOURCE, "demo", "FILES", "QXREMOTE.BAT")) as f:
        return f.read()


def host():
    return harness.Host(config=CONFIG, name="dirs", files={
        "FILES/README.TXT": "Welcome to the files.\r\nSecond line.\r\n",
        "FILES/a long report name.text": "long name contents\n",
        "FILES/QXREMOTE.BAT": demo_batch(),
        "DATA/NUMBERS.TXT": "1 2 3\n",
        "SECRET/PLANS.TXT": "not for you\n",
    })


def command(caller, text, until=ENTER):
    caller.expect(SELECT)
    caller.line(text)
    seen = caller.expect(until)
    if until == ENTER:
        caller.send("\r")
    return seen


def test_list_change_type_and_refusals():
    h = host()
    try:
        caller = h.logon("Ada Caller ada")
        seen = command(caller, "L")
        assert "Directory for C:\\FILES" in seen, seen
        assert "README.TXT" in seen and "ALONGR~1.TEX" in seen, seen

        seen = command(caller, "C ..\\DATA")
        assert "Directory change successful" in seen, seen
        seen = command(caller, "L")
        assert "Directory for C:\\DATA" in seen and "NUMBERS.TXT" in seen, seen

        for path in ("\\SECRET", "..\\SECRET", "C:\\", "/", "..\\..\\..\\etc"):
            seen = command(caller, "C " + path)
            assert "Insufficient security or path not found" in seen, (path, seen)
        seen = command(caller, "L")
        assert "Directory for C:\\DATA" in seen, seen

        command(caller, "C \\FILES")
        seen = command(caller, "T README.TXT")
        assert "Welcome to the files.\r\nSecond line.\r\n" in seen, seen
        seen = command(caller, "T ALONGR~1.TEX")
        assert "long name contents\r\n" in seen, seen
        seen = command(caller, "T QXREMOTE.BAT")
        assert "Insufficient security to display this file." in seen, seen
        seen = command(caller, "T ..\\PELICOVE.CFG")
        assert "Illegal path/filename!" in seen, seen
        caller.expect(SELECT)
        caller.goodbye()
    finally:
        h.close()


def test_remote_shell_and_back_to_the_menu():
    h = host()
    try:
        caller = h.logon("Ada Caller ada")
        caller.expect(SELECT)
        caller.line("S")
        caller.expect("Type exit to return to Pelicove.")
        caller.expect("pelicove$ ")
        caller.line("echo result=$((6*7)); pwd")
        seen = caller.expect("pelicove$ ")
        assert "result=42\r\n" in seen, seen
        assert seen.rstrip().split("\r\n")[-2].endswith("/FILES"), seen
        caller.line("exit")
        seen = command(caller, "L")
        assert "Directory for C:\\FILES" in seen, seen
        caller.expect(SELECT)
        caller.goodbye()
    finally:
        h.close()


def test_remote_shell_refused_below_its_level():
    h = host()
    try:
        caller = h.logon("Bob Caller bob")
        seen = command(caller, "S")
        assert "Insufficient security to execute a DOS Shell." in seen, seen
        seen = command(caller, "L")
        assert "Directory for C:\\FILES" in seen, seen
    finally:
        h.close()


if __name__ == "__main__":
    harness.run([test_list_change_type_and_refusals, test_remote_shell_and_back_to_the_menu,
                 test_remote_shell_refused_below_its_level])
