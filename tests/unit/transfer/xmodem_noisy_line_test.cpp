// The sender and the receiver over a line that flips and drops bytes, in CRC mode: every transfer
// either arrives exact or fails with the engine's own message; none ends complete with wrong data.
#include <gtest/gtest.h>

#include <vector>

#include "xmodem_link.h"

namespace {

struct NoisyCase {
  double flip_rate;
  double drop_rate;
  std::size_t size;
  int16_t block_size;
  uint32_t runs;
};

class XmodemNoisyLine : public ::testing::TestWithParam<NoisyCase> {};

TEST_P(XmodemNoisyLine, NeverCompleteWithWrongData) {
  const NoisyCase& c = GetParam();
  std::size_t block = c.block_size == 1024 ? 1024 : 128;
  int complete = 0;
  int recovered = 0;
  for (uint32_t seed = 1; seed <= c.runs; ++seed) {
    std::vector<uint8_t> data = random_bytes(c.size, seed * 31u);
    std::vector<uint8_t> expected = data;
    expected.resize((data.size() / block + 1) * block, 0x1A);
    LinkOptions options;
    options.flip_rate = c.flip_rate;
    options.drop_rate = c.drop_rate;
    options.seed = seed;
    options.trace = getenv("XMODEM_TRACE_SEED") != nullptr && std::to_string(seed) == getenv("XMODEM_TRACE_SEED");
    LinkOutcome out = run_link(data, c.block_size, options);
    if (options.trace) std::fputs(out.trace.c_str(), stderr);
    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_GE(out.received, 0);
    ASSERT_LT(out.received, xfer_result_count);
    if (out.received == xfer_ok) {
      ++complete;
      if (out.receive_messages.size() > 1) ++recovered;
      ASSERT_EQ(out.file.size(), expected.size());
      ASSERT_TRUE(out.file == expected) << "complete with wrong data";
    } else {
      EXPECT_EQ(out.last_receive_message, xfer_messages[out.received]);
      // What was written is the start of the file, never anything else.
      ASSERT_LE(out.file.size(), expected.size());
      ASSERT_TRUE(std::equal(out.file.begin(), out.file.end(), expected.begin()));
    }
    EXPECT_EQ(out.last_send_message, xfer_messages[out.sent]);
  }
  // The engines get past line errors: transfers that met errors still completed.
  EXPECT_GT(complete, 0);
  EXPECT_GT(recovered, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, XmodemNoisyLine,
    ::testing::Values(NoisyCase{0.002, 0.0, 8000, 128, 100}, NoisyCase{0.0, 0.001, 60000, 128, 10},
                      NoisyCase{0.005, 0.005, 4000, 128, 200},
                      NoisyCase{0.003, 0.003, 20000, 128, 40},
                      NoisyCase{0.0005, 0.0005, 60000, 1024, 10}));

}  // namespace
