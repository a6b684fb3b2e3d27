// The PC's I/O space, interrupt vectors, the processor's interrupt flag and the master 8259.
//
// Devices answer at their I/O addresses through io_in/io_out. The interrupt lock plays the
// processor's interrupt flag: disable_interrupts takes it, enable_interrupts gives it back, and a
// device delivers an interrupt only while holding it, so a handler and a foreground critical
// section exclude each other as cli and sti make them. The lock is counted per thread: a handler
// (which runs holding it) may touch I/O ports, and nested cli/sti pairs are harmless.
//
// The 8259 answers at 0x20 (end of interrupt) and 0x21 (the interrupt mask register: a set bit
// masks that IRQ). IRQ n is delivered on vector n + 8.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

uint8_t io_in(uint16_t port);
void io_out(uint16_t port, uint8_t value);

// A device on the bus: offsets are relative to the base it was mapped at. Calls arrive with the
// interrupt lock held.
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual uint8_t io_read(uint16_t offset) = 0;
  virtual void io_write(uint16_t offset, uint8_t value) = 0;
  // Called with the lock free again after an access or a critical section of this thread ended,
  // and whenever the mask, an end of interrupt or a vector changed: a device that delivers its
  // interrupts on the caller's thread does so here; one with a thread of its own wakes it.
  virtual void interrupt_state_changed() {}
  // Called with the lock held when the 8259's mask or in-service state or a vector changed.
  virtual void pic_changed() {}
  // A read that needs no lock: true with the value when the register can be read without one now
  // (a read that changes nothing, taken while no interrupt is being served); false to take the
  // ordinary path.
  virtual bool io_read_quick(uint16_t offset, uint8_t& value) {
    (void)offset;
    (void)value;
    return false;
  }
};

// Maps count ports from base to the device (ports 0x000-0x3FF, as a PC decodes them). At most
// eight devices.
void io_map(uint16_t base, uint16_t count, IoDevice* device);
void io_unmap(IoDevice* device);

// Interrupt vectors. A vector is an opaque token: 0 is the system's own default handler (for
// vector 0x23, the console's Ctrl-C/Ctrl-Break handler); vector_of gives the token of a routine.
using InterruptHandler = void (*)();
uint32_t get_vector(int number);
void set_vector(int number, uint32_t vector);
uint32_t vector_of(InterruptHandler handler);
InterruptHandler handler_of(uint32_t vector);  // null for 0 or an unknown token

void disable_interrupts();
void enable_interrupts();
// True while this thread holds the interrupt lock (inside cli/sti or a handler).
bool interrupts_disabled_here();

// The 8259 as a device sees it. Both need the interrupt lock held.
// Delivers IRQ irq when it is unmasked, not in service and a routine is installed on its vector:
// marks it in service and runs the routine. Returns true when the routine ran.
bool pic_deliver(int irq);
uint8_t pic_mask();
uint32_t pic_eoi_count();

// While the port is open, the console's Ctrl-C and Ctrl-Break keys are to be ignored: true while a
// routine other than the system's default is installed on vector 0x23.
bool break_keys_ignored();

// A trace of port accesses (for tests): every io_in and io_out with its port and value, in order.
struct IoAccess {
  bool write;
  uint16_t port;
  uint8_t value;
  bool operator==(const IoAccess&) const = default;
};
void io_trace_start();
bool io_tracing();  // true while a trace is being taken
std::vector<IoAccess> io_trace_take();  // returns the trace so far and stops tracing

// Puts the bus back as at start (tests): no devices, default vectors, mask 0xB8, trace off.
void io_reset();

}  // namespace platform
