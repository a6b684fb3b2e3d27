// A port on a script line with interrupts delivered on the test's thread and a fake clock, so that
// every run is the same and time-outs cost no real time.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "config/session_state.h"
#include "config/settings.h"
#include "platform/clock/clock.h"
#include "platform/io/io_bus.h"
#include "platform/line/script_line.h"
#include "platform/uart/attach.h"
#include "platform/uart/uart8250.h"
#include "serial/serial_port.h"

constexpr uint16_t com1 = 0x3F8;
constexpr uint16_t com1_vector = 0x0C;

class ScriptPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_clock(&clock);
    platform::io_reset();
    set_default_settings(settings);
    session = SessionState{};
    session.pending_reason = -1;
    auto script = std::make_unique<platform::ScriptLine>();
    line = script.get();
    platform::attach_custom_line(com1, std::move(script), true);
  }

  void TearDown() override {
    if (session.port != nullptr) serial_close(session.port);
    session.port = nullptr;
    platform::detach_line();
    platform::io_reset();
    platform::set_clock(nullptr);
  }

  // Opens COM1 and programs it at speed (8N1), as start-up does.
  void open_port(int32_t speed = 9600) {
    session.port = serial_open(com1, com1_vector);
    ASSERT_NE(session.port, nullptr);
    serial_set_line(session.port, speed, 'N', 8, 1);
  }

  std::string received_all() {
    std::string out;
    for (int c = serial_get(session.port); c != -1; c = serial_get(session.port)) {
      out.push_back(static_cast<char>(c));
    }
    return out;
  }

  int64_t now() { return clock.monotonic_ms(); }

  platform::FakeClock clock;
  platform::ScriptLine* line = nullptr;
};

// Port accesses as (write, offset from COM1 or absolute port for the 8259, value) for comparing.
inline platform::IoAccess out_at(uint16_t offset, uint8_t value) {
  return {true, static_cast<uint16_t>(com1 + offset), value};
}
inline platform::IoAccess in_at(uint16_t offset, uint8_t value) {
  return {false, static_cast<uint16_t>(com1 + offset), value};
}

// Only the writes of a trace.
inline std::vector<platform::IoAccess> writes_of(const std::vector<platform::IoAccess>& trace) {
  std::vector<platform::IoAccess> out;
  for (const auto& a : trace) {
    if (a.write) out.push_back(a);
  }
  return out;
}

namespace platform {
inline void PrintTo(const IoAccess& a, std::ostream* os) {
  char text[48];
  std::snprintf(text, sizeof text, "%s 0x%03X 0x%02X", a.write ? "out" : "in", a.port, a.value);
  *os << text;
}
}  // namespace platform
