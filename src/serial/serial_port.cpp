#include "serial/serial_port.h"

#include <cstring>
#include <new>

#include "config/session_state.h"
#include "config/settings.h"
#include "platform/clock/clock.h"
#include "platform/clock/stop_signal.h"
#include "platform/io/io_bus.h"
#include "platform/uart/uart8250.h"

SerialPort* active_port = nullptr;
uint32_t saved_break_vector = 0;

namespace {

// UART registers, as offsets from the base address.
constexpr uint16_t reg_data = 0;  // RBR / THR, divisor low with DLAB
constexpr uint16_t reg_ier = 1;   // divisor high with DLAB
constexpr uint16_t reg_iir = 2;   // FCR when written
constexpr uint16_t reg_lcr = 3;
constexpr uint16_t reg_mcr = 4;
constexpr uint16_t reg_lsr = 5;
constexpr uint16_t reg_msr = 6;

constexpr uint16_t pic_command = 0x20;
constexpr uint16_t pic_mask = 0x21;
constexpr uint8_t end_of_interrupt = 0x20;
constexpr uint16_t break_vector = 0x23;
constexpr int64_t idle_wait_ms = 1000;  // a blocked wait looks again at least this often

// The UART model behind the port, told how much room the receive ring has, so that a line whose
// far end can wait is not read faster than the ring empties.
platform::Uart8250* active_uart = nullptr;

uint16_t reg(const SerialPort* port, uint16_t offset) {
  return static_cast<uint16_t>(port->base_port + offset);
}

void empty_transmit_ring(SerialPort* port) {
  port->tx_put.store(0);
  port->tx_get.store(0);
  port->tx_get_seen = 0;
  port->tx_put_seen = 0;
  port->stall_since_ms = -1;
}

void empty_rings(SerialPort* port) {
  port->rx_put.store(0);
  port->rx_get.store(0);
  port->rx_get_seen = 0;
  port->rx_put_seen = 0;
  empty_transmit_ring(port);
}

// Stores a byte by the ring rules; false when the ring is full. get_seen is the producer's last
// look at the consumer's position: it can only lag behind, which makes the ring look fuller.
bool ring_store(uint8_t* buffer, std::atomic<int>& put, const std::atomic<int>& get, int& get_seen,
                int limit, uint8_t c) {
  int next = put.load(std::memory_order_relaxed) + 1;
  if (next >= limit) next = 0;
  if (next == get_seen) {
    get_seen = get.load(std::memory_order_acquire);
    if (next == get_seen) return false;
  }
  buffer[next] = c;
  put.store(next, std::memory_order_release);
  return true;
}

// Stores up to n bytes by the ring rules and publishes them together; returns how many fitted.
int ring_store_block(uint8_t* buffer, std::atomic<int>& put, const std::atomic<int>& get,
                     int& get_seen, int limit, const uint8_t* data, int n) {
  int p = put.load(std::memory_order_relaxed);
  auto room = [&] { return get_seen > p ? get_seen - p - 1 : get_seen - p - 1 + limit; };
  if (room() < n) get_seen = get.load(std::memory_order_acquire);
  int count = room() < n ? room() : n;
  if (count <= 0) return 0;
  // The bytes go to the slots after put: up to the end of the ring, then from its start.
  int first = p + 1 < limit ? p + 1 : 0;
  int to_end = limit - first < count ? limit - first : count;
  std::memcpy(buffer + first, data, static_cast<std::size_t>(to_end));
  std::memcpy(buffer, data + to_end, static_cast<std::size_t>(count - to_end));
  p = first + count - 1;
  if (p >= limit) p -= limit;
  put.store(p, std::memory_order_release);
  return count;
}

// Takes a byte by the ring rules; -1 when the ring is empty. put_seen is the consumer's last look
// at the producer's position, which can only make the ring look emptier.
[[gnu::always_inline]] inline int ring_take(const uint8_t* buffer, const std::atomic<int>& put, std::atomic<int>& get,
              int& put_seen, int limit) {
  int g = get.load(std::memory_order_relaxed);
  if (g == put_seen) {
    put_seen = put.load(std::memory_order_acquire);
    if (g == put_seen) return -1;
  }
  ++g;
  if (g >= limit) g = 0;
  int c = buffer[g];
  get.store(g, std::memory_order_release);
  return c;
}

// The two rings, each end as the handler or the foreground uses it.
bool store_rx(SerialPort* p, uint8_t c) {
  return ring_store(p->rx_buffer, p->rx_put, p->rx_get, p->rx_get_seen, p->rx_limit, c);
}
int take_rx(SerialPort* p) {
  return ring_take(p->rx_buffer, p->rx_put, p->rx_get, p->rx_put_seen, p->rx_limit);
}
bool store_tx(SerialPort* p, uint8_t c) {
  return ring_store(p->tx_buffer, p->tx_put, p->tx_get, p->tx_get_seen, p->tx_limit, c);
}
int store_tx_block(SerialPort* p, const uint8_t* data, int n) {
  return ring_store_block(p->tx_buffer, p->tx_put, p->tx_get, p->tx_get_seen, p->tx_limit, data, n);
}
int take_tx(SerialPort* p) {
  return ring_take(p->tx_buffer, p->tx_put, p->tx_get, p->tx_put_seen, p->tx_limit);
}

int receive_room() {
  SerialPort* p = active_port;
  if (p == nullptr) return 0;
  int used = p->rx_put.load() - p->rx_get.load();
  if (used < 0) used += p->rx_limit;
  return p->rx_limit - 1 - used;
}

void unmask_irq(const SerialPort* port) {
  platform::io_out(pic_mask, static_cast<uint8_t>(platform::io_in(pic_mask) & ~port->irq_mask));
}

// Lets this thread take the port's interrupts that are due now (see Uart8250::take_interrupts_here);
// true when one ran.
bool take_due_interrupts(const SerialPort* port) {
  return active_uart != nullptr && port == active_port && active_uart->take_interrupts_here();
}

// Bytes are in the transmit ring: the transmit interrupt is switched on unless it already is.
void start_transmitter(SerialPort* port) {
  if (platform::io_in(reg(port, reg_ier)) & 0x02) return;
  platform::disable_interrupts();
  platform::io_out(reg(port, reg_ier), 3);
  platform::enable_interrupts();
}

void wait_for_activity() {
  platform::Clock& c = platform::clock();
  c.wait_until(c.monotonic_ms() + idle_wait_ms);
}

// The call's output is closed: what waits in the transmit ring is dropped (the consumer's position
// is moved up to the producer's while the handler is held off).
void close_call_output(SerialPort* p) {
  p->output_closed = true;
  platform::disable_interrupts();
  const int put = p->tx_put.load();
  p->tx_get.store(put);
  p->tx_put_seen = put;
  p->tx_get_seen = put;
  platform::enable_interrupts();
}

// Whether the call's output is closed now, the carrier looked at first (CARRIER: Y).
bool call_output_closed(SerialPort* p) {
  if (p->output_closed) return true;
  if (p->in_call && settings.use_carrier_detect == 1 && carrier_detect(p) == 0) close_call_output(p);
  return p->output_closed;
}

// A refused byte: true once the transmit ring of a call has stayed full, its consumer not moving,
// for the stall limit (the output is then closed).
bool transmit_stalled(SerialPort* p) {
  if (!p->in_call) return false;
  const int get = p->tx_get.load();
  const int64_t now = platform::clock().monotonic_ms();
  if (p->stall_since_ms < 0 || get != p->stall_get) {
    p->stall_get = get;
    p->stall_since_ms = now;
    return false;
  }
  if (now - p->stall_since_ms < transmit_stall_limit_ms) return false;
  close_call_output(p);
  return true;
}


}  // namespace

