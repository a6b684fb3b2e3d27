// The receiving engine against a scripted sender.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "xmodem_peer.h"

namespace {

using namespace xm;

// Plays a sender: answers the engine's start character, and every ACK or NAK after it, with the
// next frame of the script.
struct SenderScript {
  std::vector<std::vector<uint8_t>> frames;
  // False plays a sender without CRC: it stays silent at 'C' and begins at the first NAK.
  bool answers_crc_start = true;
  std::size_t next = 0;

  void attach(Peer& peer) {
    peer.on_byte = [this](Peer& p, uint8_t c) {
      bool start = c == 'C' && answers_crc_start;
      // One accepted character uses up one frame. The script repeats nothing by itself, so a test
      // that expects a NAK lists the second copy as the next frame; when the frames run out, the
      // sender falls silent. The CAN and BS of a cancel match nothing here.
      if ((start || c == NAK || c == ACK) && next < frames.size()) p.deliver(frames[next++]);
    };
  }
};

// The step of 7 is odd, so 256 bytes in a row are all different and a lost or shifted byte shows
// up in a comparison. Seeds 1 and 2 give 1, 8, 15 and 2, 9, 16, which tells neighbouring blocks
// apart.
std::vector<uint8_t> data_of(std::size_t size, uint8_t seed) {
  std::vector<uint8_t> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + i * 7);
  return out;
}

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Received {
  XferResult result;
  std::vector<uint8_t> file;
};

// The handler keeps a pointer to script, so script must live as long as peer may call it. The file
// is read back before fclose, since a tmpfile vanishes when it is closed.
Received run(Peer& peer, SenderScript& script) {
  script.attach(peer);
  std::FILE* f = std::tmpfile();
  XferResult r = peer.receive_file(f);
  Received out{r, contents(f)};
  std::fclose(f);
  return out;
}

// The clock adds up as 1 s of purge, ten waits of 3 s after 'C' and ten of 10 s after NAK: 1000 +
// 30000 + 100000 = 131000. The count of exactly 20 bytes also shows that giving up on silence
// sends no cancel sequence.
TEST(XmodemReceive, SilenceGivesTenCrcStartsThenTenNaksThenTimesOut) {
  Peer peer;
  SenderScript script;
  Received r = run(peer, script);
  EXPECT_EQ(r.result, xfer_soh_timeout);
  ASSERT_EQ(peer.sent.size(), 20u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(peer.sent[i].byte, 'C');
    EXPECT_EQ(peer.sent[i].at, 1000 + 3000 * i);  // after one second of purge
    EXPECT_EQ(peer.sent[10 + i].byte, NAK);
    EXPECT_EQ(peer.sent[10 + i].at, 31000 + 10000 * i);
  }
  EXPECT_EQ(peer.now(), 131000);
  ASSERT_FALSE(peer.progress.empty());
  EXPECT_EQ(peer.progress.front().blocks, 0);
  EXPECT_EQ(peer.progress.front().message, "");
  // The first report carries an empty string, not a null pointer; the two look alike in message,
  // and has_message tells them apart.
  EXPECT_TRUE(peer.progress.front().has_message);
  EXPECT_EQ(peer.progress.back().blocks, -1);
  EXPECT_EQ(peer.progress.back().bytes, -1);
  EXPECT_EQ(peer.progress.back().message, "Timed out waiting for SOH");
  EXPECT_TRUE(r.file.empty());
}

TEST(XmodemReceive, CrcTransferReportsEveryBlockAndEndsSuccessful) {
  Peer peer;
  std::vector<uint8_t> a = data_of(128, 1), b = data_of(128, 2);
  SenderScript script{{block(SOH, 1, a, true), block(SOH, 2, b, true), {EOT}}};
  Received r = run(peer, script);
  EXPECT_EQ(r.result, xfer_ok);
  EXPECT_EQ(r.file, joined({a, b}));
  EXPECT_EQ(peer.sent_bytes(), (std::vector<uint8_t>{'C', ACK, ACK, ACK}));
  ASSERT_EQ(peer.progress.size(), 4u);
  EXPECT_EQ(peer.progress[0].blocks, 0);
  EXPECT_EQ(peer.progress[0].bytes, 0);
  EXPECT_EQ(peer.progress[1].blocks, 1);
  EXPECT_EQ(peer.progress[1].bytes, 128);
  EXPECT_FALSE(peer.progress[1].has_message);
  EXPECT_EQ(peer.progress[2].blocks, 2);
  EXPECT_EQ(peer.progress[2].bytes, 256);
  EXPECT_EQ(peer.progress[3].blocks, -1);
  EXPECT_EQ(peer.progress[3].message, "Transmission Successful");
}

