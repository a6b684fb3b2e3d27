// The sending engine against a scripted receiver.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "xmodem_peer.h"

namespace {

using namespace xm;

struct Frame {
  int64_t at;  // when its first byte went out
  std::vector<uint8_t> bytes;
  int drains;  // drains done before its first byte
};

// Plays a receiver: cuts what the engine sends into frames (blocks, EOT, single bytes) and answers
// each with what answer gives (by default ACK).
struct ReceiverScript {
  // Has to match the check the engine uses, since it sets where one frame ends. With false against
  // CRC blocks, the 133rd byte would be cut off as a frame of its own.
  bool crc = true;
  std::vector<Frame> frames;
  // Unset means ACK to each frame; an empty vector means silence. The index counts frames of all
  // kinds from 0, so in a one-block transfer without repeats the first EOT is index 1.
  std::function<std::vector<uint8_t>(const Frame&, std::size_t index)> answer;
  std::vector<uint8_t> partial;
  int64_t partial_at = 0;
  int partial_drains = 0;

  // The first byte alone decides: 133 or 132 bytes after SOH, 1029 or 1028 after STX, and 1 for
  // anything else, which is how EOT and the bytes of a cancel each become a frame.
  std::size_t frame_length(uint8_t first) const {
    if (first == SOH) return 3 + 128 + (crc ? 2 : 1);
    if (first == STX) return 3 + 1024 + (crc ? 2 : 1);
    return 1;
  }

  void attach(Peer& peer) {
    peer.on_byte = [this](Peer& p, uint8_t c) {
      // A frame is stamped at its first byte; a drain count still at 0 there proves that no drain
      // came before it.
      if (partial.empty()) {
        partial_at = p.now();
        partial_drains = p.drains;
      }
      partial.push_back(c);
      if (partial.size() < frame_length(partial[0])) return;
      frames.push_back({partial_at, partial, partial_drains});
      partial.clear();
      std::vector<uint8_t> reply = answer ? answer(frames.back(), frames.size() - 1)
                                          : std::vector<uint8_t>{ACK};
      if (!reply.empty()) p.deliver(reply);
    };
  }

  std::vector<Frame> blocks() const {
    std::vector<Frame> out;
    for (const Frame& f : frames) {
      if (f.bytes.size() > 1) out.push_back(f);
    }
    return out;
  }
  int count(uint8_t single) const {
    int n = 0;
    for (const Frame& f : frames) n += f.bytes.size() == 1 && f.bytes[0] == single;
    return n;
  }
};

std::vector<uint8_t> data_of(std::size_t size, uint8_t seed) {
  std::vector<uint8_t> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + i * 13);
  return out;
}

// Runs the sender over data; the receiver's start character comes after the sender's purge.
XferResult run(Peer& peer, ReceiverScript& script, const std::vector<uint8_t>& data,
               int16_t block_size = 128, uint8_t start = 'C') {
  script.attach(peer);
  // Set before the engine runs: 'C' asks for two CRC bytes, NAK for the one-byte sum. The start
  // waits until 1500 ms because bytes that come during the sender's first second meet its clearing
  // of the line, which has rules of its own.
  script.crc = start == 'C';
  peer.deliver({start}, 1500);
  std::FILE* f = file_with(data);
  XferResult r = peer.send_file(block_size, f);
  std::fclose(f);
  return r;
}

TEST(XmodemSend, StartCharacterChoosesTheCheck) {
  for (uint8_t start : {uint8_t{'C'}, NAK}) {
    SCOPED_TRACE(start);
    Peer peer;
    ReceiverScript script;
    // 200 bytes make one full block and one with 72 bytes of data and 56 of filling.
    std::vector<uint8_t> data = data_of(200, 5);
    EXPECT_EQ(run(peer, script, data, 128, start), xfer_ok);
    std::vector<Frame> blocks = script.blocks();
    ASSERT_EQ(blocks.size(), 2u);
    std::vector<uint8_t> first(data.begin(), data.begin() + 128);
    std::vector<uint8_t> second = padded({data.begin() + 128, data.end()}, 128);
    EXPECT_EQ(blocks[0].bytes, block(SOH, 1, first, start == 'C'));
    EXPECT_EQ(blocks[1].bytes, block(SOH, 2, second, start == 'C'));
    EXPECT_EQ(script.count(EOT), 1);
  }
}

