// The far side of the UART: where its transmitted bytes go and its received bytes come from.
//
// A Line is driven by the UART that owns it. The UART moves bytes in and out one at a time as its
// registers are used (interrupt lock held); between interrupts the thread that serves the line (the
// UART's interrupt thread, or the foreground while it waits: one at a time) lets the line talk to
// the operating system in blocks (os_io, without the interrupt lock, so that nobody is held up by
// another thread's system call). Lines never block: transmit takes what fits and the UART holds the
// rest in its transmit register until the line has room again.
//
// A line that talks to a descriptor lists it in poll_fds; the UART's interrupt thread waits in
// poll() on those descriptors (and on its own wake-up), then calls os_io and service.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace platform {

// Modem status bits, as the UART's MSR carries them.
constexpr uint8_t msr_cts = 0x10;
constexpr uint8_t msr_dsr = 0x20;
constexpr uint8_t msr_ri = 0x40;
constexpr uint8_t msr_dcd = 0x80;

// How the device on the line answers calls (the virtual modem; other lines ignore it).
enum class AnswerMode { hayes, isdn, fax };

class Line {
 public:
  virtual ~Line() = default;

  // The UART gives the line a way to wake it when something changes outside the interrupt path.
  void set_wakeup(std::function<void()> wakeup) { wakeup_ = std::move(wakeup); }
  // False for a wire that cannot be held back (bytes arrive whether or not there is room).
  virtual bool can_hold_back() { return true; }
  virtual void set_answer_mode(AnswerMode mode) { (void)mode; }

  // Takes one received byte; false when none is waiting.
  virtual bool receive(uint8_t& byte) = 0;
  // True when a received byte is waiting.
  virtual bool receive_ready() = 0;
  // Takes up to max received bytes at once; returns how many.
  virtual std::size_t receive_block(uint8_t* out, std::size_t max) {
    std::size_t n = 0;
    while (n < max && receive(out[n])) ++n;
    return n;
  }
  // Takes up to n transmitted bytes; returns how many it took (fewer when its buffer is full).
  virtual std::size_t transmit(const uint8_t* data, std::size_t n) = 0;
  // True when transmit would take at least one byte.
  virtual bool transmit_ready() = 0;
  // How many bytes transmit would take now for certain (a line that does not know says one).
  virtual std::size_t transmit_room() { return transmit_ready() ? 1 : 0; }
  // True when nothing transmitted is still on its way to the OS (the UART's "transmitter empty":
  // holding and shift register both empty).
  virtual bool transmit_idle() = 0;
  // Line speed in bit/s (the UART's divisor latch) and the DTR and RTS outputs.
  virtual void set_speed(int32_t bps) = 0;
  virtual void set_control(bool dtr, bool rts) = 0;
  // The status inputs, as MSR bits 4-7 (msr_cts, msr_dsr, msr_ri, msr_dcd).
  virtual uint8_t modem_status() = 0;

  // Descriptors to wait on (appended to fds) and the next moment (monotonic ms) at which service
  // must run even if none is ready; -1 for none. Called with the lock held.
  virtual void poll_fds(std::vector<pollfd>& fds) { (void)fds; }
  virtual int64_t next_timer_ms() { return -1; }
  // The operating system's side, called WITHOUT the interrupt lock, by one thread at a time (the
  // one that serves the line): reads and writes the line's own OS buffers in blocks. ready holds
  // the line's descriptors as the last poll() returned them (null when there was none since the
  // last call). Returns true when it moved anything.
  virtual bool os_io(const pollfd* ready, std::size_t count) {
    (void)ready;
    (void)count;
    return false;
  }
  // Everything else, with the lock held, from the same thread: accept callers, pass bytes between
  // the OS buffers and the UART's side, run timers. now_ms is monotonic.
  virtual void service(int64_t now_ms) { (void)now_ms; }
  // Called at the end of each interrupt (lock held, same thread): what transmit queued moves on
  // towards the OS, which os_io then writes in one block.
  virtual void flush() {}
  // Takes the text of a notice for the operator (a caller's address); false when there is none.
  virtual bool take_notice(char* out, std::size_t size) {
    (void)out;
    (void)size;
    return false;
  }
  // Takes the text of a warning that the operator sees whatever DBUG says (a caller refused);
  // false when there is none.
  virtual bool take_alert(char* out, std::size_t size) {
    (void)out;
    (void)size;
    return false;
  }
  // After failures failed logons from one caller address within minutes, that address is answered
  // BUSY for minutes (failures 0: never). Only a line that knows its callers' addresses has this.
  virtual void set_logon_limit(int failures, int minutes) {
    (void)failures;
    (void)minutes;
  }
  // A call begins with the caller now connected, and ends (line_call_begins, line_call_ends).
  virtual void call_begins() {}
  virtual void call_ends() {}
  // The caller of this call failed to log on (at now, monotonic ms). True, with a note for the
  // operator, when this failure makes the line refuse his address.
  virtual bool logon_failed(int64_t now_ms, char* note, std::size_t size) {
    (void)now_ms;
    (void)note;
    (void)size;
    return false;
  }

 protected:
  void wake() {
    if (wakeup_) wakeup_();
  }

 private:
  std::function<void()> wakeup_;
};

}  // namespace platform
