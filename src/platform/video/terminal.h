// The host's terminal: whether the local screen is drawn, and the keyboard reader.
//
// terminal_start decides how the host meets its operator:
// - standard output is a terminal: curses mode. A thread of its own draws the screen memory
//   (only the cells that changed, within a few milliseconds of a change, woken by the changes and
//   asleep otherwise), follows resizes and redraws everything on Ctrl-L;
// - standard output is not a terminal: headless. Nothing is drawn; console text goes to standard
//   output as plain lines (conio.h).
// In both, when standard input is a terminal the same thread reads it, decodes the keys and queues
// them for read_key (keyboard.h), raising the clock's activity signal on each; when standard input
// is not a terminal there is no keyboard.
//
// terminal_stop puts the terminal back as it was (cursor shown, modes restored), and shows the
// last screen's text in the terminal's own screen when curses drew on an alternate one, so that the
// closing messages stay readable. It also runs on exit() and on a fatal signal, and when SIGTERM,
// SIGINT, SIGHUP or SIGQUIT kill a host that installed no handler of its own for them.
//
// terminal_suspend and terminal_resume bracket a program that needs the real terminal (the local
// shell): suspend stops the drawing and the keyboard reader, restores the terminal's modes and
// shows the screen's text there on a cleared screen; resume takes the terminal back and redraws
// the whole screen.
#pragma once

namespace platform {

void terminal_start();
void terminal_stop();
void terminal_suspend();
void terminal_resume();
// True while curses draws the screen.
bool terminal_drawing();
// True while a keyboard reader runs.
bool terminal_has_keyboard();

}  // namespace platform
