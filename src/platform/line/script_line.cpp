/*
 * Plays the far end of a line in memory: transmit() queues bytes in pending_, and flush() moves
 * them to sent_ and hands them to on_transmit, whose replies return through inject() and
 * receive(). With a finite capacity, flush() leaves the bytes in pending_ until drain() or
 * take_sent() removes them.
 */
#include "platform/line/script_line.h"

#include "platform/io/io_bus.h"

namespace platform {

void ScriptLine::inject(const std::string& bytes) {
  disable_interrupts();
  incoming_.append(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  enable_interrupts();
  wake();
}

std::string ScriptLine::take_sent() {
  disable_interrupts();
  std::string out;
  out.swap(sent_);
  out += pending_;
  pending_.clear();
  enable_interrupts();
  return out;
}

void ScriptLine::set_status(uint8_t status) {
  disable_interrupts();
  status_ = status;
  enable_interrupts();
  wake();
}

void ScriptLine::set_transmit_capacity(std::size_t bytes) {
  disable_interrupts();
  capacity_ = bytes;
  enable_interrupts();
}

void ScriptLine::drain() {
  disable_interrupts();
  sent_ += pending_;
  pending_.clear();
  enable_interrupts();
  wake();
}

bool ScriptLine::receive(uint8_t& byte) { return incoming_.take(&byte, 1) == 1; }

std::size_t ScriptLine::transmit(const uint8_t* data, std::size_t n) {
  // A capacity set below what is already pending must give 0, not a wrapped difference: with 4
  // allowed and 6 pending, nothing is taken.
  std::size_t room = capacity_ > pending_.size() ? capacity_ - pending_.size() : 0;
  if (n > room) n = room;
  pending_.append(reinterpret_cast<const char*>(data), n);
  return n;
}

void ScriptLine::set_control(bool dtr, bool rts) {
  dtr_ = dtr;
  rts_ = rts;
  controls_.emplace_back(dtr, rts);
}

void ScriptLine::flush() {
  if (pending_.empty() || capacity_ != static_cast<std::size_t>(-1)) return;
  ++flushes_;
  std::string block;
  block.swap(pending_);
  sent_ += block;
  if (on_transmit) on_transmit(*this, block);
}

}  // namespace platform
