/*
 * Routes command input and output to whichever Recorder install was given last, through free
 * functions that share one pointer. The recorder is borrowed, so it must outlive the span between
 * install and uninstall.
 */
#include "commands/command_recorder.h"

#include <cstring>

#include "config/text.h"

namespace command_test {
namespace {

Recorder* active = nullptr;

void print(const char* text) { active->out += text; }

void lines(int count, int bell) {
  for (int i = 0; i < count; ++i) active->out += "\r\n";
  if (bell == 1) active->out += "\a";
}

void take_answer(int size, char* buffer) {
  // The buffer must hold size + 1 bytes: size counts the characters without the terminator.
  std::memset(buffer, 0, static_cast<std::size_t>(size) + 1);
  if (active->answers.empty()) return;
  copy_text(buffer, static_cast<std::size_t>(size) + 1, active->answers.front().c_str());
  active->answers.pop_front();
}

// Only this reader reports a timeout; the operator and local readers hand back an empty line when
// the answers run out.
int input(int size, char* buffer, int, int32_t) {
  if (active->answers.empty()) {
    std::memset(buffer, 0, static_cast<std::size_t>(size) + 1);
    active->out += "[timeout]";
    return -1;
  }
  take_answer(size, buffer);
  return 0;
}

void operator_input(int size, char* buffer) { take_answer(size, buffer); }
void local_line(int size, char* buffer, int) { take_answer(size, buffer); }
void press_enter(int32_t) { active->out += "[Enter]"; }

int ask_continue() {
  active->out += "[Continue?]";
  if (active->continue_answers.empty()) return 0;
  const int answer = active->continue_answers.front();
  active->continue_answers.pop_front();
  return answer;
}

void purge() { active->out += "[purge]"; }
void log_line(const char* text) { active->log_lines.emplace_back(text); }

}  // namespace

void install(Recorder& recorder) {
  active = &recorder;
  command_io = CommandIo{print, lines, input, operator_input, local_line, press_enter, ask_continue, purge, log_line};
}

void uninstall() {
  // The functions that use active are replaced before it is cleared, so none is left installed
  // with a null pointer.
  reset_command_io();
  active = nullptr;
}

}  // namespace command_test
