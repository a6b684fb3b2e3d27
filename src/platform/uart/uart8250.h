// An 8250 UART (no FIFO) on the I/O bus, driving one Line.
//
// Receive: when the receive buffer (RBR) is empty and the line has a byte, the byte moves into RBR
// and "received data" is pending. Transmit: a write to the transmit holding register (THR) hands the
// byte to the line and THR is empty again ("THR empty" pending); when the line has no room the byte
// stays in THR (LSR shows it busy) until the line takes it. Inside an interrupt, the bytes written
// to THR while the line has room reach it together when the interrupt ends (or sooner, when a
// register access needs the line up to date): a burst costs the line one call. The divisor latch
// gives the line its speed (115200 / divisor) when the divisor latch access bit is cleared again;
// MCR DTR and RTS go to the line; MSR DCD and RI come from it. FCR writes are recorded and change
// nothing.
//
// The UART's interrupt output is the OR of the pending conditions that IER enables, gated by MCR
// OUT2, wired to one IRQ of the 8259. Interrupts reach the CPU in one of two ways:
// - thread: an interrupt thread plays the CPU's interrupt line. It waits in poll() on the line's
//   descriptors and a wake-up, lets the line do its OS work, and delivers interrupts holding the
//   interrupt lock; after each it raises the clock's activity signal.
// - synchronous (tests): no thread. Interrupts are delivered on the calling thread as soon as it
//   leaves its last critical section (after an I/O access, at sti, or when bytes are injected), so
//   every run is the same and a fake clock can stand in for time.
//
// Who serves the line's OS side: the interrupt thread, or the foreground while it waits. A
// foreground that waits on the clock for the line (a reply, the next block) takes the line over
// and serves it in its own poll(), so that a byte from the far end wakes it at once instead of
// waking the interrupt thread, which would then wake it in turn; what it sent before waiting goes
// out from its own thread too. The interrupt thread meanwhile sleeps and looks every few
// milliseconds whether the foreground still serves: when the foreground has stopped waiting and
// is busy elsewhere, the thread takes the line back, so output and the modem's timers never stall
// for longer than that. A foreground wait with nothing happening for a while gives the line back
// at once, so an idle line is served by the interrupt thread alone, as before.
// What the hand-over is worth, measured: bench_line_roundtrip (an XMODEM sender's block round trip),
// medians of 5 alternating runs on a loaded 2-core virtual machine: 41 us per round trip with it,
// 180 us with the interrupt thread serving alone (every round trip then wakes it and is woken by it).
//
// Receive flow: a line whose far end can be held back (a socket, a tty) gives the UART a new byte
// only while the driver's receive buffer has room (set_receive_room); the far end then waits in the
// OS buffers. A wire that cannot be held back (the script line) delivers regardless, as hardware does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/io/io_bus.h"
#include "platform/line/line.h"

namespace platform {

class Uart8250 final : public IoDevice, public LineServer {
 public:
  enum class Delivery { thread, synchronous };

  Uart8250(uint16_t base, std::unique_ptr<Line> line, Delivery delivery);
  ~Uart8250() override;
  Uart8250(const Uart8250&) = delete;
  Uart8250& operator=(const Uart8250&) = delete;

  // Maps the registers on the bus and starts delivering interrupts.
  void start();
  // Stops delivering, unmaps the registers.
  void stop();

  uint16_t base() const { return base_; }
  // The IRQ the UART's interrupt output is wired to (by default 4 for 0x3F8 and 0x3E8, else 3).
  void wire_irq(int irq);
  // The driver's receive room: how many more bytes it can take (see above). Null: no limit.
  void set_receive_room(int (*room)());
  // The driver took bytes out of its receive buffer: a held-back line may deliver again.
  void receive_taken();
  // Set while the line is held back until the driver makes room: the driver need tell of the bytes
  // it takes (receive_taken) only then.
  const std::atomic<bool>& held_back() const { return gated_; }
  // Something on the line changed outside the interrupt path (injected bytes, a status change).
  void notify();
  // Lets the calling thread take the interrupts that are pending now, as a CPU does between two
  // instructions, instead of waiting for the interrupt thread (which then only talks to the OS).
  // The driver calls it when its receive ring is empty or its transmit ring full. True when an
  // interrupt ran. Does nothing in synchronous mode or inside a critical section.
  bool take_interrupts_here();