namespace {

// The handler's register accesses: straight to the UART model while it serves this interrupt
// (an inlined call; see Uart8250::serving_interrupt_here), otherwise through the I/O bus. The
// registers, values and order are the same either way.
struct HandlerPorts {
  const SerialPort* port;
  platform::Uart8250* uart;  // null: through the bus
  uint8_t in(uint16_t offset) const {
    return uart != nullptr ? uart->handler_read(offset) : platform::io_in(reg(port, offset));
  }
  void out(uint16_t offset, uint8_t value) const {
    if (uart != nullptr) {
      uart->handler_write(offset, value);
    } else {
      platform::io_out(reg(port, offset), value);
    }
  }
};

}  // namespace

void uart_interrupt() {
  SerialPort* p = active_port;
  if (p != nullptr) {
    platform::Uart8250* u = active_uart;
    HandlerPorts io{p, u != nullptr && u->serving_interrupt_here() ? u : nullptr};
    for (;;) {
      uint8_t iir = io.in(reg_iir);
      if (iir == 0) {
        io.in(reg_msr);
      } else if (iir == 2) {
        int c = take_tx(p);
        if (c < 0) {
          io.out(reg_ier, 1);
        } else {
          io.out(reg_data, static_cast<uint8_t>(c));
        }
      } else if (iir == 4) {
        uint8_t c = io.in(reg_data);
        store_rx(p, c);  // dropped when full
      } else if (iir == 6) {
        io.in(reg_lsr);
      } else {
        break;
      }
    }
  }
  platform::io_out(pic_command, end_of_interrupt);
}