TEST(XmodemReceive, SenderThatAnswersOnlyNakGetsChecksumMode) {
  Peer peer;
  std::vector<uint8_t> a = data_of(128, 9);
  SenderScript script{{block(SOH, 1, a, false), {EOT}}, false};
  Received r = run(peer, script);
  EXPECT_EQ(r.result, xfer_ok);
  EXPECT_EQ(r.file, a);
  std::vector<uint8_t> sent = peer.sent_bytes();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 'C'), 10);
}

TEST(XmodemReceive, ChecksumModeHoldsForTheWholeTransfer) {
  Peer peer;
  std::vector<uint8_t> a = data_of(128, 9);
  // Block 2 first comes with a two-byte CRC. In checksum mode the CRC's high byte is compared with
  // the sum and fails, and the low byte left over must be gone before the next copy arrives. An
  // engine that changed back to CRC would take this frame without a message.
  SenderScript script{{block(SOH, 1, a, false), block(SOH, 2, a, true), block(SOH, 2, a, false), {EOT}},
                      false};
  Received r = run(peer, script);
  EXPECT_EQ(r.result, xfer_ok);
  EXPECT_EQ(r.file, joined({a, a}));
  // The ten unanswered "C" were shown as a time-out before the fall-back.
  EXPECT_EQ(peer.messages(), (std::vector<std::string>{"Timed out waiting for SOH", "Checksum is incorrect",
                                                       "Transmission Successful"}));
}

TEST(XmodemReceive, AcceptsSmallAndLargeBlocksMixed) {
  Peer peer;
  std::vector<uint8_t> a = data_of(1024, 3), b = data_of(128, 4), c = data_of(1024, 5);
  SenderScript script{{block(STX, 1, a, true), block(SOH, 2, b, true), block(STX, 3, c, true), {EOT}}};
  Received r = run(peer, script);
  EXPECT_EQ(r.result, xfer_ok);
  EXPECT_EQ(r.file, joined({a, b, c}));
  EXPECT_EQ(peer.progress[3].bytes, 1024 + 128 + 1024);
}

TEST(XmodemReceive, RepeatedBlockIsAcknowledgedAndNotWrittenTwice) {
  Peer peer;
  std::vector<uint8_t> a = data_of(128, 1), b = data_of(128, 2);
  // The second copy of block 1 is what a sender whose ACK was lost would send. It must get an ACK,
  // or the sender could not move on, yet its data is dropped. The engine sends 'C', three ACKs for
  // the block frames and one for the EOT.
  SenderScript script{{block(SOH, 1, a, true), block(SOH, 1, a, true), block(SOH, 2, b, true), {EOT}}};
  Received r = run(peer, script);
  EXPECT_EQ(r.result, xfer_ok);
  EXPECT_EQ(r.file, joined({a, b}));
  EXPECT_EQ(peer.sent_bytes(), (std::vector<uint8_t>{'C', ACK, ACK, ACK, ACK}));
}

TEST(XmodemReceive, BlockNumbersWrapFrom255ToZero) {
  Peer peer;
  SenderScript script;
  std::vector<uint8_t> expected;
  for (int i = 1; i <= 300; ++i) {
    std::vector<uint8_t> d = data_of(128, static_cast<uint8_t>(i));
    // Block 255 is followed by 256 & 0xFF = 0 and then 1, and block 300 is numbered 44. A receiver
    // that compared the byte with an unwrapped count would stop at block 256.
    script.frames.push_back(block(SOH, static_cast<uint8_t>(i & 0xFF), d, true));
    expected.insert(expected.end(), d.begin(), d.end());
  }
  script.frames.push_back({EOT});
  Received r = run(peer, script);
  EXPECT_EQ(r.result, xfer_ok);
  EXPECT_EQ(r.file, expected);
}

