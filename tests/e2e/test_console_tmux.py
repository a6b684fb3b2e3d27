"""The local console in a real terminal: the host runs inside tmux, and what tmux shows (its
capture of the pane) is what the operator sees. The title block is centred on row 7, F1 rewrites
the chat line on row 14, a terminal of another size shows the screen from its top left without
harm, Ctrl-L redraws, and ESC stops the host and leaves the terminal usable: cursor shown, the
terminal's own screen back, line editing and echo on again."""

import os
import time

import harness
from tmux import Tmux

TITLE_ROW = " " * 31 + " Pelicove - V3.31"
CHAT_ON = " " * 30 + "Chat Mode <ENABLED>"
CHAT_OFF = " " * 30 + "Chat Mode <DISABLED>"


def rows(term):
    return term.screen().split("\n")


def row(term, number):
    all_rows = rows(term)
    return all_rows[number - 1] if len(all_rows) >= number else ""


def flag(term, name):
    return term._tmux("display-message", "-p", "-t", term.session, "#{" + name + "}").stdout.strip()


def wait_until(term, test, what, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if test():
            return
        time.sleep(0.1)
    raise AssertionError(f"{what}; the screen shows:\n{term.screen()}")


def test_waiting_screen_in_a_terminal():
    host_dir = harness.Host.prepare(name="console")
    # After the host: its exit status, then the terminal's line editing and echo modes.
    command = (f"{host_dir.shell_prefix()} {os.path.abspath(harness.BIN)}; echo HOST-EXITED $?; "
               "echo MODES $(stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo)'); sleep 60")
    term = Tmux(command, cwd=host_dir.dir, name="console")
    try:
        term.wait_for("Waiting for Ring")
        assert row(term, 7) == TITLE_ROW, repr(row(term, 7))
        first = row(term, 14)
        assert first in (CHAT_ON, CHAT_OFF), repr(first)
        other = CHAT_OFF if first == CHAT_ON else CHAT_ON
        assert flag(term, "alternate_on") == "1", "the screen should be drawn on the alternate screen"
        assert flag(term, "cursor_flag") == "0", "the cursor should be hidden at the waiting screen"

        term.keys("F1")
        wait_until(term, lambda: row(term, 14) == other, "F1 did not toggle chat mode")
        term.keys("F1")
        wait_until(term, lambda: row(term, 14) == first, "F1 did not toggle chat mode back")

        # A smaller terminal shows the top left of the screen; a larger one all of it, nothing more.
        term._tmux("resize-window", "-t", term.session, "-x", "40", "-y", "10")
        wait_until(term, lambda: row(term, 7) == TITLE_ROW[:40], "the small terminal was not redrawn")
        term._tmux("resize-window", "-t", term.session, "-x", "100", "-y", "30")
        wait_until(term, lambda: row(term, 14) == first and row(term, 7) == TITLE_ROW,
                   "the large terminal was not redrawn")
        assert all(r == "" for r in rows(term)[25:]), "nothing belongs below row 25"
        term._tmux("resize-window", "-t", term.session, "-x", "80", "-y", "25")
        wait_until(term, lambda: row(term, 14) == first, "back at 80 x 25 the screen was not redrawn")
        term.keys("C-l")
        wait_until(term, lambda: row(term, 7) == TITLE_ROW and row(term, 14) == first, "Ctrl-L did not redraw")

        term.keys("Escape")
        term.wait_for("HOST-EXITED 0")
        screen = term.wait_for("MODES")
        modes = next(r for r in screen.split("\n") if r.startswith("MODES")).split()
        assert "icanon" in modes and "echo" in modes, f"terminal modes not restored: {modes}"
        assert flag(term, "alternate_on") == "0", "the terminal's own screen should be back"
        assert flag(term, "cursor_flag") == "1", "the cursor should be shown after the stop"
    finally:
        term.close()
        host_dir.close()


if __name__ == "__main__":
    harness.run([test_waiting_screen_in_a_terminal])