  Line& line() { return *line_; }

  // While the driver has stepped aside (no routine on its vector), a relay moves the line's bytes
  // itself: what waits in RBR and on the line, and bytes to send. Both take the interrupt lock and
  // return the count moved.
  std::size_t relay_receive(uint8_t* out, std::size_t max);
  std::size_t relay_transmit(const uint8_t* data, std::size_t n);
  int32_t speed() const { return speed_; }
  uint8_t fcr_last() const { return fcr_last_; }
  int fcr_writes() const { return fcr_writes_; }

  uint8_t io_read(uint16_t offset) override;
  void io_write(uint16_t offset, uint8_t value) override;

  // The driver's handler may reach the registers straight away instead of through the bus, while
  // this UART's interrupt is being served on the calling thread (so with the interrupt lock held)
  // and no trace is taken: each access means what it means through io_in and io_out, in the same
  // order; only the bus's lookup, its per-access bookkeeping and the virtual call are left out.
  bool serving_interrupt_here() const { return in_handler_ && !io_tracing(); }
  uint8_t handler_read(uint16_t offset) {
    if (offset == 2) return read_iir();
    if (offset == 0 && !(lcr_ & lcr_dlab)) {
      rbr_full_ = false;
      return rbr_;
    }
    return io_read(offset);
  }
  void handler_write(uint16_t offset, uint8_t value) {
    if (offset != 0 || !burst_thr(value)) io_write(offset, value);
  }

  void interrupt_state_changed() override;
  void pic_changed() override;
  bool io_read_quick(uint16_t offset, uint8_t& value) override;
  bool serve_while_waiting(int64_t deadline_ms, int activity_fd) override;

 private:
  static constexpr uint8_t lcr_dlab = 0x80;
  static constexpr uint8_t ier_rx = 0x01;
  static constexpr uint8_t ier_thre = 0x02;
  static constexpr uint8_t ier_msr = 0x08;

  // RBR from the line, THR to the line. The usual cases cost a test or two: in a burst of output
  // THR taken, and RBR full or the line looked at already in this interrupt; in a burst of input
  // RBR's next byte waiting in the stage.
  void refill() {
    if (!thr_busy_ && (rbr_full_ || line_quiet_)) return;  // a quiet line has an empty stage
    if (!thr_busy_ && !rbr_full_ && stage_pos_ < stage_len_) {
      rbr_ = stage_[stage_pos_++];
      rbr_full_ = true;
      return;
    }
    refill_from_line();
  }
  void refill_from_line();
  bool asserted() const;
  void deliver();       // with the lock held: interrupts while the output is asserted
  bool run_handler();   // one interrupt through the 8259
  void run_once();      // with the lock free: OS work and delivery
  // One pass over the line (serve_mutex_ held): its OS side, then its service and the interrupts
  // (interrupt lock held), then what they sent, towards the OS. polled: fds hold what the last
  // poll() said. Refills fds for the next poll (first_fd first) and sets timer to the line's next
  // timer. True when the OS side moved anything.
  bool pass(std::vector<pollfd>& fds, bool polled, int first_fd, int64_t& timer);
  void thread_main();
  void park();                 // the interrupt thread while the foreground serves the line
  void kick();                 // work for the line's server
  void wake_thread();          // the interrupt thread, out of its poll()
  bool on_foreground() const;  // the calling thread is the one serving the line while it waits
  void push_output_here();     // a pass on the foreground for what the interrupts just sent
  uint8_t read_iir() {
    refill();
    if ((ier_ & ier_rx) && rbr_full_) return 0x04;
    if ((ier_ & ier_thre) && thre_pending_) {
      thre_pending_ = false;  // reading IIR clears the THR-empty cause
      return 0x02;
    }
    if ((ier_ & ier_msr) && msr_delta_) return 0x00;
    return 0x01;
  }
  // A THR write into the burst; false when the line has no room for it.
  bool burst_byte(uint8_t value) {
    if (burst_room_ == 0 && !renew_burst()) return false;
    burst_[burst_len_++] = value;
    --burst_room_;
    return true;
  }
  // A handler's THR write while the line has room: into the burst, and THR is empty again at once.
  bool burst_thr(uint8_t value) {
    if ((lcr_ & lcr_dlab) || !burst_byte(value)) return false;
    thr_ = value;
    thr_taken();
    return true;
  }
  bool renew_burst();      // hands the burst over and asks the line for room again
  void hand_over_burst();  // the burst to the line
  // THR's byte went to the line: THR is empty again.
  void thr_taken() {
    thr_busy_ = false;
    thre_pending_ = true;
    ++handed_to_line_;
  }