TEST(XmodemReceive, OutOfSequenceBlockCancels) {
  struct Case {
    const char* name;
    std::vector<uint8_t> first;
  };
  std::vector<uint8_t> a = data_of(128, 1);
  // Number 0 is a case of its own: it is one less than the expected 1 and would look like a repeat
  // of the previous block, but before the first block there is nothing it could repeat.
  for (const Case& c : {Case{"first block numbered 2", block(SOH, 2, a, true)},
                        Case{"first block numbered 0", block(SOH, 0, a, true)}}) {
    SCOPED_TRACE(c.name);
    Peer peer;
    SenderScript script{{c.first}};
    Received r = run(peer, script);
    EXPECT_EQ(r.result, xfer_out_of_sequence);
    EXPECT_EQ(peer.messages().back(), "Block out of sequence");
    std::vector<uint8_t> sent = peer.sent_bytes();
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 1, sent.end()), cancel_sequence());
    EXPECT_TRUE(r.file.empty());
  }
  // A block that skips one in the middle of a file.
  Peer peer;
  // Block 1 stays in the file after the cancel; a failed transfer does not clear what was written
  // before.
  SenderScript script{{block(SOH, 1, a, true), block(SOH, 3, a, true)}};
  Received r = run(peer, script);
  EXPECT_EQ(r.result, xfer_out_of_sequence);
  EXPECT_EQ(r.file, a);
}

// A bad block is answered, after a second of silence, with NAK; the sender's next copy is taken.
TEST(XmodemReceive, BadBlocksAreNakedAfterSilenceAndSentAgain) {
  std::vector<uint8_t> a = data_of(128, 1);
  std::vector<uint8_t> good = block(SOH, 1, a, true);
  std::vector<uint8_t> mismatch = good;
  // In a block the number is at index 1, its complement at 2, the data from 3 to 130 and the CRC
  // at 131 and 132. Here 254 turns into 190, which no longer adds up to 255 with number 1.
  mismatch[2] ^= 0x40;
  std::vector<uint8_t> bad_crc_high = good;
  bad_crc_high[3 + 128] ^= 0x01;
  std::vector<uint8_t> bad_crc_low = good;
  bad_crc_low[3 + 129] ^= 0x01;
  std::vector<uint8_t> bad_data = good;
  bad_data[50] ^= 0x80;
  std::vector<uint8_t> cut_after_header = {SOH};
  std::vector<uint8_t> cut_after_number = {SOH, 1};
  std::vector<uint8_t> cut_in_data(good.begin(), good.begin() + 60);
  std::vector<uint8_t> cut_before_crc(good.begin(), good.begin() + 3 + 128);
  std::vector<uint8_t> cut_before_crc_low(good.begin(), good.begin() + 3 + 129);
  struct Case {
    std::vector<uint8_t> bad;
    const char* message;
    int64_t silence_ms;  // from the last byte of the bad block to the NAK
  };
  const Case cases[] = {
      {mismatch, "Block mismatch in packet header", 1000},
      {bad_crc_high, "CRC is incorrect", 1000},
      {bad_crc_low, "CRC is incorrect", 1000},
      {bad_data, "CRC is incorrect", 1000},
      {cut_after_header, "Timed out waiting for data - line 432", 3000},
      {cut_after_number, "Timed out waiting for data - line 444", 3000},
      {cut_in_data, "Timed out waiting for data - line 469", 3000},
      {cut_before_crc, "Timed out waiting for data - line 487", 3000},
      {cut_before_crc_low, "Timed out waiting for data", 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Peer peer;
    SenderScript script{{c.bad, good, {EOT}}};
    Received r = run(peer, script);
    EXPECT_EQ(r.result, xfer_ok);
    EXPECT_EQ(r.file, a);
    ASSERT_EQ(peer.messages().size(), 2u);
    EXPECT_EQ(peer.messages()[0], c.message);
    ASSERT_GE(peer.sent.size(), 2u);
    EXPECT_EQ(peer.sent[1].byte, NAK);
    // The whole bad frame arrives at the moment of 'C', so the gap between the two sent bytes is
    // the silence. Complete frames cost the one second of quiet; cut ones take 2000 ms more, the
    // wait for the byte that does not come.
    EXPECT_EQ(peer.sent[1].at - peer.sent[0].at, c.silence_ms);
  }
}

TEST(XmodemReceive, ChecksumErrorIsShownAndNaked) {
  Peer peer;
  std::vector<uint8_t> a = data_of(128, 1);
  SenderScript script{{block(SOH, 1, a, false, false), block(SOH, 1, a, false), {EOT}}, false};
  Received r = run(peer, script);
  EXPECT_EQ(r.result, xfer_ok);
  // Message 0 is the time-out of the ten 'C' tries that come before checksum mode.
  EXPECT_EQ(peer.messages()[1], "Checksum is incorrect");
}

TEST(XmodemReceive, CanCanIsTheSendersCancel) {
  Peer peer;
  // The engine answers with its own cancel sequence even though the other end has already given
  // up; the lone CAN of the next test ends the transfer with no further byte.
  SenderScript script{{{CAN, CAN}}};
  Received r = run(peer, script);
  EXPECT_EQ(r.result, xfer_sender_cancelled);
  EXPECT_EQ(peer.messages().back(), "Sender cancelled the transfer");
  std::vector<uint8_t> sent = peer.sent_bytes();
  EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 1, sent.end()), cancel_sequence());
}

