// The receiving side: start in CRC mode and fall back to checksum mode, then a loop of block and
// answer until EOT, a fatal error or a cancel.
#include <cstddef>
#include <cstdio>

#include "transfer/xmodem_context.h"

namespace {

using namespace xmodem_line;

// One handshake step: the character to send, the tries, the time-out per try, the accepted replies.
struct WaitStep {
  uint8_t send;
  uint16_t tries;
  int32_t timeout_ms;
  const uint8_t* replies;
  uint16_t reply_count;
};

// An EOT right at the start is an empty file (lrzsz's sx sends one so); like every EOT it counts
// only when silence follows it.
constexpr uint8_t start_replies[] = {soh, stx, can, eot};
constexpr uint8_t next_replies[] = {soh, stx, can, eot};

constexpr WaitStep wait_crc_start = {crc_start, 10, 3000, start_replies, 4};
constexpr WaitStep wait_nak_start = {nak, 10, 10000, start_replies, 4};
constexpr WaitStep wait_nak_next = {nak, 10, 10000, next_replies, 4};
constexpr WaitStep wait_ack_next = {ack, 10, 10000, next_replies, 4};

constexpr int32_t block_byte_timeout_ms = 2000;

// Whether the sender may have gone past a block that is not written here: it saw a bad copy of
// the next block, or a burst of bytes that was no block, and has seen no good block since. XMODEM's
// answers carry no block number, so a NAK that noise turns into an ACK sends the sender on to the
// next block, or, after the last block, to EOT. In the middle of a file the next block shows it
// (out of sequence); at the end only this doubt does, and an EOT in doubt is refused.
struct Doubt {
  bool sender_may_be_ahead = false;
};

bool accepted(const WaitStep& step, int c) {
  for (uint16_t i = 0; i < step.reply_count; ++i) {
    if (step.replies[i] == c) return true;
  }
  return false;
}

// Sends the step's character and waits for an accepted reply, which lands in reply.
//
// A stray character means the two sides are out of step (a block whose header was lost, say): the
// rest of it is let pass before the next try, so that one burst of noise is answered once, not
// byte by byte. An ACK goes out on the first try only; a later try asks with NAK. A repeated ACK
// could be taken by the sender as the answer to a block that never arrived here, and the sender
// would go on past it; a NAK at worst brings a block that is already written, which is known as a
// repeat and skipped.
XferResult wait_for_reply(XmodemContext& ctx, const WaitStep& step, int& reply, Doubt& doubt) {
  for (uint16_t attempt = 0; attempt < step.tries; ++attempt) {
    if (ctx.abort() != 0) {
      send_cancel(ctx);
      return report_result(ctx, xfer_user_cancelled);
    }
    uint8_t ask = (attempt > 0 && step.send == ack) ? nak : step.send;
    if (ctx.transmit(ask) != 0) return report_result(ctx, xfer_not_online);
    int error = 0;
    int c = receive_byte(ctx, step.timeout_ms, &error);
    if (c == -1) continue;
    if (error != 0) return report_result(ctx, xfer_line_error);
    reply = c;
    if (accepted(step, c)) return xfer_ok;
    if (purge_line(ctx) > 0) doubt.sender_may_be_ahead = true;
  }
  return report_result(ctx, xfer_soh_timeout);
}

// An EOT is taken as the end of the file only when nothing but the line's silence follows it
// (or further EOTs, from a sender that repeats its EOT quickly): the sender sends EOT alone and
// waits. An EOT with other bytes behind it is a block header changed by noise, or a byte of a
// block that came out of step, and ending there would cut the file short. Reads until the line
// has been quiet for a tenth of a second: the rest of a block follows its header at once, a byte
// every 33 ms even at 300 bit/s (lrzsz's receivers wait as long).
constexpr int32_t eot_quiet_ms = 100;

bool eot_stands_alone(XmodemContext& ctx) {
  bool alone = true;
  int c;
  while ((c = receive_byte(ctx, eot_quiet_ms, nullptr)) != -1) {
    if (c != eot) alone = false;
  }
  return alone;
}

// Takes the block header: SOH or STX set the block size; CAN CAN is the sender's cancel.
XferResult accept_header(XmodemContext& ctx, int header) {
  if (header == soh) {
    ctx.block_size = 128;
    return xfer_ok;
  }
  if (header == stx) {
    ctx.block_size = 1024;
    return xfer_ok;
  }
  if (header == can && receive_byte(ctx, 2000, nullptr) == can) {
    send_cancel(ctx);
    return report_result(ctx, xfer_sender_cancelled);
  }
  return report_result(ctx, xfer_bad_header);
}

// One byte inside a block: -1 and the result to give, or the byte and xfer_ok. Taken inline: a
// block's bytes come through here one by one.
[[gnu::always_inline]] inline XferResult block_byte(XmodemContext& ctx, XferResult on_timeout, uint8_t& out) {
  int error = 0;
  int c = receive_byte(ctx, block_byte_timeout_ms, &error);
  if (c == -1) return report_result(ctx, on_timeout);
  if (error != 0) return report_result(ctx, xfer_line_error);
  out = static_cast<uint8_t>(c);
  return xfer_ok;
}

// Reads the block after its header and checks it; a bad block's result has been reported.
// named_ok tells whether the block number and its complement came and agree.
XferResult receive_block_body(XmodemContext& ctx, bool& named_ok) {
  named_ok = false;
  XferResult rc = block_byte(ctx, xfer_timeout_block_number, ctx.number);
  if (rc != xfer_ok) return rc;
  rc = block_byte(ctx, xfer_timeout_complement, ctx.complement);
  if (rc != xfer_ok) return rc;
  if (ctx.complement != static_cast<uint8_t>(255 - ctx.number)) {
    return report_result(ctx, xfer_block_mismatch);
  }
  named_ok = true;
  ctx.sum = 0;
  ctx.crc = 0;
  for (int16_t i = 0; i < ctx.block_size; ++i) {
    rc = block_byte(ctx, xfer_timeout_data, ctx.data[i]);
    if (rc != xfer_ok) return rc;
  }
  add_to_check(ctx, ctx.data, ctx.block_size);
  uint8_t check = 0;
  if ((ctx.flags & crc_mode) != 0) {
    rc = block_byte(ctx, xfer_timeout_crc_high, check);
    if (rc != xfer_ok) return rc;
    if (check != static_cast<uint8_t>(ctx.crc >> 8)) return report_result(ctx, xfer_crc_error);
    rc = block_byte(ctx, xfer_data_timeout, check);
    if (rc != xfer_ok) return rc;
    if (check != static_cast<uint8_t>(ctx.crc & 0xFF)) return report_result(ctx, xfer_crc_error);
  } else {
    rc = block_byte(ctx, xfer_data_timeout, check);
    if (rc != xfer_ok) return rc;
    if (check != ctx.sum) return report_result(ctx, xfer_checksum_error);
  }
  return xfer_ok;
}

// Writes the whole block, fill included, and reports the counts; a write that fails cancels. The
// block goes through the stream's buffer to the file before it is acknowledged: an ACK means the
// block is in the file, and a disk that fills up, even for the last block, ends the transfer on
// both sides instead of failing unseen when the file is closed.
XferResult write_block(XmodemContext& ctx, std::FILE* file) {
  std::size_t size = static_cast<std::size_t>(ctx.block_size);
  std::size_t written = std::fwrite(ctx.data, 1, size, file);
  if (written == size && std::fflush(file) != 0) written = 0;
  ctx.blocks_done = add_count(ctx.blocks_done, 1);
  ctx.bytes_done = add_count(ctx.bytes_done, static_cast<int32_t>(written));
  ctx.progress(ctx.blocks_done, ctx.bytes_done, nullptr);
  if (written < size) {
    send_cancel(ctx);
    return report_result(ctx, xfer_write_error);
  }
  return xfer_ok;
}

}  // namespace

