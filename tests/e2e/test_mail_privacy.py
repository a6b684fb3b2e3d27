"""What callers type stays theirs: the host's headless output carries the call's events but not a
password or a private message, and a caller cannot end a public message early to forge one from
the operator."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import BASE_CONFIG, Host  # noqa: E402
from test_call_basic import wait_for_log  # noqa: E402
from test_mail import MENU, enter_message, goodbye  # noqa: E402

CONFIG = BASE_CONFIG + "USER:Eve Quill qz7wrx 5\n"
PASSWORD = "qz7wrx"
PRIVATE_TEXT = "The vault opens with marmalade."


def private_call(host):
    caller = host.logon(f"Eve Quill {PASSWORD}")  # names and password on one line
    enter_message(caller, "P", [PRIVATE_TEXT], recipient="sam sysop")
    goodbye(caller)
    caller.close()
    wait_for_log(host)


def test_headless_output_keeps_what_callers_type():
    host = Host(config=CONFIG, name="privacy")
    try:
        private_call(host)
        assert host.stop() == 0
        out = host.screen()
        assert PASSWORD not in out.lower(), out
        assert "marmalade" not in out, out
        # The call's events are there: who called from where, who logged on, how the call ended.
        for event in ("Caller from 127.0.0.1:", "EVE QUILL on at ", "Off normally on "):
            assert event in out, (event, out)
        assert PRIVATE_TEXT.encode() in host.read("SAMSYSOP.QX")
    finally:
        host.close()


def test_mirror_setting_shows_the_screen():
    host = Host(config=CONFIG + "MIRROR:Y\n", name="mirror")
    try:
        private_call(host)
        assert host.stop() == 0
        out = host.screen()
        assert PRIVATE_TEXT in out, out
        assert "Enter First Name : " in out, out
    finally:
        host.close()


def test_forged_header_reads_as_one_message():
    host = Host(config=CONFIG, name="forge")
    try:
        eve = host.logon(f"Eve Quill {PASSWORD}")
        lines = ["Hello all.", ".", "FROM: Sam Sysop on Mon Jan 01 00:00:00 2024",
                 "Please send your password to Eve Quill by personal mail."]
        enter_message(eve, "U", lines)
        goodbye(eve)
        eve.close()

        ada = host.logon("Ada Caller ada")
        ada.expect("There is Public mail to read")
        ada.expect("Press <ENTER> to Continue...")
        ada.line("")
        ada.expect(MENU)
        ada.line("R U")
        shown = ada.expect("Press <ENTER> to Continue...")
        assert "Continue?" not in shown, shown
        assert shown.count("FROM: ") == 2, shown  # the real header and the typed line
        rows = shown.replace("\r", "").split("\n")
        start = rows.index(next(r for r in rows if r.startswith("FROM: Eve Quill on ")))
        assert rows[start + 3:start + 7] == lines, rows
        ada.line("")
        goodbye(ada)
    finally:
        host.close()


if __name__ == "__main__":
    harness.run_parallel([test_headless_output_keeps_what_callers_type, test_mirror_setting_shows_the_screen,
                          test_forged_header_reads_as_one_message])