  const uint16_t base_;
  std::unique_ptr<Line> line_;
  const Delivery delivery_;
  int irq_;
  int (*room_)() = nullptr;

  // Registers (guarded by the interrupt lock).
  uint8_t rbr_ = 0;
  bool rbr_full_ = false;
  // Bytes taken from a held-back line in one block, no more than the driver had room for; they
  // reach RBR one by one as if they came down the wire.
  uint8_t stage_[512] = {};
  std::size_t stage_pos_ = 0;
  std::size_t stage_len_ = 0;
  uint8_t thr_ = 0;
  bool thr_busy_ = false;
  // What the handler writes to THR while the line has room goes to the line at the end of the
  // interrupt (or when a register read or write needs the line up to date), in one call: a burst
  // of THR writes costs the line one call instead of one per byte.
  uint8_t burst_[256] = {};
  std::size_t burst_len_ = 0;
  // Bytes the burst may still take: what the line promised to take, no more than the burst holds.
  std::size_t burst_room_ = 0;
  bool in_handler_ = false;
  // The line had nothing to receive when this interrupt looked. Only set with the stage empty, and
  // the stage is filled only while it is clear.
  bool line_quiet_ = false;
  bool thre_pending_ = false;
  uint8_t ier_ = 0;
  uint8_t lcr_ = 0;
  uint8_t mcr_ = 0;
  uint8_t dll_ = 0;
  uint8_t dlm_ = 0;
  uint8_t scr_ = 0;
  uint8_t msr_last_ = 0;
  uint8_t msr_delta_ = 0;
  uint8_t msr_last_seen_by_clock_ = 0;
  uint8_t fcr_last_ = 0;
  int fcr_writes_ = 0;
  int32_t speed_ = 0;
  uint32_t handed_to_line_ = 0;  // bytes sent since the line's last pass
  uint16_t divisor_applied_ = 0;

  std::atomic<bool> dirty_{false};
  // For reads of IER without the lock: a copy of IER and LCR, and whether an interrupt is being
  // served (while it is, a quick read could miss the handler switching the transmit interrupt off).
  std::atomic<uint8_t> ier_copy_{0};
  std::atomic<uint8_t> lcr_copy_{0};
  std::atomic<bool> serving_interrupt_{false};
  // The line is held back until the driver makes room; read by the driver on every byte it takes,
  // so it has a cache line of its own.
  alignas(64) std::atomic<bool> gated_{false};
  alignas(64) std::atomic<bool> running_{false};
  std::atomic<bool> sleeping_{false};  // the interrupt thread is (about to be) in poll()
  std::atomic<bool> work_{false};      // woken for work since it last looked
  bool in_run_ = false;  // synchronous delivery in progress on this thread
  int wake_fd_ = -1;
  std::thread thread_;

  enum class Server { thread, foreground };
  std::atomic<Server> server_{Server::thread};
  std::atomic<std::thread::id> foreground_{};  // the thread that last took the line over
  std::mutex serve_mutex_;                      // one pass over the line's OS side at a time
  std::atomic<uint32_t> foreground_passes_{0};
  std::atomic<bool> foreground_waiting_{false};
  std::vector<pollfd> foreground_fds_;  // the foreground's poll set (the foreground's own)
  bool clock_server_ = false;           // this UART serves the real clock's waits
};

// The UARTs attached to the bus, found by base address (null when none answers there).
Uart8250* uart_at(uint16_t base);
void register_uart(Uart8250* uart);
void unregister_uart(Uart8250* uart);

}  // namespace platform