void break_handler() {}

SerialPort* serial_open(uint16_t base_port, uint16_t vector) {
  SerialPort* p = new (std::nothrow) SerialPort{};
  if (p == nullptr) return nullptr;
  active_port = p;
  p->base_port = base_port;
  empty_rings(p);
  p->rx_limit = ring_size;
  p->tx_limit = ring_size;
  p->irq_mask = static_cast<uint16_t>(1u << (vector % 8));
  p->vector = vector;

  // The card's interrupt line is wired to the IRQ the configuration names.
  active_uart = platform::uart_at(base_port);
  if (active_uart != nullptr) {
    active_uart->wire_irq(vector - 8);
    active_uart->set_receive_room(receive_room);
    p->rx_held = &active_uart->held_back();
    platform::AnswerMode mode = settings.isdn_mode   ? platform::AnswerMode::isdn
                                : settings.fax_mode ? platform::AnswerMode::fax
                                                    : platform::AnswerMode::hayes;
    platform::disable_interrupts();
    active_uart->line().set_answer_mode(mode);
    platform::enable_interrupts();
  }

  p->saved_vector = platform::get_vector(vector);
  platform::set_vector(vector, platform::vector_of(uart_interrupt));
  saved_break_vector = platform::get_vector(break_vector);
  platform::set_vector(break_vector, platform::vector_of(break_handler));
  unmask_irq(p);
  return p;
}

void serial_set_line(SerialPort* port, int32_t speed, char parity, int data_bits, int stop_bits) {
  if (port == nullptr) return;
  platform::io_out(reg(port, reg_ier), 0);
  platform::io_in(reg(port, reg_data));

  // A speed of 0 or below has no divisor: the divisor latch is left as it is.
  if (speed > 0) {
    uint32_t divisor = 115200u / static_cast<uint32_t>(speed);
    platform::io_out(reg(port, reg_lcr), 0x80);
    platform::io_out(reg(port, reg_data), static_cast<uint8_t>(divisor & 0xFF));
    platform::io_out(reg(port, reg_ier), static_cast<uint8_t>((divisor >> 8) & 0xFF));
    platform::io_out(reg(port, reg_lcr), 0);
  }

  uint8_t lcr = 0;
  if (parity == 'E') {
    lcr |= 0x18;
  } else if (parity == 'O') {
    lcr |= 0x08;
  }
  if (stop_bits == 2) lcr |= 0x04;
  if (data_bits == 6) {
    lcr |= 1;
  } else if (data_bits == 7) {
    lcr |= 2;
  } else if (data_bits == 8) {
    lcr |= 3;
  }
  platform::io_out(reg(port, reg_lcr), lcr);

  if (settings.fax_mode) platform::io_out(reg(port, reg_iir), 0);
  // An ISDN adapter hangs up when DTR drops: DTR stays as it is (low while waiting, high in a
  // call, so that setting the line again during a call keeps the call).
  uint8_t mcr = 0x0B;
  if (settings.isdn_mode) mcr = static_cast<uint8_t>(0x0A | (platform::io_in(reg(port, reg_mcr)) & 0x01));
  platform::io_out(reg(port, reg_mcr), mcr);
  platform::io_out(reg(port, reg_ier), 1);
}

