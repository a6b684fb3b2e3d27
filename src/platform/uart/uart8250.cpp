#include "platform/uart/uart8250.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "platform/clock/clock.h"

namespace platform {

namespace {

constexpr uint8_t mcr_dtr = 0x01;
constexpr uint8_t mcr_rts = 0x02;
constexpr uint8_t mcr_out2 = 0x08;
constexpr int max_interrupts_per_pass = 65536;  // a handler that never clears its cause
constexpr int room_to_resume = 512;              // driver room before a held-back line goes on
constexpr uint32_t push_threshold = 4096;  // bytes sent before the foreground pushes them out
constexpr int park_check_ms = 20;          // how often the parked thread looks at the foreground
constexpr int64_t give_back_ms = 50;       // a foreground wait this long, idle, gives the line back

thread_local Uart8250* serving = nullptr;  // the UART whose interrupt thread this is

std::array<std::atomic<Uart8250*>, 4> uarts{};

int default_irq(uint16_t base) { return (base == 0x3F8 || base == 0x3E8) ? 4 : 3; }

}  // namespace

Uart8250* uart_at(uint16_t base) {
  for (auto& u : uarts) {
    Uart8250* p = u.load(std::memory_order_acquire);
    if (p != nullptr && p->base() == base) return p;
  }
  return nullptr;
}

void register_uart(Uart8250* uart) {
  for (auto& u : uarts) {
    Uart8250* expected = nullptr;
    if (u.compare_exchange_strong(expected, uart)) return;
  }
}

void unregister_uart(Uart8250* uart) {
  for (auto& u : uarts) {
    Uart8250* expected = uart;
    u.compare_exchange_strong(expected, nullptr);
  }
}

Uart8250::Uart8250(uint16_t base, std::unique_ptr<Line> line, Delivery delivery)
    : base_(base), line_(std::move(line)), delivery_(delivery), irq_(default_irq(base)) {}

Uart8250::~Uart8250() { stop(); }

void Uart8250::start() {
  if (running_.exchange(true)) return;
  line_->set_wakeup([this] { notify(); });
  io_map(base_, 8, this);
  register_uart(this);
  if (delivery_ == Delivery::thread) {
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { thread_main(); });
    if (real_clock().line_server() == nullptr) {
      clock_server_ = true;
      real_clock().set_line_server(this);
    }
  }
}

void Uart8250::stop() {
  if (!running_.exchange(false)) return;
  if (clock_server_) {
    real_clock().set_line_server(nullptr);
    clock_server_ = false;
  }
  if (thread_.joinable()) {
    wake_thread();
    thread_.join();
  }
  if (wake_fd_ >= 0) {
    close(wake_fd_);
    wake_fd_ = -1;
  }
  unregister_uart(this);
  io_unmap(this);
}

void Uart8250::wire_irq(int irq) {
  disable_interrupts();
  irq_ = irq;
  dirty_.store(true, std::memory_order_relaxed);
  enable_interrupts();
}

void Uart8250::set_receive_room(int (*room)()) {
  disable_interrupts();
  room_ = room;
  dirty_.store(true, std::memory_order_relaxed);
  enable_interrupts();
}

void Uart8250::receive_taken() {
  if (!gated_.load(std::memory_order_relaxed)) return;
  if (room_ != nullptr && room_() < room_to_resume) return;
  gated_.store(false, std::memory_order_relaxed);
  notify();
}

void Uart8250::notify() {
  dirty_.store(true, std::memory_order_relaxed);
  if (delivery_ == Delivery::thread) {
    kick();
  } else if (!interrupts_disabled_here()) {
    interrupt_state_changed();
  }
}

std::size_t Uart8250::relay_receive(uint8_t* out, std::size_t max) {
  disable_interrupts();
  std::size_t n = 0;
  if (n < max && rbr_full_) {
    out[n++] = rbr_;
    rbr_full_ = false;
  }
  while (n < max && stage_pos_ < stage_len_) out[n++] = stage_[stage_pos_++];
  while (n < max && line_->receive(out[n])) ++n;
  enable_interrupts();
  if (n > 0) notify();  // a held-back far end may send again
  return n;
}

