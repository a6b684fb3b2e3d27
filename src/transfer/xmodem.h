// The XMODEM engine: moves one file over the line by XMODEM (8-bit checksum), XMODEM-CRC (CRC-16)
// and 1K-XMODEM (1024-byte blocks), as receiver or as sender.
//
// The engine knows nothing of modems, users or windows. It reaches the line only through the
// callbacks its caller hands it (send a byte, receive a byte with a time-out, report progress, poll
// for a local cancel, and for the sender wait until the transmit queue has drained), and the file
// only through the open stream it is given. Every call starts from nothing and keeps nothing.
//
// Every result, final or passing, is also handed to the progress callback as its message text.
#pragma once

#include <cstdint>
#include <cstdio>

enum XferResult : int {
  xfer_ok = 0,
  xfer_null_transmit = 1,
  xfer_null_receive = 2,
  xfer_receiver_cancelled = 3,
  xfer_sender_cancelled = 4,
  xfer_user_cancelled = 5,
  xfer_read_error = 6,
  xfer_write_error = 7,
  xfer_ack_timeout = 8,
  xfer_initial_nak_timeout = 9,
  xfer_soh_timeout = 10,
  xfer_data_timeout = 11,
  xfer_final_ack_timeout = 12,
  xfer_bad_header = 13,
  xfer_block_mismatch = 14,
  xfer_crc_error = 15,
  xfer_checksum_error = 16,
  xfer_out_of_sequence = 17,
  xfer_line_error = 18,
  xfer_not_online = 19,
  xfer_block_nak = 20,
  xfer_timeout_block_number = 21,
  xfer_timeout_complement = 22,
  xfer_timeout_data = 23,
  xfer_timeout_crc_high = 24,
};

constexpr int xfer_result_count = 25;

// The message of each result, indexed by its code.
extern const char* const xfer_messages[xfer_result_count];

// Queues one byte for the line. 0 = done; anything else means the line is gone.
using XmTransmitFn = int (*)(uint8_t c);
// Returns the next received byte (0 to 255), or -1 when none came within timeout_ms. When error is
// not null it receives 0, or nonzero when the byte came with a line error (framing, parity,
// overrun); when error is null nothing is stored.
using XmReceiveFn = int (*)(int32_t timeout_ms, int* error);
// Progress and status: block count, byte count (-1: not to be shown anew) and a message (null: none).
using XmProgressFn = void (*)(int32_t blocks, int32_t bytes, const char* message);
// Nonzero when the local user wants to cancel.
using XmAbortFn = int (*)();
// Returns when every byte queued for the line has left (the sender calls it once, after the last
// block and before the first EOT, so that the wait for the final ACK starts when the data is out).
using XmDrainFn = void (*)();

// Receives one file into file (opened "wb"); each block's header sets its size, 128 or 1024. Every
// accepted block is written whole, the 0x1A fill of the last block included, and flushed to the
// file before it is acknowledged (a write that fails cancels the transfer). The stream is neither
// committed nor closed. A null progress or abort is allowed (nothing is shown, no local cancel).
XferResult xmodem_receive(std::FILE* file, XmTransmitFn transmit, XmReceiveFn receive,
                          XmProgressFn progress, XmAbortFn abort);

// Sends file (opened "rb", at its start) to its end: block_size 1024 sends 1024-byte blocks with
// STX headers, any other value 128-byte blocks with SOH headers; the receiver's start character
// chooses CRC-16 ("C") or checksum (NAK). The last block is filled up with 0x1A, so a file whose
// length is a whole number of blocks (an empty one too) ends with a block of fill only. The stream
// is not closed. drain may be null when the transmit callback queues nothing.
XferResult xmodem_send(int16_t block_size, std::FILE* file, XmTransmitFn transmit,
                       XmReceiveFn receive, XmProgressFn progress, XmAbortFn abort,
                       XmDrainFn drain);

// CRC-16/XMODEM, bit by bit: polynomial crc16_polynomial, start 0, not reflected, no final XOR.
extern uint16_t crc16_polynomial;
uint16_t crc16_update(uint16_t crc, uint8_t byte);
// The same value from a table of the 256 byte values (built again when crc16_polynomial changes);
// what the engine uses for each byte of a block.
uint16_t crc16_update_fast(uint16_t crc, uint8_t byte);
