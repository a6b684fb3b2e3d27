// Mail: notices at logon, reading, killing and entering messages.
#pragma once

void announce_mail();
void read_mail();
void kill_mail();
void enter_message(int comment_only);
