// The working state of one XMODEM transfer and the steps both sides share.
#pragma once

#include <cstdint>

#include "transfer/xmodem.h"

namespace xmodem_line {
constexpr uint8_t soh = 0x01;  // a 128-byte block follows
constexpr uint8_t stx = 0x02;  // a 1024-byte block follows
constexpr uint8_t eot = 0x04;  // end of file
constexpr uint8_t ack = 0x06;
constexpr uint8_t bs = 0x08;   // only in the cancel sequence
constexpr uint8_t nak = 0x15;  // start in checksum mode; block rejected
constexpr uint8_t can = 0x18;  // cancel
constexpr uint8_t crc_start = 'C';
constexpr uint8_t fill = 0x1A;  // fill of the last block
}  // namespace xmodem_line

constexpr uint8_t crc_mode = 0x01;  // bit of XmodemContext::flags: 1 CRC-16, 0 checksum
constexpr int16_t max_block_size = 1024;

// Lives on the stack of one engine call.
struct XmodemContext {
  XmTransmitFn transmit;
  XmReceiveFn receive;
  XmProgressFn progress;  // never null after entry
  XmAbortFn abort;        // never null after entry
  int32_t blocks_done;    // blocks written (receiver) or acknowledged (sender)
  int32_t bytes_done;     // bytes written (receiver) or acknowledged, fill included (sender)
  uint8_t header;         // SOH or STX of the block being sent
  uint8_t number;         // block number of the block under work
  uint8_t complement;     // 255 - number
  uint8_t data[max_block_size];
  int16_t block_size;  // 128 or 1024
  uint8_t sum;         // running arithmetic checksum
  uint16_t crc;        // running CRC-16
  uint8_t flags;
};

// Checks and installs the callbacks: a null progress or abort gets a stand-in; a null transmit or
// receive ends the call with xfer_null_transmit or xfer_null_receive (reported). xfer_ok otherwise.
XferResult start_transfer(XmodemContext& ctx, XmTransmitFn transmit, XmReceiveFn receive,
                          XmProgressFn progress, XmAbortFn abort);

// Hands the code's message to progress (counts -1, -1) and returns the code.
XferResult report_result(XmodemContext& ctx, XferResult code);

// Eight CAN, then eight BS; the callback's answers are ignored.
void send_cancel(XmodemContext& ctx);

// Discards what comes until the line has been quiet for one second; returns how many bytes came.
int32_t purge_line(XmodemContext& ctx);

// One byte from the line: 0 to 255, or -1 for none within timeout_ms. A callback that answers
// outside 0 to 255 is taken as a time-out when negative and cut to its low byte otherwise.
inline int receive_byte(XmodemContext& ctx, int32_t timeout_ms, int* error) {
  if (error != nullptr) *error = 0;
  const int c = ctx.receive(timeout_ms, error);
  if (c < 0) return -1;
  return c & 0xFF;
}

// Adds count bytes to the running sum or CRC, by the check mode.
void add_to_check(XmodemContext& ctx, const uint8_t* bytes, int count);

// Adds to a count without passing INT32_MAX.
int32_t add_count(int32_t count, int32_t amount);
