// The waiting screen and the ringback wait.
#pragma once

constexpr const char* title_line = " Pelicove - V3.31 ";
constexpr const char* title_line_2 = "Single-line file transfer host";
constexpr const char* title_line_3 = "Running on Linux";

// Draws the waiting screen on a cleared screen.
void draw_waiting_screen();

// Writes the chat-mode line (row 14) for the current chat_enabled.
void draw_chat_mode_line();

// Waits for the caller to ring again after the first call. Returns 1 when the second call was
// answered ("ATA" sent), 0 when the wait gave up.
int wait_for_ringback();
