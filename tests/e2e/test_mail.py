"""Mail on the virtual modem: a personal and a public message, the notices, reading, killing, and a
comment to the operator left at goodbye."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BASE_CONFIG, Host, run  # noqa: E402

MENU = "Select : "


def enter_message(caller, kind, lines, recipient=None):
    caller.expect(MENU)
    caller.line("E " + kind)
    if recipient is not None:
        caller.expect("Send message to : ")
        caller.line(recipient)
    caller.expect(" 1[")
    for number, text in enumerate(lines, start=2):
        caller.line(text)
        caller.expect(f"{number:2d}[")
    caller.line("")  # an empty line ends the text
    caller.expect("[S]ave, [A]bort, [L]ist, [I]nsert / [E]dit / [D]elete line? : ")
    caller.line("S")


def goodbye(caller, comment=None):
    caller.expect(MENU)
    caller.line("G")
    caller.expect("or [R]eturn to Pelicove?  ")
    if comment is None:
        caller.line("N")
    else:
        caller.line("Y")
        caller.expect(" 1[")
        caller.line(comment)
        caller.expect(" 2[")
        caller.line("")
        caller.expect("line? : ")
        caller.line("S")
    caller.expect_closed()


def test_personal_and_public_mail():
    host = Host(config=BASE_CONFIG)
    try:
        ada = host.logon("Ada Caller ada")
        enter_message(ada, "P", ["Hello Bob, this is personal."], recipient="bob caller")
        enter_message(ada, "U", ["Hello everybody."])
        goodbye(ada)
        personal = host.read("BOBCALLE.QX")
        assert personal.startswith(b"FROM: Ada Caller on "), personal
        assert personal.endswith(b"\r\n\r\n\r\nHello Bob, this is personal.\r\n.\r\n"), personal
        assert b"Hello everybody.\r\n.\r\n" in host.read("PUBLIC.QX")

        bob = host.logon("Bob Caller bob")
        bob.expect(">>> You have Personal mail waiting! <<<")
        bob.expect("There is Public mail to read")
        bob.expect("Press <ENTER> to Continue...")
        bob.line("")
        bob.expect(MENU)
        bob.line("R P")
        bob.expect("Hello Bob, this is personal.")
        bob.expect("Press <ENTER> to Continue...")
        bob.line("")
        bob.expect(MENU)
        bob.line("R U")
        bob.expect("Hello everybody.")
        bob.expect("Press <ENTER> to Continue...")
        bob.line("")
        bob.expect(MENU)
        bob.line("K P")
        bob.expect("Continue ([Y]/{N}) ? : ")
        bob.line("Y")
        bob.expect("Mail deleted. ")
        bob.expect("Press <ENTER> to Continue...")
        bob.line("")
        goodbye(bob)
        assert not host.exists("BOBCALLE.QX")
        assert host.exists("PUBLIC.QX")
    finally:
        host.close()


def test_comment_reaches_the_operator_only():
    host = Host(config=BASE_CONFIG)
    try:
        ada = host.logon("Ada Caller ada")
        goodbye(ada, comment="A word for the operator.")
        assert b"A word for the operator.\r\n.\r\n" in host.read("COMMENTS.QX")

        bob = host.logon("Bob Caller bob")
        seen = bob.expect(MENU)
        assert "SysOp Comments" not in seen, seen
        bob.line("R C")
        bob.expect("Sorry - Insufficient security level for SysOp function.")
        bob.expect("Press <ENTER> to Continue...")
        bob.line("")
        goodbye(bob)

        sam = host.logon("Sam Sysop secret")
        sam.expect("There are SysOp Comments to read")
        sam.expect("Press <ENTER> to Continue...")
        sam.line("")
        sam.expect(MENU)
        sam.line("R C")
        sam.expect("A word for the operator.")
        sam.expect("Press <ENTER> to Continue...")
        sam.line("")
        goodbye(sam)
    finally:
        host.close()


if __name__ == "__main__":
    run([test_personal_and_public_mail, test_comment_reaches_the_operator_only])