std::size_t Uart8250::relay_transmit(const uint8_t* data, std::size_t n) {
  disable_interrupts();
  std::size_t taken = thr_busy_ ? 0 : line_->transmit(data, n);
  enable_interrupts();
  if (taken > 0) notify();  // the interrupt thread hands it to the OS
  return taken;
}

bool Uart8250::take_interrupts_here() {
  if (delivery_ != Delivery::thread || !running_.load(std::memory_order_relaxed)) return false;
  if (interrupts_disabled_here()) return false;
  disable_interrupts();
  Uart8250* outer = serving;
  serving = this;
  bool any = false;
  for (int i = 0; i < max_interrupts_per_pass; ++i) {
    refill();
    if (!asserted() || !run_handler()) break;
    any = true;
  }
  // Output goes on towards the OS here once there is enough of it to be worth a system call of its
  // own; less (a block, a line of text) waits for this thread's next wait, which sends it whole.
  bool output = false;
  if (any) {
    line_->flush();
    output = handed_to_line_ >= push_threshold;
  }
  enable_interrupts();
  serving = outer;
  if (any) {
    // What was sent goes towards the OS: from here when this thread serves the line, else from the
    // interrupt thread, which also reads more.
    if (output && server_.load() == Server::foreground && on_foreground()) {
      push_output_here();
    } else {
      kick();
    }
  }
  return any;
}

bool Uart8250::on_foreground() const { return foreground_.load() == std::this_thread::get_id(); }

void Uart8250::push_output_here() {
  std::lock_guard lock(serve_mutex_);
  int64_t timer;
  pass(foreground_fds_, false, -1, timer);
}

void Uart8250::kick() {
  work_.store(true);
  // The foreground that serves the line does this work at its next wait (or, if it is busy for
  // long, the interrupt thread takes the line back and does it).
  if (server_.load() == Server::foreground && on_foreground()) return;
  wake_thread();
}

void Uart8250::wake_thread() {
  work_.store(true);
  // A thread that is not asleep in poll() finds the work flag before it sleeps again: only a
  // sleeping one costs a system call to wake.
  if (wake_fd_ < 0 || !sleeping_.exchange(false)) return;
  uint64_t one = 1;
  ssize_t n = write(wake_fd_, &one, sizeof one);
  (void)n;  // a full counter still wakes the thread
}

void Uart8250::refill_from_line() {
  if (thr_busy_ && line_->transmit(&thr_, 1) == 1) thr_taken();
  if (rbr_full_) return;
  if (stage_pos_ < stage_len_) {
    rbr_ = stage_[stage_pos_++];
    rbr_full_ = true;
    return;
  }
  if (line_quiet_) return;
  if (!line_->receive_ready()) {
    // Within one interrupt the line is asked once: what comes later is for the next interrupt,
    // which the delivery loop looks for as soon as this one ends.
    line_quiet_ = in_handler_;
    return;
  }
  if (room_ != nullptr && line_->can_hold_back()) {
    int room = room_();
    if (room <= 0) {
      gated_.store(true, std::memory_order_relaxed);
      return;
    }
    // The driver made room: it need not look for it on every byte it takes.
    if (gated_.load(std::memory_order_relaxed)) gated_.store(false, std::memory_order_relaxed);
    std::size_t want = static_cast<std::size_t>(room) < sizeof stage_ ? static_cast<std::size_t>(room)
                                                                       : sizeof stage_;
    stage_len_ = line_->receive_block(stage_, want);
    stage_pos_ = 0;
    if (stage_len_ > 0) {
      rbr_ = stage_[stage_pos_++];
      rbr_full_ = true;
    }
    return;
  }
  if (line_->receive(rbr_)) rbr_full_ = true;
}

bool Uart8250::asserted() const {
  if (!(mcr_ & mcr_out2)) return false;
  if ((ier_ & ier_rx) && rbr_full_) return true;
  if ((ier_ & ier_thre) && thre_pending_) return true;
  if ((ier_ & ier_msr) && msr_delta_) return true;
  return false;
}

