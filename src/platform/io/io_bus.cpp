/*
 * Plays a PC's I/O ports, interrupt controller and vector table. A port access goes to the device
 * that io_map put there, or to the controller's registers at 0x20 and 0x21, and is noted while a
 * trace runs. One lock stands for the interrupt flag: a thread holding it has interrupts off, and
 * a count per thread lets critical sections nest. When the outermost section ends, the lock is
 * released first and the devices are told after. pic_deliver runs a line's handler unless the line
 * is masked or still in service, which it remains until an end of interrupt is written to 0x20.
 */
#include "platform/io/io_bus.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "platform/io/interrupt_lock.h"

namespace platform {

namespace {

// Must stay a power of two, since port_count - 1 serves as the address mask: only ten bits count,
// so port 0x7C8 reaches the same device as 0x3C8.
constexpr int port_count = 0x400;
constexpr uint16_t pic_command = 0x20;
constexpr uint16_t pic_data = 0x21;
constexpr uint8_t pic_initial_mask = 0xB8;  // timer, keyboard, cascade and IRQ 6 enabled

InterruptLock interrupt_lock;
// InterruptLock is not recursive: a thread taking it twice would wait for itself. Only the step
// from 0 to 1 locks, and only the step back to 0 unlocks.
thread_local int lock_depth = 0;

struct Mapping {
  IoDevice* device = nullptr;
  uint16_t base = 0;
};
std::array<Mapping, port_count> ports;
constexpr int max_devices = 8;
// Atomic because sti walks this list after it has released the lock. A null slot is free.
std::array<std::atomic<IoDevice*>, max_devices> devices{};

std::array<uint32_t, 256> vectors{};
// The list only grows, and io_reset leaves it alone, so a token keeps its meaning once given out.
std::vector<InterruptHandler> routines{nullptr};  // token n is routines[n]; 0 is the default

uint8_t mask = pic_initial_mask;
uint8_t in_service = 0;
uint32_t eoi_count = 0;

std::atomic<bool> tracing{false};
std::vector<IoAccess> trace;

// Called with the lock held, so pic_changed runs with interrupts off, unlike
// interrupt_state_changed.
void tell_devices_pic_changed() {
  for (auto& d : devices) {
    if (IoDevice* dev = d.load(std::memory_order_acquire)) dev->pic_changed();
  }
}

uint8_t pic_read(uint16_t port) {
  if (port == pic_data) return mask;
  return in_service;  // reading 0x20 gives the in-service register here
}

void pic_write(uint16_t port, uint8_t value) {
  if (port == pic_data) {
    mask = value;
    tell_devices_pic_changed();
  } else if ((value & 0xE0) == 0x20) {  // non-specific end of interrupt
    ++eoi_count;
    // Ends one line only, the lowest number in service, which has the highest priority: 0x03
    // becomes 0x02. With none in service only the count goes up.
    for (int irq = 0; irq < 8; ++irq) {
      if (in_service & (1u << irq)) {
        in_service = static_cast<uint8_t>(in_service & ~(1u << irq));
        tell_devices_pic_changed();
        break;
      }
    }
  }
}

// cli and sti, inlined into the port accesses: a handler's accesses (the lock already held) cost
// only the count.
inline void cli() {
  if (lock_depth++ == 0) interrupt_lock.lock();
}

// A device that uses cli and sti in its callback comes through here again, so
// interrupt_state_changed must bear being re-entered.
inline void sti() {
  if (lock_depth == 0) return;  // sti without cli: nothing to give back
  if (--lock_depth == 0) {
    interrupt_lock.unlock();
    // With the lock free: a device may deliver its interrupts on this thread now.
    for (auto& d : devices) {
      if (IoDevice* dev = d.load(std::memory_order_acquire)) dev->interrupt_state_changed();
    }
  }
}

}  // namespace

void disable_interrupts() { cli(); }

void enable_interrupts() { sti(); }

// Speaks for the calling thread only; another thread may hold the lock while this is false.
bool interrupts_disabled_here() { return lock_depth > 0; }

namespace {

[[gnu::noinline]] uint8_t io_in_locking(uint16_t port) {
  uint16_t p = port & (port_count - 1);
  // Tries the device without the lock, so io_read_quick must cope with other threads at work. When
  // it returns false the access is done again under the lock. A running trace rules this out, as
  // the access would go unrecorded.
  if (lock_depth == 0 && !tracing.load(std::memory_order_relaxed) && ports[p].device != nullptr) {
    uint8_t quick;
    if (ports[p].device->io_read_quick(static_cast<uint16_t>(p - ports[p].base), quick)) return quick;
  }
  cli();
  uint8_t value = 0xFF;  // nothing answers: the bus floats high
  if (p == pic_command || p == pic_data) {
    value = pic_read(p);
  } else if (ports[p].device != nullptr) {
    value = ports[p].device->io_read(static_cast<uint16_t>(p - ports[p].base));
  }
  // Recorded before sti, so the accesses of a handler that runs on release come after this one.
  // The port is kept as the caller gave it, not masked.
  if (tracing.load(std::memory_order_relaxed)) trace.push_back({false, port, value});
  sti();
  return value;
}

[[gnu::noinline]] void io_out_locking(uint16_t port, uint8_t value) {
  cli();
  if (tracing.load(std::memory_order_relaxed)) trace.push_back({true, port, value});
  uint16_t p = port & (port_count - 1);
  if (p == pic_command || p == pic_data) {
    pic_write(p, value);
  } else if (ports[p].device != nullptr) {
    ports[p].device->io_write(static_cast<uint16_t>(p - ports[p].base), value);
  }
  sti();
}

}  // namespace

// Inside a critical section or a handler (interrupts already off) a device's register is reached
// straight away, with nothing to take or give back: the common case of a handler's loop.
uint8_t io_in(uint16_t port) {
  // A port without a device goes the long way too, which is where the controller's registers and
  // the 0xFF of an empty port are handled.
  const Mapping& m = ports[port & (port_count - 1)];
  if (lock_depth > 0 && m.device != nullptr && !tracing.load(std::memory_order_relaxed)) {
    return m.device->io_read(static_cast<uint16_t>((port & (port_count - 1)) - m.base));
  }
  return io_in_locking(port);
}

void io_out(uint16_t port, uint8_t value) {
  const Mapping& m = ports[port & (port_count - 1)];
  if (lock_depth > 0 && m.device != nullptr && !tracing.load(std::memory_order_relaxed)) {
    m.device->io_write(static_cast<uint16_t>((port & (port_count - 1)) - m.base), value);
    return;
  }
  io_out_locking(port, value);
}

// Locks directly instead of through cli, so the thread must not already have interrupts disabled.
// Ports from 0x400 up are ignored, and a device mapped at several ranges is listed once for
// notices.
void io_map(uint16_t base, uint16_t count, IoDevice* device) {
  std::lock_guard lock(interrupt_lock);
  for (int p = base; p < base + count && p < port_count; ++p) ports[p] = {device, base};
  for (auto& d : devices) {
    if (d.load() == device) return;
  }
  for (auto& d : devices) {
    if (d.load() == nullptr) {
      d.store(device, std::memory_order_release);
      return;
    }
  }
}

// Takes the device off all its ranges at once. Inside an outer critical section the lock stays
// held.
void io_unmap(IoDevice* device) {
  disable_interrupts();
  for (auto& m : ports) {
    if (m.device == device) m = {};
  }
  for (auto& d : devices) {
    if (d.load() == device) d.store(nullptr);
  }
  --lock_depth;  // leave without notifying the device that is going away
  if (lock_depth == 0) interrupt_lock.unlock();
}

uint32_t get_vector(int number) {
  disable_interrupts();
  uint32_t v = vectors[static_cast<uint8_t>(number)];
  enable_interrupts();
  return v;
}

// The devices are told because a line that had no handler may now be deliverable.
void set_vector(int number, uint32_t vector) {
  disable_interrupts();
  vectors[static_cast<uint8_t>(number)] = vector;
  tell_devices_pic_changed();
  enable_interrupts();
}

// The same handler gets the same token each time. The index is taken before push_back, which may
// invalidate the iterator; for a new handler it equals the old size, so the first one gets 1.
uint32_t vector_of(InterruptHandler handler) {
  if (handler == nullptr) return 0;
  disable_interrupts();
  auto it = std::find(routines.begin(), routines.end(), handler);
  uint32_t token = static_cast<uint32_t>(it - routines.begin());
  if (it == routines.end()) routines.push_back(handler);
  enable_interrupts();
  return token;
}

InterruptHandler handler_of(uint32_t vector) {
  disable_interrupts();
  InterruptHandler h = vector < routines.size() ? routines[vector] : nullptr;
  enable_interrupts();
  return h;
}

bool pic_deliver(int irq) {
  if (irq < 0 || irq > 7) return false;
  uint8_t bit = static_cast<uint8_t>(1u << irq);
  if ((mask & bit) || (in_service & bit)) return false;
  uint32_t v = vectors[irq + 8];
  InterruptHandler h = v < routines.size() ? routines[v] : nullptr;
  if (h == nullptr) return false;
  // Set before the call so the line cannot interrupt its own handler. Returning from h does not
  // clear it; only an end of interrupt or io_reset does.
  in_service = static_cast<uint8_t>(in_service | bit);
  h();
  return true;
}

uint8_t pic_mask() { return mask; }
uint32_t pic_eoi_count() { return eoi_count; }

// 0x23 is the DOS Ctrl-C vector; here any handler set on it counts as ignoring the keys.
bool break_keys_ignored() { return get_vector(0x23) != 0; }

void io_trace_start() {
  disable_interrupts();
  trace.clear();
  // From here on io_in and io_out give up their short way, so accesses inside handlers are
  // recorded as well.
  tracing.store(true);
  enable_interrupts();
}

bool io_tracing() { return tracing.load(std::memory_order_relaxed); }

// Also stops the trace; a second call returns an empty list.
std::vector<IoAccess> io_trace_take() {
  disable_interrupts();
  std::vector<IoAccess> out;
  out.swap(trace);
  tracing.store(false);
  enable_interrupts();
  return out;
}

void io_reset() {
  disable_interrupts();
  ports.fill({});
  // With the list empty, the enable_interrupts below has nobody to notify.
  for (auto& d : devices) d.store(nullptr);
  vectors.fill(0);
  mask = pic_initial_mask;
  in_service = 0;
  eoi_count = 0;
  tracing.store(false);
  trace.clear();
  enable_interrupts();
}

}  // namespace platform
