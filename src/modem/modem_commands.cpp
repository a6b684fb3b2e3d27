/*
 * Talks to the modem and the caller through the open serial port, and to the UART's registers
 * where DTR or the carrier is concerned. Text goes out byte by byte through serial_put, and a
 * refused byte is offered again until a deadline passes. Hanging up either drops DTR or escapes to
 * command mode and sends the configured string. Waiting loops also watch the stop signal, so a
 * stopping host is not held up.
 */
#include "modem/modem_commands.h"

#include <cstring>

#include "config/session_state.h"
#include "config/settings.h"
#include "modem/timers.h"
#include "platform/clock/stop_signal.h"
#include "platform/io/io_bus.h"
#include "platform/video/conio.h"
#include "serial/serial_port.h"

namespace {

constexpr int line_break_after = 83;  // characters of one call before a CR LF is put in

struct ConnectSpeed {
  const char* text;
  int32_t speed;
};

// Tested in this order: the first text contained in the reply gives the speed.
constexpr ConnectSpeed connect_table[] = {
    {"CONNECT 115200", 115200}, {"CONNECT 57600", 57600}, {"CONNECT 38400", 38400},
    {"CONNECT 19200", 19200},   {"CONNECT 14400", 14400}, {"CONNECT 9600", 9600},
    {"CONNECT 7200", 7200},     {"CONNECT 4800", 4800},   {"CONNECT 2400", 2400},
    {"CONNECT 1200", 1200},
};

// Replaces the whole modem control register (base + 4): 0x0B sets DTR, RTS and OUT2, 0x0A the same
// without DTR.
void write_mcr(SerialPort* port, uint8_t value) {
  platform::disable_interrupts();
  platform::io_out(static_cast<uint16_t>(port->base_port + 4), value);
  platform::enable_interrupts();
}

// Offers a byte once with serial_put and, if refused, once with put_char_timed.
void offer_once(uint8_t c, SerialPort* port, int32_t timeout_ms) {
  // The result is dropped: a line break the port won't take in time is left out, and the text goes
  // on.
  if (serial_put(c, port) != 0) put_char_timed(c, port, timeout_ms);
}

}  // namespace

// timeout_ms limits one wait, not the call: a refused byte is tried until it is taken or the host
// stops. A stop also returns 0, with the rest unsent.
int send_remote_text(const char* text, int32_t timeout_ms) {
  SerialPort* port = session.port;
  if (port == nullptr || text == nullptr) return -1;
  int count = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    uint8_t c = static_cast<uint8_t>(*p);
    while (serial_put(c, port) != 0) {
      // 1 means put_char_timed has already placed the byte; another serial_put would send it
      // twice.
      if (put_char_timed(c, port, timeout_ms) == 1) break;
      // A host that is being stopped does not wait for a line that takes nothing.
      if (platform::stop_signalled()) return 0;
    }
    // A text of 200 characters gets breaks after its 83rd and 166th.
    if (++count == line_break_after) {
      offer_once('\r', port, timeout_ms);
      offer_once('\n', port, timeout_ms);
      count = 0;
    }
  }
  return 0;
}

// Returns 1 when the byte was taken, the reverse of serial_put's 0. The port is tried before the
// deadline is looked at, so even a zero timeout gives one attempt.
int put_char_timed(uint8_t c, SerialPort* port, int32_t timeout_ms) {
  start_deadline(timeout_ms);
  for (;;) {
    if (serial_put(c, port) == 0) return 1;
    if (deadline_expired() || platform::stop_signalled()) return 0;
    wait_for_deadline_or_activity();
  }
}

// Adds no CR, so text must carry its own, as "ATA\r" does.
void send_modem_command(const char* text, int32_t timeout_ms) {
  if (text == nullptr || session.port == nullptr) return;
  for (const char* p = text; *p != '\0'; ++p) {
    start_deadline(timeout_ms);
    send_char_wait(static_cast<uint8_t>(*p));
    delay_ms(50);
  }
}

void escape_to_command_mode() {
  SerialPort* port = session.port;
  delay_ms(1000);
  int taken = 0;
  while (taken < 3 && port != nullptr && !platform::stop_signalled()) {
    // Only a plus the port accepted counts; the silence before and after the three makes the modem
    // read them as an escape, not data.
    if (serial_put('+', port) == 0) ++taken;
    delay_ms(50);
  }
  delay_ms(2000);
}

void hang_up(SerialPort* port) {
  if (port == nullptr) return;
  if (platform::stop_signalled()) {
    // The host is stopping: DTR goes low and stays low (the port is closed next), which hangs up
    // without the guard times and pauses of the usual ways.
    write_mcr(port, 0x0A);
    return;
  }
  if (!settings.hangup_defined) {
    write_mcr(port, 0x0A);  // DTR low; RTS and OUT2 stay
    delay_ms(2000);
    // In ISDN mode DTR stays low; otherwise it is raised again.
    write_mcr(port, settings.isdn_mode ? 0x0A : 0x0B);
    delay_ms(2000);
    return;
  }
  for (int round = 0; round < 2; ++round) {
    // The second round runs only if session.response is empty.
    if (round == 1 && session.response[0] != '\0') break;
    escape_to_command_mode();
    send_modem_command(settings.hangup_string, 1000);
    delay_ms(1000);
  }
}

int raise_dtr_wait_carrier(SerialPort* port) {
  if (port == nullptr) return 0;
  write_mcr(port, 0x0B);
  start_deadline(10000);
  for (;;) {
    platform::disable_interrupts();
    uint8_t msr = platform::io_in(static_cast<uint16_t>(port->base_port + 6));
    platform::enable_interrupts();
    // Bit 7 of the modem status register is the carrier.
    if (msr & 0x80) return 1;
    if (deadline_expired() || platform::stop_signalled()) return 0;
    wait_for_deadline_or_activity();
  }
}

void handle_connect() {
  if (!settings.baud_locked) session.baud_rate = 0;
  int tries = 0;
  for (;;) {
    if (!settings.baud_locked) {
      const char* response = session.response;
      int32_t speed = 0;
      for (const ConnectSpeed& row : connect_table) {
        if (std::strstr(response, row.text) != nullptr) {
          speed = row.speed;
          break;
        }
      }
      // Compared whole, because a search would also take a CONNECT with an unlisted speed for 300.
      if (speed == 0 && std::strcmp(response, "CONNECT") == 0) speed = 300;
      if (speed != 0) {
        serial_set_line(session.port, speed, 'N', 8, 1);
        session.baud_rate = speed;
      } else if (std::strcmp(response, "NO CARRIER") == 0) {
        // Ends the loop below with baud_rate still 0.
        tries = 5;
      } else if (std::strstr(response, "RING") == nullptr) {
        send_modem_command("ATA\r", 1000);
      }
    }
    if (settings.debug) {
      platform::con_printf("Modem Connect Response :%s\n", session.response);
      if (settings.baud_locked) {
        platform::con_printf("Baud rate locked at %ld\n", static_cast<long>(settings.config_baud));
      }
    }
    // With an unlocked rate, at most five further replies are read.
    if (tries >= 5 || session.baud_rate != 0 || platform::stop_signalled()) break;
    ++tries;
    read_modem_response(10000);
  }
}
