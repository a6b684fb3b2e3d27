/*
 * Runs a sender and a receiver against each other in two threads and hands back what both did.
 * run_link sets up one World on its stack, points the global at it and gives both engines the same
 * transmit, receive and progress callbacks; these find their own side through a thread-local
 * number and share the World under its one mutex. A byte sent goes straight into the other side's
 * inbox, stamped with the current virtual time, and link_receive takes it out or, when neither
 * side can go on, moves the clock. As the pointer is global, only one run may be active at a time.
 */
#include "xmodem_link.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

namespace {

constexpr int sender_side = 0;
constexpr int receiver_side = 1;

thread_local int my_side = 0;

struct Side {
  std::deque<std::pair<int64_t, uint8_t>> inbox;  // arrival time, byte
  bool waiting = false;
  bool done = false;
  int64_t deadline = 0;
  std::mt19937 random;
  std::string last_message;
  std::vector<std::string> messages;
};

struct World {
  std::mutex mutex;
  std::condition_variable changed;
  int64_t now = 0;
  Side sides[2];
  LinkOptions options;
  bool receiver_sent_nak = false;
  bool wake_pending = false;
  std::string trace;
  void note(const char* what, int value) {
    if (!options.trace) return;
    char line[80];
    std::snprintf(line, sizeof line, "%8lld %c %s %02X\n", static_cast<long long>(now),
                  my_side == 0 ? 'S' : 'R', what, value & 0xFF);
    trace += line;
  }
  int drains = 0;

  // The comparison is strict: a byte stamped at the deadline itself comes too late. With a
  // deadline of 500, one from 499 is delivered and one from 500 is not.
  bool deliverable(const Side& s, int64_t deadline) const {
    return !s.inbox.empty() && s.inbox.front().first < deadline;
  }
  // A side is stuck when it has ended, or waits for a byte that has not come before a deadline
  // still ahead; only when both are stuck may time move on.
  bool stuck(const Side& s) const {
    return s.done || (s.waiting && now < s.deadline && !deliverable(s, s.deadline));
  }
};

World* world = nullptr;

int link_transmit(uint8_t c) {
  std::lock_guard lock(world->mutex);
  Side& me = world->sides[my_side];
  const LinkOptions& o = world->options;
  // Noted before the 'C' test and before any loss, so a NAK counts even when the line then drops
  // it.
  if (my_side == receiver_side && c == 0x15) world->receiver_sent_nak = true;
  if (my_side == receiver_side && o.lose_crc_start && c == 'C' && !world->receiver_sent_nak) {
    return 0;
  }
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  if (o.drop_rate > 0 && chance(me.random) < o.drop_rate) {
    world->note("lost", c);
    return 0;
  }
  if (o.flip_rate > 0 && chance(me.random) < o.flip_rate) {
    world->note("changed", c);
    // The mask starts at 1, as XOR with 0 would leave the byte as it was.
    c = static_cast<uint8_t>(c ^ std::uniform_int_distribution<int>(1, 255)(me.random));
  }
  world->note("sends", c);
  // The other side is woken when this one next waits: time stands still until then, so the
  // bytes arrive all the same, and a burst costs one wake-up instead of one per byte.
  world->sides[1 - my_side].inbox.emplace_back(world->now, c);
  world->wake_pending = true;
  return 0;
}

int link_receive(int32_t timeout_ms, int* error) {
  std::unique_lock lock(world->mutex);
  if (error != nullptr) *error = 0;
  Side& me = world->sides[my_side];
  int64_t deadline = world->now + std::max<int32_t>(timeout_ms, 0);
  for (;;) {
    if (world->deliverable(me, deadline)) {
      int c = me.inbox.front().second;
      me.inbox.pop_front();
      world->note("gets", c);
      me.waiting = false;
      return c;
    }
    if (world->now >= deadline) {
      world->note("timeout", 0);
      me.waiting = false;
      return -1;
    }
    me.waiting = true;
    me.deadline = deadline;
    // Both must be stuck before the clock jumps, or a side still computing could miss its chance
    // to send in time. With deadlines 10000 and 60000, now becomes 10000: that side returns a
    // timeout and the other goes on waiting.
    if (world->stuck(world->sides[0]) && world->stuck(world->sides[1])) {
      int64_t next = deadline;
      for (const Side& s : world->sides) {
        if (!s.done && s.waiting) next = std::min(next, s.deadline);
      }
      world->now = next;
      world->changed.notify_all();
      continue;
    }
    // Without this the other side would sleep on with bytes in its inbox, and since that means it
    // is not stuck, the clock would not move either.
    if (world->wake_pending) {
      world->wake_pending = false;
      world->changed.notify_all();
    }
    world->changed.wait(lock);
  }
}

void link_progress(int32_t, int32_t, const char* message) {
  if (message == nullptr || message[0] == '\0') return;
  std::lock_guard lock(world->mutex);
  Side& me = world->sides[my_side];
  me.last_message = message;
  if (world->options.trace) world->trace += std::string("         ") + (my_side == 0 ? "S " : "R ") + message + "\n";
  me.messages.emplace_back(message);
}

void link_drain() {
  std::lock_guard lock(world->mutex);
  ++world->drains;
}

// The other side may be asleep; waking it lets it see this one as done and move the clock to its
// own deadline.
void finish(int side) {
  std::lock_guard lock(world->mutex);
  world->sides[side].done = true;
  world->sides[side].waiting = false;
  world->changed.notify_all();
}

std::vector<uint8_t> read_all(std::FILE* f) {
  std::vector<uint8_t> out;
  std::rewind(f);
  uint8_t buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  return out;
}

}  // namespace

LinkOutcome run_link(const std::vector<uint8_t>& data, int16_t block_size, const LinkOptions& options) {
  World w;
  w.options = options;
  w.sides[sender_side].random.seed(options.seed);
  // The factor and the offset never give the sender's seed back, so the two directions get
  // different seeds: seed 1 gives 7920.
  w.sides[receiver_side].random.seed(options.seed * 7919u + 1u);
  world = &w;

  std::FILE* source = std::tmpfile();
  std::FILE* target = std::tmpfile();
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), source);
  std::rewind(source);

  LinkOutcome out;
  std::thread sender([&] {
    my_side = sender_side;
    out.sent = xmodem_send(block_size, source, link_transmit, link_receive, link_progress, nullptr,
                           link_drain);
    finish(sender_side);
  });
  std::thread receiver([&] {
    my_side = receiver_side;
    out.received = xmodem_receive(target, link_transmit, link_receive, link_progress, nullptr);
    finish(receiver_side);
  });
  // Both threads must have ended before w is read without the lock and before it goes out of
  // scope.
  sender.join();
  receiver.join();

  std::fflush(target);
  out.file = read_all(target);
  out.last_send_message = w.sides[sender_side].last_message;
  out.last_receive_message = w.sides[receiver_side].last_message;
  out.receive_messages = w.sides[receiver_side].messages;
  out.drains = w.drains;
  out.receiver_sent_nak = w.receiver_sent_nak;
  out.elapsed_ms = w.now;
  out.trace = w.trace;
  std::fclose(source);
  std::fclose(target);
  world = nullptr;
  return out;
}

std::vector<uint8_t> random_bytes(std::size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(size);
  for (auto& b : out) b = static_cast<uint8_t>(random());
  return out;
}
