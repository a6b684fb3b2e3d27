// Paging the operator and the chat between operator and caller.
#pragma once

#include <cstdint>

// The O command: rings the caller and the console 15 times, 2 s apart, until the caller presses a
// key (cancel) or the operator presses F1 (chat).
void page_operator();

// The chat, begun by F1 at the console: "SysOp Chat Active", the chat editor, "SysOp Chat Ended".
void operator_chat();

// The chat editor: text from both sides on both screens, words wrapping at width, two line
// buffers of its own. Returns 0 when the operator pressed F1 or a line was completed after
// timeout_ms without a key, -1 on carrier loss.
int edit_chat_text(int width, int32_t timeout_ms);