void serial_close(SerialPort* port) {
  if (port == nullptr) return;
  platform::io_out(reg(port, reg_ier), 0);
  platform::io_out(pic_mask, static_cast<uint8_t>(platform::io_in(pic_mask) | port->irq_mask));
  platform::set_vector(port->vector, port->saved_vector);
  platform::set_vector(break_vector, saved_break_vector);
  platform::io_out(reg(port, reg_mcr), 0);
  if (active_uart != nullptr && active_port == port) {
    active_uart->set_receive_room(nullptr);
    active_uart = nullptr;
  }
  if (active_port == port) active_port = nullptr;
  delete port;
}

int serial_put(uint8_t c, SerialPort* port) {
  if (port == nullptr) return -1;
  if (port->in_call && call_output_closed(port)) return 0;
  if (settings.prime_transmitter == 1 && port->tx_put.load() == port->tx_get.load() &&
      (platform::io_in(reg(port, reg_lsr)) & 0x40)) {
    platform::disable_interrupts();
    platform::io_out(reg(port, reg_data), c);
    platform::io_out(reg(port, reg_ier), 3);
    platform::enable_interrupts();
    return 0;
  }
  if (!store_tx(port, c)) {
    // A full ring may be emptied by an interrupt that is due now; otherwise the byte is refused
    // (unless the ring has been stuck so long that the caller is taken to be gone).
    if (!take_due_interrupts(port) || !store_tx(port, c)) return transmit_stalled(port) ? 0 : -1;
  }
  port->stall_since_ms = -1;
  start_transmitter(port);
  return 0;
}

int serial_write(const uint8_t* data, int count, SerialPort* port) {
  if (port == nullptr) return -1;
  if (count <= 0) return 0;
  if (port->in_call && call_output_closed(port)) return count;
  // The first byte as serial_put gives it: straight to an idle transmitter where so configured.
  if (serial_put(data[0], port) != 0) return 0;
  int sent = 1;
  while (sent < count) {
    int stored = store_tx_block(port, data + sent, count - sent);
    sent += stored;
    if (stored > 0) start_transmitter(port);
    if (sent == count) break;
    // The ring is full: an interrupt that is due now may empty it; otherwise the rest is refused.
    if (!take_due_interrupts(port) && stored == 0) return transmit_stalled(port) ? count : sent;
  }
  return sent;
}

int serial_get_slow(SerialPort* port) {
  if (port == nullptr) return -1;
  if (port->in_call && port->output_closed) {
    // The caller is gone: what still comes (the modem's talk, a caller who only sends) is not his
    // input any more.
    while (take_rx(port) >= 0) {
    }
    if (active_uart != nullptr && port == active_port) active_uart->receive_taken();
    return -1;
  }
  int c = take_rx(port);
  if (active_uart == nullptr || port != active_port) return c;
  if (c >= 0) {
    active_uart->receive_taken();
  } else if (active_uart->take_interrupts_here()) {
    // An empty ring: a received-data interrupt that is due now is taken here at once.
    c = take_rx(port);
  }
  return c;
}

int serial_peek(SerialPort* port, int ahead) {
  if (port == nullptr || port->output_closed || ahead < 0) return -1;
  for (int pass = 0;; ++pass) {
    const int get = port->rx_get.load(std::memory_order_relaxed);
    int used = port->rx_put.load(std::memory_order_acquire) - get;
    if (used < 0) used += port->rx_limit;
    if (ahead < used) {
      int at = get + 1 + ahead;
      if (at >= port->rx_limit) at -= port->rx_limit;
      return port->rx_buffer[at];
    }
    // Interrupts delivered on this thread (tests): one that is due brings the next byte here.
    if (pass >= 4 || active_uart == nullptr || port != active_port || !active_uart->take_interrupts_here()) {
      return -1;
    }
  }
}