TEST(XmodemSend, BlockSize1024SendsStxBlocksAnyOtherSoh) {
  struct Case {
    int16_t asked;
    uint8_t header;
    std::size_t size;
  };
  // Just the value 1024 selects the large block. 512 is not rounded up, and 0 and -1 are not
  // refused; these send 3 + 128 + 2 = 133 bytes.
  for (const Case& c : {Case{1024, STX, 1024}, Case{128, SOH, 128}, Case{0, SOH, 128},
                        Case{512, SOH, 128}, Case{-1, SOH, 128}}) {
    SCOPED_TRACE(c.asked);
    Peer peer;
    ReceiverScript script;
    EXPECT_EQ(run(peer, script, data_of(100, 1), c.asked), xfer_ok);
    ASSERT_EQ(script.blocks().size(), 1u);
    EXPECT_EQ(script.blocks()[0].bytes[0], c.header);
    EXPECT_EQ(script.blocks()[0].bytes.size(), 3 + c.size + 2);
  }
}

TEST(XmodemSend, LastBlockIsFilledWith1A) {
  struct Case {
    std::size_t size;
    int16_t block_size;
    std::size_t blocks;
  };
  // The number of blocks is size / block + 1, so each of these files ends with some filling: 256
  // bytes give three blocks, the last all 0x1A, and an empty file gives one. 1000 bytes give 7 + 1
  // = 8.
  for (const Case& c : {Case{0, 128, 1}, Case{1, 128, 1}, Case{256, 128, 3}, Case{130, 1024, 1},
                        Case{1024, 1024, 2}, Case{1000, 128, 8}}) {
    SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.block_size));
    Peer peer;
    ReceiverScript script;
    std::vector<uint8_t> data = data_of(c.size, 7);
    EXPECT_EQ(run(peer, script, data, c.block_size), xfer_ok);
    std::vector<Frame> blocks = script.blocks();
    ASSERT_EQ(blocks.size(), c.blocks);
    std::vector<uint8_t> sent;
    for (const Frame& f : blocks) sent.insert(sent.end(), f.bytes.begin() + 3, f.bytes.end() - 2);
    EXPECT_EQ(sent, padded(data, c.blocks * static_cast<std::size_t>(c.block_size)));
    // Report 0 is the start, so index c.blocks is the last block's report. It counts the filling
    // too: a file of 1 byte shows 128.
    EXPECT_EQ(peer.progress[c.blocks].bytes, static_cast<int32_t>(c.blocks * c.block_size));
  }
}

TEST(XmodemSend, BlockNumbersWrapFrom255ToZero) {
  Peer peer;
  ReceiverScript script;
  EXPECT_EQ(run(peer, script, data_of(300 * 128, 3)), xfer_ok);
  std::vector<Frame> blocks = script.blocks();
  // 300 full blocks and one of filling; the 256th, at index 255, is numbered 0 with 255 as its
  // complement.
  ASSERT_EQ(blocks.size(), 301u);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].bytes[1], static_cast<uint8_t>((i + 1) & 0xFF));
    EXPECT_EQ(blocks[i].bytes[2], static_cast<uint8_t>(255 - ((i + 1) & 0xFF)));
  }
  EXPECT_EQ(blocks[255].bytes[1], 0);
}

TEST(XmodemSend, ProgressOnAGoodTransfer) {
  Peer peer;
  ReceiverScript script;
  EXPECT_EQ(run(peer, script, data_of(200, 1)), xfer_ok);
  ASSERT_EQ(peer.progress.size(), 4u);
  EXPECT_EQ(peer.progress[0].blocks, 0);
  EXPECT_EQ(peer.progress[0].bytes, 0);
  EXPECT_TRUE(peer.progress[0].has_message);
  EXPECT_EQ(peer.progress[0].message, "");
  EXPECT_EQ(peer.progress[1].blocks, 1);
  EXPECT_EQ(peer.progress[1].bytes, 128);
  EXPECT_FALSE(peer.progress[1].has_message);
  EXPECT_EQ(peer.progress[2].blocks, 2);
  EXPECT_EQ(peer.progress[2].bytes, 256);
  EXPECT_EQ(peer.progress[3].blocks, -1);
  EXPECT_EQ(peer.progress[3].bytes, -1);
  EXPECT_EQ(peer.progress[3].message, "Transmission Successful");
}

// The receiver's start, as the bytes it sends after the sender's purge.
struct StartCase {
  const char* name;
  std::vector<uint8_t> line;
  bool error;
  XferResult result;
  bool cancel_sequence;
};

