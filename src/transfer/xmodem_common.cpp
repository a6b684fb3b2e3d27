#include <climits>

#include "transfer/xmodem_context.h"

const char* const xfer_messages[xfer_result_count] = {
    "Transmission Successful",
    "NULL Transmit function pointer",
    "NULL Receive function pointer",
    "Receiver cancelled the transfer",
    "Sender cancelled the transfer",
    "User cancelled the transfer",
    "Error reading the file",
    "Error writing the file",
    "Timed out waiting for data pack ACK",
    "Timed out waiting for initial NAK",
    "Timed out waiting for SOH",
    "Timed out waiting for data",
    "Timed out waiting for final ACK",
    "Invalid char waiting for SOH",
    "Block mismatch in packet header",
    "CRC is incorrect",
    "Checksum is incorrect",
    "Block out of sequence",
    "Received character error",
    "Modem is not online",
    "Block NAK Received",
    "Timed out waiting for data - line 432",
    "Timed out waiting for data - line 444",
    "Timed out waiting for data - line 469",
    "Timed out waiting for data - line 487",
};

uint16_t crc16_polynomial = 0x1021;

uint16_t crc16_update(uint16_t crc, uint8_t byte) {
  uint16_t d = static_cast<uint16_t>(byte << 8);
  for (int bit = 0; bit < 8; ++bit) {
    if (((d ^ crc) & 0x8000) != 0) {
      crc = static_cast<uint16_t>((crc << 1) ^ crc16_polynomial);
    } else {
      crc = static_cast<uint16_t>(crc << 1);
    }
    d = static_cast<uint16_t>(d << 1);
  }
  return crc;
}

namespace {

void show_nothing(int32_t, int32_t, const char*) {}
int never_cancel() { return 0; }

}  // namespace

XferResult start_transfer(XmodemContext& ctx, XmTransmitFn transmit, XmReceiveFn receive,
                          XmProgressFn progress, XmAbortFn abort) {
  ctx.transmit = transmit;
  ctx.receive = receive;
  ctx.progress = progress != nullptr ? progress : show_nothing;
  ctx.abort = abort != nullptr ? abort : never_cancel;
  ctx.blocks_done = 0;
  ctx.bytes_done = 0;
  if (transmit == nullptr) return report_result(ctx, xfer_null_transmit);
  if (receive == nullptr) return report_result(ctx, xfer_null_receive);
  return xfer_ok;
}

XferResult report_result(XmodemContext& ctx, XferResult code) {
  const char* message = (code >= 0 && code < xfer_result_count) ? xfer_messages[code] : "";
  ctx.progress(-1, -1, message);
  return code;
}

void send_cancel(XmodemContext& ctx) {
  for (int i = 0; i < 8; ++i) ctx.transmit(xmodem_line::can);
  for (int i = 0; i < 8; ++i) ctx.transmit(xmodem_line::bs);
}

int32_t purge_line(XmodemContext& ctx) {
  int32_t discarded = 0;
  while (receive_byte(ctx, 1000, nullptr) != -1) discarded = add_count(discarded, 1);
  return discarded;
}

namespace {

// crc16_update from tables: the value for every byte, worked out bit by bit with the polynomial of
// the moment, and worked out again when the polynomial changes. entry[0] takes one byte; entry[k]
// gives what a byte does with k more bytes behind it, so that eight bytes take eight independent
// lookups instead of a chain of eight that each wait for the one before.
struct CrcTable {
  uint16_t polynomial = 0;
  bool built = false;
  uint16_t entry[8][256] = {};
};

CrcTable crc_table;

[[gnu::noinline]] void build_crc_table() {
  for (int b = 0; b < 256; ++b) crc_table.entry[0][b] = crc16_update(0, static_cast<uint8_t>(b));
  for (int k = 1; k < 8; ++k) {
    for (int b = 0; b < 256; ++b) {
      const uint16_t before = crc_table.entry[k - 1][b];
      crc_table.entry[k][b] = static_cast<uint16_t>((before << 8) ^ crc_table.entry[0][before >> 8]);
    }
  }
  crc_table.polynomial = crc16_polynomial;
  crc_table.built = true;
}

// The tables for the polynomial of the moment.
const CrcTable& crc_tables() {
  if (crc_table.polynomial != crc16_polynomial || !crc_table.built) build_crc_table();
  return crc_table;
}

// The CRC is linear: the high byte folds into the table entry, the low byte shifts up.
inline uint16_t crc_step(const uint16_t* entries, uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>((crc << 8) ^ entries[(crc >> 8) ^ byte]);
}

// Eight bytes at once: the CRC so far is folded into the first two, and each byte's share is
// looked up by how many bytes follow it.
inline uint16_t crc_eight(const CrcTable& t, uint16_t crc, const uint8_t* b) {
  return static_cast<uint16_t>(t.entry[7][b[0] ^ (crc >> 8)] ^ t.entry[6][b[1] ^ (crc & 0xFF)] ^
                               t.entry[5][b[2]] ^ t.entry[4][b[3]] ^ t.entry[3][b[4]] ^
                               t.entry[2][b[5]] ^ t.entry[1][b[6]] ^ t.entry[0][b[7]]);
}

}  // namespace

uint16_t crc16_update_fast(uint16_t crc, uint8_t byte) {
  return crc_step(crc_tables().entry[0], crc, byte);
}

void add_to_check(XmodemContext& ctx, const uint8_t* bytes, int count) {
  if ((ctx.flags & crc_mode) != 0) {
    const CrcTable& t = crc_tables();
    uint16_t crc = ctx.crc;  // kept in a register across the block
    int i = 0;
    for (; i + 8 <= count; i += 8) crc = crc_eight(t, crc, bytes + i);
    for (; i < count; ++i) crc = crc_step(t.entry[0], crc, bytes[i]);
    ctx.crc = crc;
  } else {
    uint8_t sum = ctx.sum;
    for (int i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    ctx.sum = sum;
  }
}

int32_t add_count(int32_t count, int32_t amount) {
  if (amount > 0 && count > INT32_MAX - amount) return INT32_MAX;
  return count + amount;
}
