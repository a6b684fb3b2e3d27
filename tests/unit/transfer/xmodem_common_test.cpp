// The CRC and the result messages of the XMODEM engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "transfer/xmodem.h"
#include "transfer/xmodem_context.h"

namespace {

uint16_t crc_of(const std::string& text) {
  uint16_t crc = 0;
  for (char c : text) crc = crc16_update(crc, static_cast<uint8_t>(c));
  return crc;
}

TEST(XmodemCrc, KnownValues) {
  EXPECT_EQ(crc_of("123456789"), 0x31C3);  // the CRC-16/XMODEM check value
  EXPECT_EQ(crc_of(""), 0x0000);
  EXPECT_EQ(crc_of(std::string(1, '\0')), 0x0000);
  EXPECT_EQ(crc_of("A"), 0x58E5);
  EXPECT_EQ(crc_of(std::string(128, '\x1A')), crc_of(std::string(64, '\x1A') + std::string(64, '\x1A')));
}

TEST(XmodemCrc, ReadsThePolynomialOnEveryStep) {
  uint16_t saved = crc16_polynomial;
  crc16_polynomial = 0x8005;
  uint16_t other = crc_of("123456789");
  crc16_polynomial = saved;
  EXPECT_EQ(other, 0xFEE8);  // CRC-16/UMTS: the same shape with 0x8005
  EXPECT_EQ(crc_of("123456789"), 0x31C3);
}

// The byte-at-a-time CRC the engine uses gives what the bit-by-bit one gives, for every byte value
// from many starting values, and follows a change of the polynomial.
TEST(XmodemCrc, TableGivesTheBitByBitValue) {
  uint16_t saved = crc16_polynomial;
  for (uint16_t polynomial : {uint16_t{0x1021}, uint16_t{0x8005}, uint16_t{0x1021}}) {
    crc16_polynomial = polynomial;
    for (uint32_t start = 0; start < 0x10000; start += 257) {
      for (int b = 0; b < 256; ++b) {
        uint16_t crc = static_cast<uint16_t>(start);
        uint8_t byte = static_cast<uint8_t>(b);
        ASSERT_EQ(crc16_update_fast(crc, byte), crc16_update(crc, byte))
            << "polynomial " << polynomial << " start " << start << " byte " << b;
      }
    }
  }
  crc16_polynomial = saved;
}

// The block's CRC, taken eight bytes at a time where it can, is the bit-by-bit value for every
// length around the eight-byte steps and for a whole block, from a CRC carried in, with either
// polynomial.
TEST(XmodemCrc, BlockCheckGivesTheBitByBitValue) {
  uint16_t saved = crc16_polynomial;
  uint8_t bytes[1024];
  for (int i = 0; i < 1024; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 3));
  for (uint16_t polynomial : {uint16_t{0x1021}, uint16_t{0x8005}}) {
    crc16_polynomial = polynomial;
    for (int count : {0, 1, 7, 8, 9, 15, 16, 17, 128, 1023, 1024}) {
      for (uint16_t start : {uint16_t{0}, uint16_t{0xA55A}, uint16_t{0xFFFF}}) {
        uint16_t expected = start;
        for (int i = 0; i < count; ++i) expected = crc16_update(expected, bytes[i]);
        XmodemContext ctx{};
        ctx.flags = crc_mode;
        ctx.crc = start;
        add_to_check(ctx, bytes, count);
        ASSERT_EQ(ctx.crc, expected) << "polynomial " << polynomial << " count " << count << " start " << start;
      }
    }
  }
  crc16_polynomial = saved;
}

TEST(XmodemMessages, EveryResultHasItsText) {
  const std::pair<XferResult, const char*> table[] = {
      {xfer_ok, "Transmission Successful"},
      {xfer_null_transmit, "NULL Transmit function pointer"},
      {xfer_null_receive, "NULL Receive function pointer"},
      {xfer_receiver_cancelled, "Receiver cancelled the transfer"},
      {xfer_sender_cancelled, "Sender cancelled the transfer"},
      {xfer_user_cancelled, "User cancelled the transfer"},
      {xfer_read_error, "Error reading the file"},
      {xfer_write_error, "Error writing the file"},
      {xfer_ack_timeout, "Timed out waiting for data pack ACK"},
      {xfer_initial_nak_timeout, "Timed out waiting for initial NAK"},
      {xfer_soh_timeout, "Timed out waiting for SOH"},
      {xfer_data_timeout, "Timed out waiting for data"},
      {xfer_final_ack_timeout, "Timed out waiting for final ACK"},
      {xfer_bad_header, "Invalid char waiting for SOH"},
      {xfer_block_mismatch, "Block mismatch in packet header"},
      {xfer_crc_error, "CRC is incorrect"},
      {xfer_checksum_error, "Checksum is incorrect"},
      {xfer_out_of_sequence, "Block out of sequence"},
      {xfer_line_error, "Received character error"},
      {xfer_not_online, "Modem is not online"},
      {xfer_block_nak, "Block NAK Received"},
      {xfer_timeout_block_number, "Timed out waiting for data - line 432"},
      {xfer_timeout_complement, "Timed out waiting for data - line 444"},
      {xfer_timeout_data, "Timed out waiting for data - line 469"},
      {xfer_timeout_crc_high, "Timed out waiting for data - line 487"},
  };
  ASSERT_EQ(std::size(table), static_cast<std::size_t>(xfer_result_count));
  for (int i = 0; i < xfer_result_count; ++i) {
    EXPECT_EQ(table[i].first, i);
    EXPECT_STREQ(xfer_messages[i], table[i].second);
  }
}

}  // namespace