void Uart8250::pic_changed() {
  // The handler's own end of interrupt is no news: deliver() looks again after every interrupt.
  if (serving != this) dirty_.store(true, std::memory_order_relaxed);
}

bool Uart8250::io_read_quick(uint16_t offset, uint8_t& value) {
  if (offset != 1 || delivery_ != Delivery::thread) return false;
  // The caller may just have stored a byte in its transmit ring: that store must be seen by a
  // handler that starts after this look, and a handler that ran before it has its IER write
  // visible here.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (serving_interrupt_.load() || (lcr_copy_.load() & lcr_dlab)) return false;
  value = ier_copy_.load();
  return true;
}

uint8_t Uart8250::io_read(uint16_t offset) {
  if (offset == 2 && serving == this) return read_iir();  // a handler's loop: the common case
  // Reads that change the UART's state (RBR, IIR, MSR) may let it interrupt again.
  if (serving != this && (offset == 0 || offset == 2 || offset == 6)) {
    dirty_.store(true, std::memory_order_relaxed);
  }
  switch (offset) {
    case 0:
      if (lcr_ & lcr_dlab) return dll_;
      {
        uint8_t b = rbr_;
        rbr_full_ = false;
        return b;
      }
    case 1:
      return (lcr_ & lcr_dlab) ? dlm_ : ier_;
    case 2:
      return read_iir();
    case 3:
      return lcr_;
    case 4:
      return mcr_;
    case 5: {
      hand_over_burst();
      refill();
      uint8_t lsr = 0;
      if (rbr_full_) lsr |= 0x01;
      if (!thr_busy_) lsr |= 0x20;                              // THR empty
      if (!thr_busy_ && line_->transmit_idle()) lsr |= 0x40;  // and nothing left to send
      return lsr;
    }
    case 6: {
      uint8_t status = line_->modem_status();
      uint8_t changed = static_cast<uint8_t>(status ^ msr_last_);
      if (changed & msr_cts) msr_delta_ |= 0x01;
      if (changed & msr_dsr) msr_delta_ |= 0x02;
      if ((msr_last_ & msr_ri) && !(status & msr_ri)) msr_delta_ |= 0x04;
      if (changed & msr_dcd) msr_delta_ |= 0x08;
      msr_last_ = status;
      uint8_t value = static_cast<uint8_t>(status | msr_delta_);
      msr_delta_ = 0;
      return value;
    }
    default:
      return scr_;
  }
}

void Uart8250::io_write(uint16_t offset, uint8_t value) {
  // A handler's THR write while the line has room: the common case, first.
  if (offset == 0 && in_handler_ && burst_thr(value)) return;
  if (serving != this) dirty_.store(true, std::memory_order_relaxed);
  switch (offset) {
    case 0:
      if (lcr_ & lcr_dlab) {
        dll_ = value;
      } else {
        thr_ = value;
        hand_over_burst();  // what was written before goes first
        thr_busy_ = true;
        thre_pending_ = false;
        if (line_->transmit(&thr_, 1) == 1) thr_taken();
      }
      break;
    case 1:
      if (lcr_ & lcr_dlab) {
        dlm_ = value;
      } else {
        bool thre_newly_enabled = (value & ier_thre) && !(ier_ & ier_thre);
        ier_ = value & 0x0F;
        ier_copy_.store(ier_);
        if ((ier_ & ier_thre) && !thr_busy_ && thre_newly_enabled) thre_pending_ = true;
      }
      break;
    case 2:
      fcr_last_ = value;
      ++fcr_writes_;
      break;
    case 3: {
      hand_over_burst();  // sent at the old speed
      bool leaving_dlab = (lcr_ & lcr_dlab) && !(value & lcr_dlab);
      lcr_ = value;
      lcr_copy_.store(lcr_);
      uint16_t divisor = static_cast<uint16_t>(dlm_ << 8 | dll_);
      if (leaving_dlab && divisor != 0 && divisor != divisor_applied_) {
        divisor_applied_ = divisor;
        speed_ = static_cast<int32_t>(115200 / divisor);
        line_->set_speed(speed_);
      }
      break;
    }
    case 4: {
      hand_over_burst();  // what was sent goes before DTR changes
      uint8_t old = mcr_;
      mcr_ = value & 0x1F;
      if ((old ^ mcr_) & (mcr_dtr | mcr_rts)) line_->set_control(mcr_ & mcr_dtr, mcr_ & mcr_rts);
      break;
    }
    case 7:
      scr_ = value;
      break;
    default:
      break;  // LSR and MSR are read-only
  }
}

