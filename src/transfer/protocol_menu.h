// The protocol menu of the download and upload commands.
#pragma once

// Choices: 1 XMODEM with 128-byte blocks (CRC or checksum as the far end chooses), 2 1K-XMODEM,
// 3 onwards the external protocols in table order.
constexpr int choice_xmodem = 1;
constexpr int choice_xmodem_1k = 2;
constexpr int choice_first_external = 3;

// Sends the menu to the local screen and the caller.
void show_protocol_menu();

// The number of the last choice that starts a transfer.
int last_protocol_choice();

// The choice that a one-character answer stands for (0 for anything but a digit).
int protocol_choice(int answer);
