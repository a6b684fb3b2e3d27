"""Paging the operator on the virtual modem: refused when chat is off, cancelled by the caller."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BASE_CONFIG, Host, run  # noqa: E402
from test_mail import MENU, goodbye  # noqa: E402


def test_page_with_chat_disabled():
    host = Host(config=BASE_CONFIG + "CHAT:N\n")
    try:
        ada = host.logon("Ada Caller ada")
        ada.expect(MENU)
        ada.line("O")
        ada.expect("\tSorry! Operator is unavailable.")
        ada.expect("Press <ENTER> to Continue...")
        ada.line("")
        goodbye(ada)
    finally:
        host.close()


def test_page_cancelled_by_a_key():
    host = Host(config=BASE_CONFIG + "CHAT:Y\n")
    try:
        ada = host.logon("Ada Caller ada")
        ada.expect(MENU)
        ada.line("O")
        ada.expect("\tPaging operator for 30 seconds. Press any key to cancel.")
        ada.expect("\a")
        ada.expect("\a")  # the second ring, 2 s later
        ada.send("q")
        # The key is taken by the page and does not reach the next prompt: X alone switches to
        # the short prompt.
        ada.expect(MENU)
        ada.line("X")
        ada.expect("Select One (? for Help) : ")
        screen = host.screen()
        # The journal tells the page in its own words: headless there is no F1 to press.
        assert "Ada Caller pages the operator" in screen, screen[-500:]
        assert "F1" not in screen, screen[-500:]
        ada.line("G")
        ada.expect("or [R]eturn to Pelicove?  ")
        ada.line("N")
        ada.expect_closed()
    finally:
        host.close()


if __name__ == "__main__":
    run([test_page_with_chat_disabled, test_page_cancelled_by_a_key])