TEST(XmodemSend, Handshake) {
  std::vector<uint8_t> ten_others(10, 'x');
  // Two ways to the same result differ in what is sent: after silence the engine cancels, after
  // ten wrong characters it stops without a byte. CAN must be followed directly by CAN to cancel
  // here, so an 'x' between them lets the later 'C' start the transfer. The tenth character is
  // still looked at, which is why NAK after nine others succeeds.
  const StartCase cases[] = {
      {"silence", {}, false, xfer_initial_nak_timeout, true},
      {"ten other characters", ten_others, false, xfer_initial_nak_timeout, false},
      {"CAN CAN", {CAN, CAN}, false, xfer_receiver_cancelled, true},
      {"line error", {'C'}, true, xfer_line_error, true},
      {"CAN x CAN then C", {CAN, 'x', CAN, 'C'}, false, xfer_ok, false},
      {"nine others then NAK", {'1', '2', '3', '4', '5', '6', '7', '8', '9', NAK}, false, xfer_ok,
       false},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer;
    ReceiverScript script;
    script.attach(peer);
    script.crc = c.line.empty() || c.line.back() != NAK;
    if (!c.line.empty()) peer.deliver(c.line, 1500, c.error);
    std::FILE* f = file_with(data_of(10, 1));
    EXPECT_EQ(peer.send_file(128, f), c.result);
    std::fclose(f);
    EXPECT_EQ(peer.messages().back(), xfer_messages[c.result]);
    if (c.result != xfer_ok) {
      // No block may have gone out before a failed start: the sent bytes are the cancel or
      // nothing.
      EXPECT_EQ(peer.sent_bytes(), c.cancel_sequence ? cancel_sequence() : std::vector<uint8_t>{});
    }
  }
  // A minute of silence after the purge.
  Peer peer;
  std::FILE* f = file_with({});
  EXPECT_EQ(peer.send_file(128, f), xfer_initial_nak_timeout);
  std::fclose(f);
  // One second of clearing and 60 of waiting; the byte that goes out then is the first CAN.
  EXPECT_EQ(peer.sent.front().at, 61000);
}

// A receiver started at once sends its start while the sender is still clearing the line: a start
// character with quiet behind it is the request, and the first block follows it at once.
TEST(XmodemSend, StartDuringTheClearingIsTheRequest) {
  struct Arrival {
    int64_t at;
    std::vector<uint8_t> bytes;
  };
  struct Case {
    const char* name;
    std::vector<Arrival> line;
    int64_t first_block_at;
    bool crc;
  };
  // A start that arrives during the clearing counts once 100 ms pass with nothing behind it: 'C'
  // at 500 gives a block at 600. A further byte begins the quiet time anew, so 'C' at 0 and 50
  // gives 150, and the later character decides the check. A 'C' with CR and LF behind it is no
  // request; the one at 3000 comes after the clearing and is answered in the same millisecond.
  const Case cases[] = {
      {"C at once", {{0, {'C'}}}, 100, true},
      {"NAK after 300 ms", {{300, {NAK}}}, 400, false},
      {"keys, then C", {{0, bytes("1\r\n")}, {500, {'C'}}}, 600, true},
      {"C twice", {{0, {'C'}}, {50, {'C'}}}, 150, true},
      {"C as a key among others, the real C later", {{0, bytes("C\r\n")}, {3000, {'C'}}}, 3000, true},
      {"NAK then C: the last one asked", {{200, {NAK}}, {250, {'C'}}}, 350, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer;
    ReceiverScript script;
    script.attach(peer);
    script.crc = c.crc;
    // The arrivals are booked before the engine starts, so their times count from the making of
    // the peer, as Frame::at does.
    for (const Arrival& a : c.line) peer.deliver(a.bytes, a.at);
    std::vector<uint8_t> data = data_of(100, 3);
    std::FILE* f = file_with(data);
    EXPECT_EQ(peer.send_file(128, f), xfer_ok);
    std::fclose(f);
    std::vector<Frame> blocks = script.blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].at, c.first_block_at);
    EXPECT_EQ(blocks[0].bytes, block(SOH, 1, padded(data, 128), c.crc));
  }
}