TEST(XmodemReceive, SingleCanHeaderEndsWithoutCancelSequence) {
  for (const std::vector<uint8_t>& frame : {std::vector<uint8_t>{CAN, 0x41}, std::vector<uint8_t>{CAN}}) {
    Peer peer;
    SenderScript script{{frame}};
    Received r = run(peer, script);
    EXPECT_EQ(r.result, xfer_bad_header);
    EXPECT_EQ(peer.messages().back(), "Invalid char waiting for SOH");
    EXPECT_EQ(peer.sent_bytes(), std::vector<uint8_t>{'C'});
  }
  // The second CAN must come within two seconds.
  Peer peer;
  peer.on_byte = [](Peer& p, uint8_t c) {
    if (c == 'C') {
      p.deliver({CAN});
      p.deliver({CAN}, 2500);
    }
  };
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(peer.receive_file(f), xfer_bad_header);
  std::fclose(f);
}

TEST(XmodemReceive, StrayCharactersUseUpHandshakeTries) {
  // Ten replies that no step accepts: the "C" step gives up and the NAK step follows.
  Peer peer;
  int starts = 0;
  peer.on_byte = [&](Peer& p, uint8_t c) {
    if (c == 'C') {
      ++starts;
      p.deliver({'x'});
    }
  };
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(peer.receive_file(f), xfer_soh_timeout);
  std::fclose(f);
  EXPECT_EQ(starts, 10);
  std::vector<uint8_t> sent = peer.sent_bytes();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), NAK), 10);
}

TEST(XmodemReceive, LineErrorInHandshakeEnds) {
  Peer peer;
  peer.on_byte = [](Peer& p, uint8_t c) {
    // The byte has the value of a valid header; the error flag alone ends the transfer. No cancel
    // and no retry follow, unlike an error inside a block, which the next test shows being
    // repaired.
    if (c == 'C') p.deliver({SOH}, 0, true);
  };
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(peer.receive_file(f), xfer_line_error);
  std::fclose(f);
  EXPECT_EQ(peer.messages().back(), "Received character error");
  EXPECT_EQ(peer.sent_bytes(), std::vector<uint8_t>{'C'});
}