bool Uart8250::run_handler() {
  serving_interrupt_.store(true);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  in_handler_ = true;
  bool ran = pic_deliver(irq_);
  in_handler_ = false;
  line_quiet_ = false;
  hand_over_burst();
  burst_room_ = 0;  // asked again in the next interrupt: the line may have changed meanwhile
  serving_interrupt_.store(false);
  return ran;
}

bool Uart8250::renew_burst() {
  hand_over_burst();
  std::size_t room = line_->transmit_room();
  burst_room_ = room < sizeof burst_ ? room : sizeof burst_;
  return burst_room_ > 0;
}

void Uart8250::hand_over_burst() {
  if (burst_len_ == 0) return;
  // The line promised room for all of it.
  line_->transmit(burst_, burst_len_);
  burst_len_ = 0;
}

void Uart8250::deliver() {
  bool delivered = false;
  Uart8250* outer = serving;
  serving = this;
  // What the handler sent may bring an answer at once (an echo, a result code): go on while the
  // line has more for a receiver that can take it.
  for (int round = 0; round < 64; ++round) {
    bool any = false;
    for (int i = 0; i < max_interrupts_per_pass; ++i) {
      refill();
      if (!asserted() || !run_handler()) break;
      any = true;
    }
    line_->flush();
    delivered = delivered || any;
    refill();
    if (!any || !asserted()) break;
  }
  serving = outer;
  uint8_t status = line_->modem_status();
  bool status_changed = status != msr_last_seen_by_clock_;
  msr_last_seen_by_clock_ = status;
  if (delivered || status_changed) clock().signal_activity();
}

void Uart8250::interrupt_state_changed() {
  if (!running_.load(std::memory_order_relaxed)) return;
  if (delivery_ == Delivery::thread) {
    if (serving != this && dirty_.load(std::memory_order_relaxed) &&
        dirty_.exchange(false, std::memory_order_relaxed)) {
      kick();
    }
    return;
  }
  if (in_run_) return;
  if (!dirty_.exchange(false, std::memory_order_relaxed)) return;
  in_run_ = true;
  run_once();
  in_run_ = false;
}

void Uart8250::run_once() {
  line_->os_io(nullptr, 0);
  disable_interrupts();
  line_->service(clock().monotonic_ms());
  deliver();
  serving = this;  // the release below must not mark this UART dirty again
  enable_interrupts();
  serving = nullptr;
  line_->os_io(nullptr, 0);
}

bool Uart8250::pass(std::vector<pollfd>& fds, bool polled, int first_fd, int64_t& timer) {
  bool moved = polled && !fds.empty() ? line_->os_io(fds.data() + 1, fds.size() - 1)
                                      : line_->os_io(nullptr, 0);
  fds.clear();
  fds.push_back({first_fd, POLLIN, 0});
  Uart8250* outer = serving;
  serving = this;
  disable_interrupts();
  line_->service(clock().monotonic_ms());
  deliver();
  line_->service(clock().monotonic_ms());  // what the interrupt sent, towards the OS
  line_->poll_fds(fds);
  timer = line_->next_timer_ms();
  handed_to_line_ = 0;
  enable_interrupts();  // serving is still this UART: the release does not mark it dirty again
  serving = outer;
  // What the interrupt just sent goes out now, and whatever came in meanwhile is read.
  return line_->os_io(nullptr, 0) || moved;
}

