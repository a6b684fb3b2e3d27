// The sender and the receiver against each other over a clean line.
#include <gtest/gtest.h>

#include <vector>

#include "xmodem_link.h"

namespace {

// What the receiver writes: the file, filled up with 0x1A to whole blocks, a whole block of fill
// when the length is already a whole number of blocks.
std::vector<uint8_t> filled(std::vector<uint8_t> data, std::size_t block) {
  // The + 1 gives the extra block: 1000 bytes in blocks of 128 make 7 + 1 blocks, 1024 bytes, and
  // 128 bytes make 2 blocks, 256 bytes.
  std::size_t blocks = data.size() / block + 1;
  data.resize(blocks * block, 0x1A);
  return data;
}

struct LoopCase {
  std::size_t size;
  int16_t block_size;
  bool checksum;
};

class XmodemLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(XmodemLoop, FileArrivesWholeWithItsFill) {
  const LoopCase& c = GetParam();
  std::vector<uint8_t> data = random_bytes(c.size, static_cast<uint32_t>(c.size) + 17);
  LinkOptions options;
  options.lose_crc_start = c.checksum;
  LinkOutcome out = run_link(data, c.block_size, options);

  EXPECT_EQ(out.sent, xfer_ok);
  EXPECT_EQ(out.received, xfer_ok);
  EXPECT_EQ(out.last_send_message, "Transmission Successful");
  EXPECT_EQ(out.last_receive_message, "Transmission Successful");
  // Makes sure the case ran in the mode it names, as the file would arrive whole in either.
  EXPECT_EQ(out.receiver_sent_nak, c.checksum);
  EXPECT_EQ(out.drains, 1);
  std::vector<uint8_t> expected = filled(data, c.block_size == 1024 ? 1024 : 128);
  ASSERT_EQ(out.file.size(), expected.size());
  EXPECT_TRUE(out.file == expected) << "received data differs";
}

std::vector<LoopCase> loop_cases() {
  std::vector<LoopCase> cases;
  // The sizes sit on both sides of a block edge, and 300 * 128 needs 301 blocks, more than
  // XMODEM's one-byte block number can count, so it must wrap.
  const std::size_t sizes[] = {0, 1, 127, 128, 129, 1000, 300 * 128, 1024 * 1024};
  for (std::size_t size : sizes) {
    cases.push_back({size, 128, false});
    cases.push_back({size, 128, true});
    cases.push_back({size, 1024, false});
  }
  cases.push_back({300 * 1024 + 5, 1024, true});
  return cases;
}

// GoogleTest wants unique names of letters, digits and underscores; size, block and check together
// keep them apart, as in 1000_1K_crc.
std::string case_name(const ::testing::TestParamInfo<LoopCase>& info) {
  const LoopCase& c = info.param;
  return std::to_string(c.size) + (c.block_size == 1024 ? "_1K" : "_128") +
         (c.checksum ? "_checksum" : "_crc");
}

INSTANTIATE_TEST_SUITE_P(Sizes, XmodemLoop, ::testing::ValuesIn(loop_cases()), case_name);

TEST(XmodemLoopTest, AnyBlockSizeOtherThan1024SendsSmallBlocks) {
  std::vector<uint8_t> data = random_bytes(200, 3);
  // 200 bytes fill two small blocks, 256 bytes; a block size of 512 taken literally would give
  // 512.
  LinkOutcome out = run_link(data, 512);
  EXPECT_EQ(out.received, xfer_ok);
  EXPECT_EQ(out.file, filled(data, 128));
}

}  // namespace