XferResult xmodem_receive(std::FILE* file, XmTransmitFn transmit, XmReceiveFn receive,
                          XmProgressFn progress, XmAbortFn abort) {
  XmodemContext ctx{};
  XferResult rc = start_transfer(ctx, transmit, receive, progress, abort);
  if (rc != xfer_ok) return rc;
  if (file == nullptr) return report_result(ctx, xfer_write_error);
  uint8_t expected = 1;
  uint8_t last_written = 1;
  ctx.progress(0, 0, "");
  purge_line(ctx);

  int reply = -1;
  Doubt doubt;
  ctx.flags |= crc_mode;
  rc = wait_for_reply(ctx, wait_crc_start, reply, doubt);
  if (rc == xfer_soh_timeout) {
    ctx.flags &= static_cast<uint8_t>(~crc_mode);
    rc = wait_for_reply(ctx, wait_nak_start, reply, doubt);
  }
  if (rc != xfer_ok) return rc;

  for (;;) {
    if (reply == eot) {
      if (eot_stands_alone(ctx)) {
        if (!doubt.sender_may_be_ahead) break;
        send_cancel(ctx);
        return report_result(ctx, xfer_out_of_sequence);
      }
      doubt.sender_may_be_ahead = true;
      rc = wait_for_reply(ctx, wait_nak_next, reply, doubt);
      if (rc != xfer_ok) return rc;
      continue;
    }
    rc = accept_header(ctx, reply);
    if (rc != xfer_ok) return rc;
    bool named_ok = false;
    if (receive_block_body(ctx, named_ok) == xfer_ok) {
      if (ctx.number == expected) {
        last_written = expected;
        expected = static_cast<uint8_t>(expected + 1);
        rc = write_block(ctx, file);
        if (rc != xfer_ok) return rc;
      } else if (ctx.number != last_written) {
        send_cancel(ctx);
        return report_result(ctx, xfer_out_of_sequence);
      }
      // A good block shows where the sender is: it never goes back.
      doubt.sender_may_be_ahead = false;
      rc = wait_for_reply(ctx, wait_ack_next, reply, doubt);
    } else {
      if (named_ok && ctx.number == expected) doubt.sender_may_be_ahead = true;
      if (purge_line(ctx) > 0 && !named_ok) doubt.sender_may_be_ahead = true;
      rc = wait_for_reply(ctx, wait_nak_next, reply, doubt);
    }
    if (rc != xfer_ok) return rc;
  }
  if (ctx.transmit(ack) != 0) return report_result(ctx, xfer_not_online);
  return report_result(ctx, xfer_ok);
}