void Uart8250::thread_main() {
  serving = nullptr;
  std::vector<pollfd> fds;
  bool polled = false;
  while (running_.load()) {
    if (server_.load() == Server::foreground) {
      park();
      polled = false;
      continue;
    }
    int64_t timer;
    bool moved;
    {
      // The OS first, without the interrupt lock: the foreground is never held up by a system call.
      std::lock_guard lock(serve_mutex_);
      moved = pass(fds, polled, wake_fd_, timer);
    }
    polled = false;
    if (moved) continue;

    int timeout = -1;
    if (timer >= 0) {
      int64_t wait = timer - clock().monotonic_ms();
      timeout = wait < 0 ? 0 : (wait > 60000 ? 60000 : static_cast<int>(wait));
    }
    sleeping_.store(true);
    if (work_.exchange(false)) timeout = 0;  // work came in since the last pass
    if (server_.load() == Server::foreground) timeout = 0;  // the foreground took the line over
    int r = poll(fds.data(), fds.size(), timeout);
    sleeping_.store(false);
    work_.store(false);
    if (r < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      ssize_t n = read(wake_fd_, &count, sizeof count);
      (void)n;
    }
    polled = r > 0;
  }
}

void Uart8250::park() {
  uint32_t passes = foreground_passes_.load();
  pollfd fd{wake_fd_, POLLIN, 0};
  sleeping_.store(true);
  int r = 0;
  if (running_.load() && server_.load() == Server::foreground) r = poll(&fd, 1, park_check_ms);
  sleeping_.store(false);
  if (r > 0) {
    uint64_t count;
    ssize_t n = read(wake_fd_, &count, sizeof count);
    (void)n;
  }
  if (!running_.load() || server_.load() != Server::foreground) return;  // given back
  if (r > 0 && work_.exchange(false)) {
    // Work from a thread other than the foreground (bytes injected, a status change): one pass.
    std::lock_guard lock(serve_mutex_);
    std::vector<pollfd> fds;
    int64_t timer;
    pass(fds, false, wake_fd_, timer);
    return;
  }
  if (r == 0 && !foreground_waiting_.load() && foreground_passes_.load() == passes) {
    // The foreground has neither waited nor served for a while: it is busy elsewhere.
    server_.store(Server::thread);
  }
}

bool Uart8250::serve_while_waiting(int64_t deadline_ms, int activity_fd) {
  if (!running_.load() || delivery_ != Delivery::thread || interrupts_disabled_here()) return false;
  if (std::this_thread::get_id() == thread_.get_id()) return false;
  RealClock& clk = real_clock();
  {
    std::lock_guard lock(serve_mutex_);
    if (server_.load() == Server::foreground && !on_foreground()) return false;  // another waiter's
    if (server_.load() != Server::foreground) {
      foreground_.store(std::this_thread::get_id());
      server_.store(Server::foreground);
      wake_thread();  // it leaves the line's descriptors to this thread
    }
  }
  foreground_waiting_.store(true);
  int64_t give_back_at = clk.monotonic_ms() + give_back_ms;
  bool polled = false;
  bool woke = false;
  for (;;) {
    int64_t timer;
    bool moved;
    {
      std::lock_guard lock(serve_mutex_);
      moved = pass(foreground_fds_, polled, activity_fd, timer);
    }
    foreground_passes_.fetch_add(1);
    polled = false;
    if (clk.activity_pending()) {
      woke = true;
      break;
    }
    if (moved) continue;
    int64_t now = clk.monotonic_ms();
    if (now >= deadline_ms || !running_.load()) break;
    if (now >= give_back_at) {
      // Nothing for a while: the interrupt thread serves the line again, and the clock waits alone.
      server_.store(Server::thread);
      wake_thread();
      break;
    }
    int64_t until = deadline_ms < give_back_at ? deadline_ms : give_back_at;
    if (timer >= 0 && timer < until) until = timer;
    int timeout = until > now ? static_cast<int>(until - now) : 0;
    for (pollfd& f : foreground_fds_) f.revents = 0;
    clk.begin_sleep();
    int r = 0;
    if (!clk.activity_pending()) r = poll(foreground_fds_.data(), foreground_fds_.size(), timeout);
    clk.end_sleep(foreground_fds_[0].revents);
    polled = r > 0;
  }
  foreground_waiting_.store(false);
  return woke;
}

}  // namespace platform
