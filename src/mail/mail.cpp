// Placeholder until mail lands.
#include "mail/mail.h"

void announce_mail() {}
void read_mail() {}
void kill_mail() {}
void enter_message(int) {}
