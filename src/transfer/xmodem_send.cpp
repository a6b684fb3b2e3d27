// The sending side: wait for the receiver's start character, send the blocks in order, each until
// it is acknowledged, drain the line, then EOT until ACK.
#include <cstddef>
#include <cstring>

#include "transfer/xmodem_context.h"

namespace {

using namespace xmodem_line;

constexpr int32_t start_timeout_ms = 60000;
constexpr int32_t answer_timeout_ms = 10000;
// The answer to the end of file: EOT goes again after 10 s of silence, up to six times (the minute
// the sender has always given the answer).
constexpr int32_t eot_answer_timeout_ms = 10000;
constexpr int eot_silences = 6;

// Takes a receiver's start character: "C" chooses CRC-16, NAK the checksum. False for any other.
bool take_start(XmodemContext& ctx, int c) {
  if (c == nak) {
    ctx.flags &= static_cast<uint8_t>(~crc_mode);
    return true;
  }
  if (c == crc_start) {
    ctx.flags |= crc_mode;
    return true;
  }
  return false;
}

// How long the line must stay quiet behind a start character that came while the line was being
// cleared, for it to count as the receiver's request: a receiver sends its start alone and then
// waits seconds for the first block.
constexpr int32_t start_quiet_ms = 100;

// Clears the line before the handshake: what came before the transfer (the caller's last keys) is
// discarded until the line has been quiet for a second. A receiver started at once sends its start
// character into that clearing, and many ask only once in ten seconds or more; so a "C" or NAK
// with a tenth of a second of quiet behind it is taken as the request and ends the clearing at
// once. Returns the start character, or -1 when the line fell quiet without one.
int clear_line_before_start(XmodemContext& ctx) {
  int c = receive_byte(ctx, 1000, nullptr);
  while (c != -1) {
    if (c != nak && c != crc_start) {
      c = receive_byte(ctx, 1000, nullptr);
      continue;
    }
    const int start = c;
    c = receive_byte(ctx, start_quiet_ms, nullptr);
    if (c == -1) return start;
  }
  return -1;
}

// Waits for "C" (CRC-16) or NAK (checksum) from the receiver.
XferResult wait_for_start(XmodemContext& ctx) {
  int others = 0;
  int cans = 0;
  for (;;) {
    if (others >= 10) return report_result(ctx, xfer_initial_nak_timeout);
    int error = 0;
    int c = receive_byte(ctx, start_timeout_ms, &error);
    if (c != -1 && error != 0) {
      send_cancel(ctx);
      return report_result(ctx, xfer_line_error);
    }
    if (c == -1) {
      send_cancel(ctx);
      return report_result(ctx, xfer_initial_nak_timeout);
    }
    if (take_start(ctx, c)) return xfer_ok;
    if (c == can) {
      if (++cans >= 2) {
        send_cancel(ctx);
        return report_result(ctx, xfer_receiver_cancelled);
      }
      continue;
    }
    cans = 0;
    ++others;
  }
}

// Sends header, number, complement, data and check; false when the line is gone.
bool transmit_block(XmodemContext& ctx) {
  if (ctx.transmit(ctx.header) != 0) return false;
  if (ctx.transmit(ctx.number) != 0) return false;
  if (ctx.transmit(ctx.complement) != 0) return false;
  ctx.sum = 0;
  ctx.crc = 0;
  add_to_check(ctx, ctx.data, ctx.block_size);
  for (int16_t i = 0; i < ctx.block_size; ++i) {
    if (ctx.transmit(ctx.data[i]) != 0) return false;
  }
  if ((ctx.flags & crc_mode) != 0) {
    if (ctx.transmit(static_cast<uint8_t>(ctx.crc >> 8)) != 0) return false;
    return ctx.transmit(static_cast<uint8_t>(ctx.crc & 0xFF)) == 0;
  }
  return ctx.transmit(ctx.sum) == 0;
}

// Sends the block in the context until it is acknowledged: at most 11 times.
XferResult send_one_block(XmodemContext& ctx) {
  int attempts = 0;
  for (;;) {
    if (attempts > 10) {
      send_cancel(ctx);
      return report_result(ctx, xfer_ack_timeout);
    }
    if (ctx.abort() != 0) {
      send_cancel(ctx);
      return report_result(ctx, xfer_user_cancelled);
    }
    // Before a block goes out again, let the line fall quiet: an answer still on its way (an ACK
    // to a copy that was sent twice) would otherwise be taken for the answer to the next send, and
    // the file would go on one block ahead of what the receiver has.
    if (attempts > 0) purge_line(ctx);
    if (!transmit_block(ctx)) return report_result(ctx, xfer_not_online);
    int cans = 0;
    bool again = false;
    while (!again) {
      int error = 0;
      int c = receive_byte(ctx, answer_timeout_ms, &error);
      if (c != -1 && error != 0) {
        report_result(ctx, xfer_line_error);
      } else if (c == -1) {
        ++attempts;
        report_result(ctx, xfer_ack_timeout);
        again = true;
      } else if (c == ack) {
        ctx.blocks_done = add_count(ctx.blocks_done, 1);
        ctx.bytes_done = add_count(ctx.bytes_done, ctx.block_size);
        ctx.progress(ctx.blocks_done, ctx.bytes_done, nullptr);
        return xfer_ok;
      } else if (c == nak) {
        report_result(ctx, xfer_block_nak);
        ++attempts;
        again = true;
      } else if (c == crc_start && ctx.blocks_done == 0) {
        // The receiver is still asking to start in CRC mode: the first block never reached it
        // whole (lrzsz asks again after any stray text ahead of the block). Left unanswered it
        // would fall back to checksum mode while this side stays in CRC mode. It is a start
        // request, not a NAK, and no fault: the block simply goes again.
        ctx.flags |= crc_mode;
        ++attempts;
        again = true;
      } else if (c == can) {
        if (++cans >= 2) {
          send_cancel(ctx);
          return report_result(ctx, xfer_receiver_cancelled);
        }
      }
    }
  }
}

// Reads the file block by block and sends it; the last block is filled up with 0x1A.
XferResult send_file_blocks(XmodemContext& ctx, std::FILE* file) {
  uint8_t number = 1;
  std::size_t size = static_cast<std::size_t>(ctx.block_size);
  for (;;) {
    std::size_t got = std::fread(ctx.data, 1, size, file);
    bool last = false;
    if (got < size) {
      if (std::ferror(file) != 0) {
        send_cancel(ctx);
        return report_result(ctx, xfer_read_error);
      }
      std::memset(ctx.data + got, fill, size - got);
      last = true;
    }
    ctx.number = number;
    ctx.complement = static_cast<uint8_t>(255 - number);
    XferResult rc = send_one_block(ctx);
    if (rc != xfer_ok) return rc;
    if (last) return xfer_ok;
    number = static_cast<uint8_t>(number + 1);
  }
}

// EOT until ACK; any other answer, or 10 s of silence, gets EOT again. Every block has been
// acknowledged by now, so the receiver has the whole file: a receiver that ends without answering
// the EOT (lrzsz's last ACK is lost when it leaves a pseudo-terminal, and a caller may hang up as
// soon as his program is done) does not make the download a failure. After six silences, or the
// line gone once the first EOT is out, the transfer ends as successful.
XferResult finish_file(XmodemContext& ctx) {
  int silences = 0;
  bool sent = false;
  for (;;) {
    if (ctx.transmit(eot) != 0) return report_result(ctx, sent ? xfer_ok : xfer_not_online);
    sent = true;
    int error = 0;
    int c = receive_byte(ctx, eot_answer_timeout_ms, &error);
    if (c == -1 && ++silences >= eot_silences) return report_result(ctx, xfer_ok);
    if (c == ack && error == 0) return report_result(ctx, xfer_ok);
  }
}

}  // namespace

XferResult xmodem_send(int16_t block_size, std::FILE* file, XmTransmitFn transmit,
                       XmReceiveFn receive, XmProgressFn progress, XmAbortFn abort,
                       XmDrainFn drain) {
  XmodemContext ctx{};
  XferResult rc = start_transfer(ctx, transmit, receive, progress, abort);
  if (rc != xfer_ok) return rc;
  if (file == nullptr) return report_result(ctx, xfer_read_error);
  ctx.progress(0, 0, "");
  if (!take_start(ctx, clear_line_before_start(ctx))) {
    rc = wait_for_start(ctx);
    if (rc != xfer_ok) return rc;
  }
  if (block_size == 1024) {
    ctx.block_size = 1024;
    ctx.header = stx;
  } else {
    ctx.block_size = 128;
    ctx.header = soh;
  }
  rc = send_file_blocks(ctx, file);
  if (rc != xfer_ok) return rc;
  if (drain != nullptr) drain();
  return finish_file(ctx);
}
