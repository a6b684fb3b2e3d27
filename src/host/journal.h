// The host's journal: its output when it runs without a terminal (under systemd, or with standard
// output sent to a file). One line per event, written by platform::con_plain_line as the call's log
// events are: a start line that says the host is ready and where it answers, the calls' events, and
// a stop line with the reason the host stopped. Every journal line goes through con_plain_line.
#pragma once

// "Pelicove 1.4.0 ready in /srv/bbs, answering on telnet 127.0.0.1:2323": the host has opened its
// line and initialised its modem, and waits for calls.
void journal_ready();

// Notes why the host stops ("ESC at the console", "QUIT", "the event time 03:00"); the first reason
// given is kept. A stop signal and a failure need no note: journal_stopped finds them itself.
void journal_stop_reason(const char* reason);

// "Pelicove stopped: <reason>"; a failure is told instead by "Pelicove Execution Aborted!" and its
// message, each a line of its own.
void journal_stopped();