TEST(XmodemSend, BlockNakedElevenTimesCancels) {
  Peer peer;
  ReceiverScript script;
  script.answer = [](const Frame&, std::size_t) { return std::vector<uint8_t>{NAK}; };
  EXPECT_EQ(run(peer, script, data_of(100, 1)), xfer_ack_timeout);
  EXPECT_EQ(script.blocks().size(), 11u);
  // Each of the 11 copies, the first and ten repeats, reports its own NAK; then the engine gives
  // up with the time-out message, though the line was never silent.
  std::vector<std::string> expected(11, "Block NAK Received");
  expected.push_back("Timed out waiting for data pack ACK");
  EXPECT_EQ(peer.messages(), expected);
  EXPECT_EQ(script.count(CAN), 8);
  EXPECT_EQ(script.count(BS), 8);
}

TEST(XmodemSend, UnansweredBlockIsSentAgainAfterTenSeconds) {
  Peer peer;
  ReceiverScript script;
  script.answer = [](const Frame&, std::size_t index) {
    return index < 2 ? std::vector<uint8_t>{} : std::vector<uint8_t>{ACK};
  };
  EXPECT_EQ(run(peer, script, data_of(100, 1)), xfer_ok);
  std::vector<Frame> blocks = script.blocks();
  ASSERT_EQ(blocks.size(), 3u);
  // A repeat carries the same number, so a receiver that did get the first copy can recognise it
  // and drop it.
  EXPECT_EQ(blocks[1].bytes, blocks[0].bytes);
  // Ten seconds without an answer, then a second of quiet line before the block goes again.
  EXPECT_EQ(blocks[1].at - blocks[0].at, 11000);
  EXPECT_EQ(peer.messages()[0], "Timed out waiting for data pack ACK");
  EXPECT_EQ(peer.messages()[1], "Timed out waiting for data pack ACK");
  EXPECT_EQ(peer.messages()[2], "Transmission Successful");
}

TEST(XmodemSend, SilenceAfterEveryCopyCancelsAfterEleven) {
  Peer peer;
  ReceiverScript script;
  script.answer = [](const Frame&, std::size_t) { return std::vector<uint8_t>{}; };
  EXPECT_EQ(run(peer, script, data_of(100, 1)), xfer_ack_timeout);
  // Silence has the same limit as NAK: one copy and ten repeats.
  EXPECT_EQ(script.blocks().size(), 11u);
  EXPECT_EQ(script.count(CAN), 8);
}

