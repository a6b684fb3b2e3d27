// A remote (or local) session on a scripted line and a fake clock: what the caller types is
// injected at chosen moments, everything sent to the caller is kept, and the host's directory is a
// temporary drive C:.
#pragma once

#include <memory>
#include <string>

#include "config/session_state.h"
#include "config/settings.h"
#include "config/tables.h"
#include "config/text.h"
#include "platform/clock/clock.h"
#include "platform/clock/stop_signal.h"
#include "platform/line/script_line.h"
#include "platform/uart/attach.h"
#include "platform/video/keyboard.h"
#include "serial/serial_port.h"
#include "support/temp_dir.h"

class SessionHarness {
 public:
  explicit SessionHarness(bool local = false) {
    platform::set_clock(&clock);
    platform::clear_stop_request();
    platform::clear_keys();
    set_default_settings(settings);
    init_tables(0);
    session = SessionState{};
    auto line = std::make_unique<platform::ScriptLine>();
    line_ = line.get();
    platform::attach_custom_line(0x3F8, std::move(line), true);
    session.port = serial_open(0x3F8, 0x0C);
    serial_set_line(session.port, 2400, 'N', 8, 1);
    line_->set_status(platform::msr_dcd);
    session.local_logon = local ? 1 : 0;
    session.baud_rate = 2400;
    session.pending_reason = -1;
    session.call_started_ms = clock.monotonic_ms();  // the call begins now (the logon's limit)
    copy_text(session.boot_dir, "C:\\");
    copy_text(session.current_dir, "C:\\");
    copy_text(settings.start_dir, "C:\\");
  }
  ~SessionHarness() {
    if (session.log_file != nullptr) std::fclose(session.log_file);
    session.log_file = nullptr;
    serial_close(session.port);
    session.port = nullptr;
    platform::detach_line();
    platform::clear_keys();
    platform::set_clock(nullptr);
  }
  SessionHarness(const SessionHarness&) = delete;
  SessionHarness& operator=(const SessionHarness&) = delete;

  // The caller types text after delay_ms (from now on the fake clock).
  void type(const std::string& text, int64_t delay_ms = 10) {
    clock.after(delay_ms, [this, text] { line_->inject(text); });
  }
  // The operator presses a key at the console after delay_ms.
  void key(int code, int64_t delay_ms = 10) {
    clock.after(delay_ms, [code] { platform::push_key(code); });
  }
  // The carrier drops after delay_ms.
  void drop_carrier(int64_t delay_ms) {
    clock.after(delay_ms, [this] { line_->set_status(0); });
  }
  // Everything sent to the caller since the last call.
  std::string sent() {
    sent_ += line_->take_sent();
    std::string out = sent_;
    sent_.clear();
    return out;
  }
  // Adds a user; returns its index.
  int add_user(const char* first, const char* last, const char* password, int level) {
    UserAccount& u = settings.users[static_cast<std::size_t>(settings.user_count)];
    copy_text(u.first_name, first);
    copy_text(u.last_name, last);
    copy_text(u.password, password);
    u.security_level = static_cast<int16_t>(level);
    build_mailbox_name(u);
    return settings.user_count++;
  }

  // The scripted line itself (a test may set its on_transmit to play the far end).
  platform::ScriptLine* line() { return line_; }

  platform::FakeClock clock;
  TempDrive drive;

 private:
  platform::ScriptLine* line_ = nullptr;
  std::string sent_;
};
