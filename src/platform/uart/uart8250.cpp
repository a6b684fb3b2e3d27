#include "platform/uart/uart8250.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "platform/clock/clock.h"

namespace platform {

namespace {

constexpr uint8_t lcr_dlab = 0x80;
constexpr uint8_t mcr_dtr = 0x01;
constexpr uint8_t mcr_rts = 0x02;
constexpr uint8_t mcr_out2 = 0x08;
constexpr uint8_t ier_rx = 0x01;
constexpr uint8_t ier_thre = 0x02;
constexpr uint8_t ier_msr = 0x08;
constexpr int max_interrupts_per_pass = 65536;  // a handler that never clears its cause
constexpr int room_to_resume = 256;              // driver room before a held-back line goes on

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
  }
}

void Uart8250::stop() {
  if (!running_.exchange(false)) return;
  if (thread_.joinable()) {
    kick();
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
  line_->service(clock().monotonic_ms());
  std::size_t n = 0;
  if (n < max && rbr_full_) {
    out[n++] = rbr_;
    rbr_full_ = false;
  }
  while (n < max && line_->receive(out[n])) ++n;
  enable_interrupts();
  if (n > 0) notify();  // a held-back far end may send again
  return n;
}

std::size_t Uart8250::relay_transmit(const uint8_t* data, std::size_t n) {
  disable_interrupts();
  std::size_t taken = thr_busy_ ? 0 : line_->transmit(data, n);
  line_->flush();
  enable_interrupts();
  return taken;
}

void Uart8250::kick() {
  if (wake_fd_ < 0) return;
  uint64_t one = 1;
  ssize_t n = write(wake_fd_, &one, sizeof one);
  (void)n;  // a full counter still wakes the thread
}

void Uart8250::refill() {
  if (thr_busy_ && line_->transmit(&thr_, 1) == 1) {
    thr_busy_ = false;
    thre_pending_ = true;
  }
  if (!rbr_full_ && line_->receive_ready()) {
    if (room_ != nullptr && line_->can_hold_back() && room_() <= 0) {
      gated_.store(true, std::memory_order_relaxed);
      return;
    }
    if (line_->receive(rbr_)) rbr_full_ = true;
  }
}

bool Uart8250::asserted() const {
  if (!(mcr_ & mcr_out2)) return false;
  if ((ier_ & ier_rx) && rbr_full_) return true;
  if ((ier_ & ier_thre) && thre_pending_) return true;
  if ((ier_ & ier_msr) && msr_delta_) return true;
  return false;
}

uint8_t Uart8250::read_iir() {
  refill();
  if ((ier_ & ier_rx) && rbr_full_) return 0x04;
  if ((ier_ & ier_thre) && thre_pending_) {
    thre_pending_ = false;  // reading IIR clears the THR-empty cause
    return 0x02;
  }
  if ((ier_ & ier_msr) && msr_delta_) return 0x00;
  return 0x01;
}

uint8_t Uart8250::io_read(uint16_t offset) {
  if (serving != this) dirty_.store(true, std::memory_order_relaxed);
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
      refill();
      uint8_t lsr = 0;
      if (rbr_full_) lsr |= 0x01;
      if (!thr_busy_) lsr |= 0x60;  // THR empty and transmitter empty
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
  if (serving != this) dirty_.store(true, std::memory_order_relaxed);
  switch (offset) {
    case 0:
      if (lcr_ & lcr_dlab) {
        dll_ = value;
      } else {
        thr_ = value;
        thr_busy_ = true;
        thre_pending_ = false;
        if (line_->transmit(&thr_, 1) == 1) {
          thr_busy_ = false;
          thre_pending_ = true;
        }
      }
      break;
    case 1:
      if (lcr_ & lcr_dlab) {
        dlm_ = value;
      } else {
        bool thre_newly_enabled = (value & ier_thre) && !(ier_ & ier_thre);
        ier_ = value & 0x0F;
        if ((ier_ & ier_thre) && !thr_busy_ && thre_newly_enabled) thre_pending_ = true;
      }
      break;
    case 2:
      fcr_last_ = value;
      ++fcr_writes_;
      break;
    case 3: {
      bool leaving_dlab = (lcr_ & lcr_dlab) && !(value & lcr_dlab);
      lcr_ = value;
      uint16_t divisor = static_cast<uint16_t>(dlm_ << 8 | dll_);
      if (leaving_dlab && divisor != 0 && divisor != divisor_applied_) {
        divisor_applied_ = divisor;
        speed_ = static_cast<int32_t>(115200 / divisor);
        line_->set_speed(speed_);
      }
      break;
    }
    case 4: {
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
      if (!asserted() || !pic_deliver(irq_)) break;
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
    if (serving != this && dirty_.exchange(false, std::memory_order_relaxed)) kick();
    return;
  }
  if (in_run_) return;
  if (!dirty_.exchange(false, std::memory_order_relaxed)) return;
  in_run_ = true;
  run_once();
  in_run_ = false;
}

void Uart8250::run_once() {
  disable_interrupts();
  line_->service(clock().monotonic_ms());
  deliver();
  // Delivery may have left new work for the line (a reply to what was just sent).
  for (int i = 0; i < 16 && line_->receive_ready() && !rbr_full_ && !gated_.load(); ++i) {
    line_->service(clock().monotonic_ms());
    deliver();
  }
  serving = this;  // the release below must not mark this UART dirty again
  enable_interrupts();
  serving = nullptr;
}

void Uart8250::thread_main() {
  serving = nullptr;
  std::vector<pollfd> fds;
  while (running_.load()) {
    fds.clear();
    fds.push_back({wake_fd_, POLLIN, 0});
    disable_interrupts();
    line_->poll_fds(fds);
    int64_t timer = line_->next_timer_ms();
    enable_interrupts();
    int timeout = -1;
    if (timer >= 0) {
      int64_t wait = timer - clock().monotonic_ms();
      timeout = wait < 0 ? 0 : (wait > 60000 ? 60000 : static_cast<int>(wait));
    }
    int r = poll(fds.data(), fds.size(), timeout);
    if (r < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      ssize_t n = read(wake_fd_, &count, sizeof count);
      (void)n;
    }
    if (!running_.load()) break;
    serving = this;
    disable_interrupts();
    line_->service(clock().monotonic_ms());
    deliver();
    serving = this;
    enable_interrupts();
    serving = nullptr;
  }
}

}  // namespace platform