TEST(XmodemSend, AnswersWhileWaitingForTheBlocksAck) {
  struct Case {
    const char* name;
    std::vector<uint8_t> answer;
    XferResult result;
    std::size_t copies;
  };
  // Here an 'x' between two CANs does not undo the cancel, unlike during the handshake. One CAN
  // followed by ACK, or noise before the ACK, leaves the block accepted with no second copy.
  const Case cases[] = {
      {"CAN x CAN", {CAN, 'x', CAN}, xfer_receiver_cancelled, 1},
      {"CAN CAN", {CAN, CAN}, xfer_receiver_cancelled, 1},
      {"noise then ACK", {'x', 'y', ACK}, xfer_ok, 1},
      {"CAN then ACK", {CAN, ACK}, xfer_ok, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer;
    ReceiverScript script;
    script.answer = [&](const Frame& f, std::size_t) {
      return f.bytes.size() > 1 ? c.answer : std::vector<uint8_t>{ACK};
    };
    EXPECT_EQ(run(peer, script, data_of(100, 1)), c.result);
    EXPECT_EQ(script.blocks().size(), c.copies);
    EXPECT_EQ(peer.messages().back(), xfer_messages[c.result]);
    EXPECT_EQ(script.count(CAN), c.result == xfer_receiver_cancelled ? 8 : 0);
  }
}

TEST(XmodemSend, LineErrorOnTheAnswerIsShownAndWaitedPast) {
  Peer peer;
  ReceiverScript script;
  script.answer = [&](const Frame& f, std::size_t) {
    if (f.bytes.size() > 1) {
      // The flagged ACK must not count, though its value is right; the engine reports it and goes
      // on waiting for the plain one. Both are delivered here because a returned answer cannot
      // carry the flag, so the answer itself stays empty.
      peer.deliver({ACK}, 0, true);
      peer.deliver({ACK});
      return std::vector<uint8_t>{};
    }
    return std::vector<uint8_t>{ACK};
  };
  EXPECT_EQ(run(peer, script, data_of(100, 1)), xfer_ok);
  EXPECT_EQ(script.blocks().size(), 1u);
  EXPECT_EQ(peer.messages(), (std::vector<std::string>{"Received character error", "Transmission Successful"}));
}

TEST(XmodemSend, EotIsSentAgainUntilAck) {
  Peer peer;
  ReceiverScript script;
  script.answer = [](const Frame& f, std::size_t index) {
    // Frame 0 is the block and frames 1 to 3 are EOTs answered with NAK; the ACK for frame 4 ends
    // it after four EOTs.
    if (f.bytes[0] == EOT && index < 4) return std::vector<uint8_t>{NAK};
    return std::vector<uint8_t>{ACK};
  };
  EXPECT_EQ(run(peer, script, data_of(100, 1)), xfer_ok);
  EXPECT_EQ(script.count(EOT), 4);
  EXPECT_EQ(peer.drains, 1);
  for (const Frame& f : script.frames) {
    // The drain comes after the last block and before the first EOT, and the repeats do not drain
    // again.
    EXPECT_EQ(f.drains, f.bytes[0] == EOT ? 1 : 0);
  }
}

// Every block was acknowledged: a receiver that never answers the EOT (lrzsz's last ACK lost on a
// pseudo-terminal, a caller who hangs up as his program ends) has the whole file. EOT goes again
// after each 10 s of silence; after six the download ends as successful, a minute after the first.
TEST(XmodemSend, UnansweredEotIsSentAgainAndTheFileCountsAsSent) {
  Peer peer;
  ReceiverScript script;
  script.answer = [](const Frame& f, std::size_t) {
    return f.bytes[0] == EOT ? std::vector<uint8_t>{} : std::vector<uint8_t>{ACK};
  };
  EXPECT_EQ(run(peer, script, data_of(100, 1)), xfer_ok);
  EXPECT_EQ(peer.messages().back(), "Transmission Successful");
  EXPECT_EQ(script.count(EOT), 6);
  EXPECT_EQ(script.count(CAN), 0);
  std::vector<int64_t> eots;
  for (const Frame& f : script.frames) {
    if (f.bytes[0] == EOT) eots.push_back(f.at);
  }
  // Unlike a data block, which goes again after 11 s, a repeated EOT has no second of quiet line
  // in front of it. Six waits of 10 s make the 60 s checked below.
  for (std::size_t i = 1; i < eots.size(); ++i) EXPECT_EQ(eots[i] - eots[i - 1], 10000) << i;
  EXPECT_EQ(peer.now() - eots.front(), 60000);
}

// The line gone once an EOT is out (the caller's program ended and his connection closed): the
// file is sent. Gone before the first EOT went out, the modem is not online.
TEST(XmodemSend, LineGoneAfterTheEotCountsAsSent) {
  Peer peer;
  peer.fail_transmit_from = 135;  // the block is 133 bytes with its CRC, the first EOT the 134th
  ReceiverScript script;
  script.answer = [](const Frame& f, std::size_t) {
    return f.bytes[0] == EOT ? std::vector<uint8_t>{} : std::vector<uint8_t>{ACK};
  };
  EXPECT_EQ(run(peer, script, data_of(100, 1)), xfer_ok);
  // The second EOT is the call that fails, and a refused byte does not reach the script, so one is
  // counted.
  EXPECT_EQ(script.count(EOT), 1);
  EXPECT_EQ(peer.messages().back(), "Transmission Successful");
}

TEST(XmodemSend, FailedTransmitMeansNotOnline) {
  for (int from : {1, 50, 132, 133}) {  // header, data, check, EOT
    SCOPED_TRACE(from);
    Peer peer;
    peer.fail_transmit_from = from;
    ReceiverScript script;
    EXPECT_EQ(run(peer, script, data_of(100, 1)), xfer_not_online);
    EXPECT_EQ(peer.messages().back(), "Modem is not online");
    EXPECT_EQ(script.count(CAN), 0);
  }
}

TEST(XmodemSend, LocalCancelBeforeABlockAttempt) {
  Peer peer;
  // The first poll lets block 1 out, and the second stops block 2 before its header. The 200 bytes
  // of data are there to make a second block.
  peer.abort_from = 2;  // the second block
  ReceiverScript script;
  EXPECT_EQ(run(peer, script, data_of(200, 1)), xfer_user_cancelled);
  EXPECT_EQ(script.blocks().size(), 1u);
  EXPECT_EQ(script.count(CAN), 8);
  EXPECT_EQ(script.count(BS), 8);
  EXPECT_EQ(peer.messages().back(), "User cancelled the transfer");
}

TEST(XmodemSend, ReadErrorCancels) {
  Peer peer;
  ReceiverScript script;
  script.attach(peer);
  peer.deliver({'C'}, 1500);
  // Reading from a stream opened for writing fails with an error, which the engine must tell from
  // the end of an empty file: that would be a good transfer of one block of filling.
  std::FILE* unreadable = std::fopen("/dev/null", "wb");
  ASSERT_NE(unreadable, nullptr);
  EXPECT_EQ(peer.send_file(128, unreadable), xfer_read_error);
  std::fclose(unreadable);
  EXPECT_EQ(peer.messages().back(), "Error reading the file");
  // The file is read before the block's header goes out, so the cancel is all that the receiver
  // gets.
  EXPECT_EQ(peer.sent_bytes(), cancel_sequence());
}

TEST(XmodemSend, MissingCallbacksOrFile) {
  Peer peer;
  std::FILE* f = file_with({1, 2, 3});
  // The peer is needed although nothing is sent, since Peer::report writes to the living one. The
  // null abort and drain cause no failure of their own.
  EXPECT_EQ(xmodem_send(128, f, nullptr, Peer::receive, Peer::report, nullptr, nullptr),
            xfer_null_transmit);
  EXPECT_EQ(xmodem_send(128, f, Peer::transmit, nullptr, Peer::report, nullptr, nullptr),
            xfer_null_receive);
  EXPECT_EQ(xmodem_send(128, nullptr, Peer::transmit, Peer::receive, Peer::report, nullptr, nullptr),
            xfer_read_error);
  std::fclose(f);
  EXPECT_TRUE(peer.sent.empty());
  EXPECT_EQ(peer.messages(), (std::vector<std::string>{"NULL Transmit function pointer",
                                                       "NULL Receive function pointer",
                                                       "Error reading the file"}));
}

TEST(XmodemSend, WorksWithoutProgressAbortOrDrain) {
  Peer peer;
  ReceiverScript script;
  script.attach(peer);
  peer.deliver({'C'}, 1500);
  std::FILE* f = file_with(data_of(300, 1));
  EXPECT_EQ(xmodem_send(128, f, Peer::transmit, Peer::receive, nullptr, nullptr, nullptr), xfer_ok);
  std::fclose(f);
  // The third block holds the last 44 bytes.
  EXPECT_EQ(script.blocks().size(), 3u);
}

// "C" while the first block is unanswered: the receiver never saw it and still asks for a CRC
// start; the block goes again, with CRC even if the start had been a NAK.
TEST(XmodemSend, CrcStartWhileTheFirstBlockIsUnansweredSendsItAgain) {
  Peer peer;
  ReceiverScript script;
  script.answer = [&](const Frame&, std::size_t index) {
    if (index == 0) {
      // The script must switch before the next copy starts: the first was 132 bytes with a sum,
      // the second is 133 with a CRC, and the block number stays 1.
      script.crc = true;  // the next copy comes with a CRC
      return std::vector<uint8_t>{'C'};
    }
    return std::vector<uint8_t>{ACK};
  };
  std::vector<uint8_t> data = data_of(100, 1);
  EXPECT_EQ(run(peer, script, data, 128, NAK), xfer_ok);
  // A start request, not a NAK: the healthy transfer shows no fault.
  EXPECT_EQ(peer.messages(), (std::vector<std::string>{"Transmission Successful"}));
  std::vector<Frame> blocks = script.blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].bytes, block(SOH, 1, padded(data, 128), false));
  EXPECT_EQ(blocks[1].bytes, block(SOH, 1, padded(data, 128), true));
}

TEST(XmodemSend, CrcStartAfterTheFirstBlockIsIgnored) {
  Peer peer;
  ReceiverScript script;
  script.answer = [&](const Frame& f, std::size_t index) {
    // Index 1 is block 2. If its 'C' were taken as a start request, as for the first block, a
    // third block frame would appear.
    return (index == 1 && f.bytes.size() > 1) ? std::vector<uint8_t>{'C', ACK} : std::vector<uint8_t>{ACK};
  };
  EXPECT_EQ(run(peer, script, data_of(200, 1)), xfer_ok);
  EXPECT_EQ(script.blocks().size(), 2u);
}

}  // namespace