TEST(XmodemReceive, LineErrorInsideBlockMakesItBad) {
  Peer peer;
  std::vector<uint8_t> a = data_of(128, 1);
  std::vector<uint8_t> good = block(SOH, 1, a, true);
  int starts = 0;
  peer.on_byte = [&](Peer& p, uint8_t c) {
    if (c == 'C' && starts++ == 0) {
      p.deliver({good.begin(), good.begin() + 10});
      // The byte keeps its right value, so the CRC would match: the block is bad only because of
      // the line's flag.
      p.deliver({good[10]}, 0, true);
      p.deliver({good.begin() + 11, good.end()});
    } else if (c == NAK) {
      p.deliver(good);
    } else if (c == ACK && peer.sent.size() == 3) {
      // Three bytes sent are 'C', NAK and this ACK. The check on the size keeps the final ACK, the
      // fourth, from drawing another EOT.
      p.deliver({EOT});
    }
  };
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(peer.receive_file(f), xfer_ok);
  EXPECT_EQ(contents(f), a);
  std::fclose(f);
  EXPECT_EQ(peer.messages()[0], "Received character error");
}

TEST(XmodemReceive, FailedTransmitMeansNotOnline) {
  std::vector<uint8_t> a = data_of(128, 1);
  for (int from : {1, 2, 3}) {
    SCOPED_TRACE(from);
    Peer peer;
    peer.fail_transmit_from = from;  // the start, the block's ACK, the final ACK
    SenderScript script{{block(SOH, 1, a, true), {EOT}}};
    Received r = run(peer, script);
    EXPECT_EQ(r.result, xfer_not_online);
    EXPECT_EQ(peer.messages().back(), "Modem is not online");
  }
}

TEST(XmodemReceive, LocalCancelSendsCancelSequence) {
  Peer peer;
  // The first poll comes before 'C' and the second once block 1 is stored but before its ACK, so
  // the cancel takes the place of that ACK: 'C' and 16 bytes are sent, and the file holds 128
  // bytes.
  peer.abort_from = 2;  // before the second handshake try
  SenderScript script{{block(SOH, 1, data_of(128, 1), true)}};
  Received r = run(peer, script);
  EXPECT_EQ(r.result, xfer_user_cancelled);
  EXPECT_EQ(peer.messages().back(), "User cancelled the transfer");
  std::vector<uint8_t> expected = {'C'};
  std::vector<uint8_t> cancel = cancel_sequence();
  expected.insert(expected.end(), cancel.begin(), cancel.end());
  EXPECT_EQ(peer.sent_bytes(), expected);
  EXPECT_EQ(r.file.size(), 128u);
}

TEST(XmodemReceive, ShortWriteCancels) {
  Peer peer;
  SenderScript script{{block(SOH, 1, data_of(128, 1), true)}};
  script.attach(peer);
  std::FILE* read_only = std::fopen("/dev/null", "rb");
  ASSERT_NE(read_only, nullptr);
  EXPECT_EQ(peer.receive_file(read_only), xfer_write_error);
  std::fclose(read_only);
  EXPECT_EQ(peer.messages().back(), "Error writing the file");
  std::vector<uint8_t> sent = peer.sent_bytes();
  EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 1, sent.end()), cancel_sequence());
  EXPECT_EQ(peer.progress[1].blocks, 1);
  // The report names block 1 but counts 0 bytes, as none of it reached the file.
  EXPECT_EQ(peer.progress[1].bytes, 0);
}

// A stream on a disk with room for so many bytes: a write that finds no room fails.
struct SmallDisk {
  std::size_t room;
  std::vector<uint8_t> stored;
  // Larger than the 1280 bytes of the ten blocks, so without a flush after a block nothing would
  // reach write before fclose, and the engine would acknowledge data that the disk later refuses.
  char buffer[4096];

  static ssize_t write(void* cookie, const char* data, std::size_t size) {
    SmallDisk& d = *static_cast<SmallDisk*>(cookie);
    // A piece is taken whole or not at all, and one that fits exactly is taken. Returning 0 is how
    // a cookie's write function reports failure to stdio; a negative value is not allowed there.
    if (d.stored.size() + size > d.room) return 0;
    d.stored.insert(d.stored.end(), data, data + size);
    return static_cast<ssize_t>(size);
  }
  // The stream keeps pointers to this object and its buffer, so the object must stay in place
  // until fclose. setvbuf has to come before the first write to the stream.
  std::FILE* open() {
    cookie_io_functions_t functions{nullptr, write, nullptr, nullptr};
    std::FILE* f = fopencookie(this, "w", functions);
    if (f != nullptr) std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    return f;
  }
};

