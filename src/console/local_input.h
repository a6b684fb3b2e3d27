// Input at the console during a local logon, and the local shell.
#pragma once

// Reads at most size characters typed at the console into buffer (cleared by the caller, at least
// size + 1 bytes), echoing them at the console cursor, until Enter. Printable characters up to '}'
// are taken; a full line keeps overwriting its last character.
// Backspace (or DEL) takes back the last one. Alt-C opens the local shell; the input then goes on.
// No time-out; nothing goes to the line. A stop signal ends the input with what was typed so far.
void operator_line_input(int size, char* buffer);

// Runs the operator's command processor in the real terminal on a blank screen that says how to
// come back, with PROMPT set to "$P$$" while it runs; afterwards PROMPT holds its former value in
// upper case (or is unset again) and the screen, window, attribute and cursor are as before.
void local_dos_shell();

// The environment settings of the local shell.
extern char shell_prompt_setting[20];
extern char saved_prompt_setting[28];
