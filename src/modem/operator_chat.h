// Paging the operator and the chat between operator and caller.
#pragma once

void page_operator();
void operator_chat();