// The disk fills before the first block, in the middle, or at the last block: each fails the
// transfer, and the sender hears a cancel where it would have had the ACK. A block is acknowledged
// only once it is in the file, however large the stream's buffer.
TEST(XmodemReceive, DiskThatFillsCancels) {
  std::vector<uint8_t> data = data_of(128, 9);
  std::vector<std::vector<uint8_t>> frames;
  for (uint8_t n = 1; n <= 10; ++n) frames.push_back(block(SOH, n, data, true));
  frames.push_back({EOT});
  struct Case {
    const char* name;
    std::size_t room;
    long acks;
  };
  // Each room is a whole number of blocks: 512 holds four, 1152 holds nine. The refused block gets
  // no ACK, so the ACK count equals the blocks stored.
  for (const Case& c : {Case{"at the start", 0, 0}, Case{"in the middle", 512, 4}, Case{"at the last block", 1152, 9}}) {
    SCOPED_TRACE(c.name);
    Peer peer;
    SenderScript script{frames};
    script.attach(peer);
    SmallDisk disk{c.room, {}, {}};
    std::FILE* f = disk.open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(peer.receive_file(f), xfer_write_error);
    std::fclose(f);
    EXPECT_EQ(peer.messages().back(), "Error writing the file");
    std::vector<uint8_t> sent = peer.sent_bytes();
    ASSERT_GE(sent.size(), 16u);
    // Counted after fclose: should closing try the refused bytes again, the full disk refuses them
    // again.
    EXPECT_EQ(disk.stored.size(), c.room);
    EXPECT_EQ(std::vector<uint8_t>(sent.end() - 16, sent.end()), cancel_sequence());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), ACK), c.acks);
  }
  // With room for all of it, the same transfer ends well.
  Peer peer;
  SenderScript script{frames};
  script.attach(peer);
  SmallDisk disk{1280, {}, {}};
  std::FILE* f = disk.open();
  EXPECT_EQ(peer.receive_file(f), xfer_ok);
  std::fclose(f);
  EXPECT_EQ(disk.stored.size(), 1280u);
}

TEST(XmodemReceive, MissingCallbacksOrFile) {
  Peer peer;
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(xmodem_receive(f, nullptr, Peer::receive, Peer::report, nullptr), xfer_null_transmit);
  EXPECT_EQ(xmodem_receive(f, Peer::transmit, nullptr, Peer::report, nullptr), xfer_null_receive);
  EXPECT_EQ(xmodem_receive(nullptr, Peer::transmit, Peer::receive, Peer::report, nullptr),
            xfer_write_error);
  // With several pointers missing, transmit is the one named. There is no report function here, so
  // this fourth call leaves the progress list at three.
  EXPECT_EQ(xmodem_receive(f, nullptr, nullptr, nullptr, nullptr), xfer_null_transmit);
  std::fclose(f);
  EXPECT_TRUE(peer.sent.empty());
  ASSERT_EQ(peer.progress.size(), 3u);
  EXPECT_EQ(peer.progress[0].message, "NULL Transmit function pointer");
  EXPECT_EQ(peer.progress[0].blocks, -1);
  EXPECT_EQ(peer.progress[1].message, "NULL Receive function pointer");
  EXPECT_EQ(peer.progress[2].message, "Error writing the file");
}

TEST(XmodemReceive, WorksWithoutProgressOrAbort) {
  Peer peer;
  std::vector<uint8_t> a = data_of(128, 1);
  SenderScript script{{block(SOH, 1, a, true), {EOT}}};
  script.attach(peer);
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(xmodem_receive(f, Peer::transmit, Peer::receive, nullptr, nullptr), xfer_ok);
  EXPECT_EQ(contents(f), a);
  std::fclose(f);
}

