// Placeholder until paging and chat land.
#include "modem/operator_chat.h"

void page_operator() {}
void operator_chat() {}
