// The unit tests run the prompts as the host runs them after start-up, where F1 at the console
// opens the operator chat (the host hands the chat down to the prompts in run_host).
#include "chat/operator_chat.h"
#include "modem/session_io.h"

namespace {

[[maybe_unused]] const bool chat_opener_set = (set_chat_opener(operator_chat), true);

}  // namespace