// The end of the file is taken only from an EOT that the line leaves alone for a moment.
TEST(XmodemReceive, EotWithMoreBehindItIsNotTheEnd) {
  Peer peer;
  std::vector<uint8_t> a = data_of(128, 1), b = data_of(128, 2);
  std::vector<uint8_t> second = block(SOH, 2, b, true);
  std::vector<uint8_t> garbled = second;
  garbled[0] = EOT;  // a header changed by noise
  // The EOT has 132 bytes behind it, so the engine NAKs and the script sends the true block 2.
  // Ending at the garbled frame would give xfer_ok with b missing.
  SenderScript script{{block(SOH, 1, a, true), garbled, second, {EOT}}};
  Received r = run(peer, script);
  EXPECT_EQ(r.result, xfer_ok);
  EXPECT_EQ(r.file, joined({a, b}));
}

// After a bad copy of the next block the sender must send it again; an EOT instead means that a
// NAK reached it as an ACK and the block is lost.
TEST(XmodemReceive, EotInsteadOfTheBlockAskedForAgainCancels) {
  Peer peer;
  std::vector<uint8_t> a = data_of(128, 1), b = data_of(128, 2);
  // The damaged block 2 is NAKed, and the script answers with EOT. Taking it as the end would
  // report success for a file without b; the engine cancels and keeps a.
  SenderScript script{{block(SOH, 1, a, true), block(SOH, 2, b, true, false), {EOT}}};
  Received r = run(peer, script);
  EXPECT_EQ(r.result, xfer_out_of_sequence);
  EXPECT_EQ(r.file, a);
  EXPECT_EQ(peer.messages().back(), "Block out of sequence");
  std::vector<uint8_t> sent = peer.sent_bytes();
  std::vector<uint8_t> tail(sent.end() - 16, sent.end());
  EXPECT_EQ(tail, cancel_sequence());
}

TEST(XmodemReceive, EotRepeatedQuicklyIsStillTheEnd) {
  Peer peer;
  std::vector<uint8_t> a = data_of(128, 1);
  SenderScript script{{block(SOH, 1, a, true), {EOT}}};
  script.attach(peer);
  // inner copies the script's handler before the assignment replaces it. When the ACK for block 1
  // goes out, the script sends one EOT at once and two more follow 40 and 80 ms later; one ACK
  // must answer the three of them.
  peer.on_byte = [&, inner = peer.on_byte](Peer& p, uint8_t c) {
    inner(p, c);
    if (c == ACK && p.sent.size() == 2) {
      p.deliver({EOT}, 40);
      p.deliver({EOT}, 80);
    }
  };
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(peer.receive_file(f), xfer_ok);
  EXPECT_EQ(contents(f), a);
  std::fclose(f);
  EXPECT_EQ(peer.sent_bytes(), (std::vector<uint8_t>{'C', ACK, ACK}));
}

TEST(XmodemReceive, GarbledEotIsAskedForAgain) {
  Peer peer;
  std::vector<uint8_t> a = data_of(128, 1);
  // 0x44 is EOT with one bit flipped. No damaged block came before it, so the EOT after the NAK is
  // the true end, unlike the one in EotInsteadOfTheBlockAskedForAgainCancels.
  SenderScript script{{block(SOH, 1, a, true), {0x44}, {EOT}}};
  Received r = run(peer, script);
  EXPECT_EQ(r.result, xfer_ok);
  EXPECT_EQ(peer.sent_bytes(), (std::vector<uint8_t>{'C', ACK, NAK, ACK}));
}

// While waiting for the next block, a try after the first asks with NAK, never with a second ACK.
TEST(XmodemReceive, LaterTriesAfterAGoodBlockAskWithNak) {
  Peer peer;
  std::vector<uint8_t> a = data_of(128, 1);
  SenderScript script{{block(SOH, 1, a, true)}};
  Received r = run(peer, script);
  EXPECT_EQ(r.result, xfer_soh_timeout);
  std::vector<uint8_t> expected = {'C', ACK};
  // The ACK is the first of ten tries and the nine NAKs are the rest. A second ACK could pass for
  // the answer to a block still on its way. With 10 s a try, the last NAK goes out 90 s after the
  // ACK.
  expected.insert(expected.end(), 9, NAK);
  EXPECT_EQ(peer.sent_bytes(), expected);
  EXPECT_EQ(peer.sent.back().at - peer.sent[1].at, 90000);
}

}  // namespace
