// The D and U commands on the scripted line: a caller at a chosen level, a log, a temporary drive
// C: that is also the start-up directory, and a small XMODEM far end that answers what the host
// sends on the line.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/session_harness.h"

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The caller types each line a few seconds after the one before.
  void script(std::initializer_list<const char*> typed);
  // The log of the call so far.
  std::string log_text();
  // Everything the caller was sent since the last call.
  std::string sent() { return h_.sent(); }

  // The far end receives a download by XMODEM-CRC: it sends "C" start_ms from now, acknowledges
  // every block and the EOT, and keeps the data of the blocks.
  void receive_download(int64_t start_ms);
  // The far end sends data by XMODEM-CRC in 128-byte blocks when the host asks with "C"; with
  // cancel it answers the first "C" with CAN CAN instead.
  void send_upload(const std::string& data, bool cancel = false);
  std::string received;  // data of the blocks the far end received

  void add_protocol(const char* name, const char* download_batch, const char* upload_batch);

  platform::ScriptLine* line();

  SessionHarness h_;
  int sam_ = 0;  // level 10
  int ann_ = 0;  // level 5

 private:
  std::string pending_;
  bool armed_ = false;
  std::string upload_;
  std::size_t upload_at_ = 0;
  bool upload_done_ = false;
};