int send_char_wait(uint8_t c) {
  // A full ring empties as the handler sends; each wait ends at the next interrupt.
  while (serial_put(c, session.port) != 0) {
    if (session.port == nullptr || platform::stop_signalled()) break;
    wait_for_activity();
  }
  return 0;
}

int send_block_wait(const uint8_t* data, int count) {
  int sent = 0;
  while (sent < count) {
    int n = serial_write(data + sent, count - sent, session.port);
    if (n < 0) break;
    sent += n;
    if (sent < count && platform::stop_signalled()) break;
    if (sent < count) wait_for_activity();
  }
  return 0;
}

void wait_transmit_empty(SerialPort* port) {
  if (port == nullptr) return;
  while (port->tx_get.load() != port->tx_put.load()) {
    if (platform::stop_signalled() || (port->in_call && call_output_closed(port))) return;
    if (transmit_stalled(port)) return;
    wait_for_activity();
  }
}

void serial_suspend(SerialPort* port) {
  if (port == nullptr) return;
  wait_transmit_empty(port);
  platform::disable_interrupts();
  platform::set_vector(port->vector, port->saved_vector);
  platform::set_vector(break_vector, saved_break_vector);
  // The received bytes nobody has read yet stay for whoever takes the line over
  // (serial_take_unread); what was not sent is dropped.
  empty_transmit_ring(port);
  port->suspended = true;
  platform::enable_interrupts();
}

int serial_take_unread(SerialPort* port) {
  if (port == nullptr || !port->suspended) return -1;
  return take_rx(port);
}

void serial_resume(SerialPort* port) {
  if (port == nullptr) return;
  platform::disable_interrupts();
  port->suspended = false;
  empty_rings(port);
  platform::set_vector(port->vector, platform::vector_of(uart_interrupt));
  platform::set_vector(break_vector, platform::vector_of(break_handler));
  unmask_irq(port);
  platform::enable_interrupts();
}

int carrier_detect(SerialPort* port) {
  if (port == nullptr) return 0;
  return (platform::io_in(reg(port, reg_msr)) & 0x80) ? 1 : 0;
}

int ring_indicator(SerialPort* port) {
  if (port == nullptr) return 0;
  platform::disable_interrupts();
  uint8_t msr = platform::io_in(reg(port, reg_msr));
  platform::enable_interrupts();
  return (msr & 0x40) ? 1 : 0;
}

void adopt_uart_speed() {
  SerialPort* port = session.port;
  if (port == nullptr) return;
  platform::io_out(reg(port, reg_lcr), 0x80);
  uint8_t high = platform::io_in(reg(port, reg_ier));
  uint8_t low = platform::io_in(reg(port, reg_data));
  platform::io_out(reg(port, reg_lcr), 0);
  uint32_t divisor = static_cast<uint32_t>(high) * 256u + low;
  // A UART that nobody has programmed reads divisor 0: the speed and the line stay as they are.
  if (divisor == 0) return;
  session.baud_rate = static_cast<int32_t>(115200u / divisor);
  serial_set_line(port, session.baud_rate, 'N', 8, 1);
}

void serial_begin_call(SerialPort* port) {
  if (port == nullptr) return;
  port->in_call = true;
  port->output_closed = false;
  port->stall_since_ms = -1;
}

void serial_end_call(SerialPort* port) {
  if (port == nullptr) return;
  port->in_call = false;
  port->output_closed = false;
  port->stall_since_ms = -1;
}

bool serial_call_lost(SerialPort* port) { return port != nullptr && port->in_call && call_output_closed(port); }

void serial_lose_call(SerialPort* port) {
  if (port != nullptr && port->in_call && !port->output_closed) close_call_output(port);
}
