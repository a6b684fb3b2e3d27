#include "transfer/status_window.h"

#include <cstdio>
#include <string>

#include "config/session_state.h"
#include "config/settings.h"
#include "config/text.h"
#include "platform/video/conio.h"
#include "video/screen_fixture.h"

namespace {

class StatusWindow : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    set_default_settings(settings);
    session = SessionState{};
    session.local_logon = 1;
    session.text_colour = session.frame_colour = session.title_colour = 7;
    copy_text(settings.users[0].first_name, "Ann");
    copy_text(settings.users[0].last_name, "Lee");
    session.user_index = 0;
  }
  // The text of a row between two columns.
  static std::string cells(int r, int from, int to) { return row(r).substr(from - 1, to - from + 1); }
  static std::string padded_row(int r) {
    std::string text = row(r);
    text.resize(80, ' ');
    return text;
  }
};

TEST_F(StatusWindow, LabelsAndUserLine) {
  open_download_window("\n\n\tReady to send X : 1 bytes; 1 XModem blocks\n");
  EXPECT_EQ(char_at(5, 10), 0xC9);  // double-line frame
  EXPECT_EQ(char_at(14, 69), 0xBC);
  EXPECT_EQ(padded_row(7).substr(11, 15), "# Blks Sent  : ");
  EXPECT_EQ(padded_row(8).substr(11, 15), "# Bytes Sent : ");
  EXPECT_EQ(padded_row(10).substr(11, 15), "     Status  : ");
  EXPECT_EQ(padded_row(12).substr(11, 26), "        User : Ann Lee    ");
  close_window();
  open_upload_window("text");
  EXPECT_EQ(padded_row(7).substr(11, 15), "# Blks Rcvd  : ");
  EXPECT_EQ(padded_row(8).substr(11, 15), "# Bytes Rcvd : ");
}

TEST_F(StatusWindow, CountsAndMessages) {
  open_download_window("text");
  show_progress(0, 0, "");
  EXPECT_EQ(padded_row(7).substr(26, 3), "0  ");
  EXPECT_EQ(padded_row(8).substr(26, 3), "0  ");
  show_progress(-1, -1, "Timed out waiting for initial NAK");
  EXPECT_EQ(padded_row(10).substr(26, 33), "Timed out waiting for initial NAK");
  EXPECT_EQ(padded_row(7).substr(26, 3), "0  ");
  show_progress(12, 1536, nullptr);
  EXPECT_EQ(padded_row(7).substr(26, 3), "12 ");
  EXPECT_EQ(padded_row(8).substr(26, 5), "1536 ");
  // The status field is blanked 31 wide: a longer message leaves its tail.
  EXPECT_EQ(padded_row(10).substr(26, 33), std::string(31, ' ') + "AK");
  show_progress(-1, -1, "Block NAK Received");
  EXPECT_EQ(padded_row(10).substr(26, 18), "Block NAK Received");
}

// Headless, the window's messages are plain lines, each begun on a line of its own (the line that
// was open, the "Begin your ..." prompt of a mirrored screen, is ended, and no blank line is made
// where none was open); the counts stay off them.
TEST_F(StatusWindow, MessagesAreLinesOfTheirOwnWhenHeadless) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  platform::con_set_plain_output(out);
  const bool was = platform::con_set_plain_echo(true);
  platform::con_plain_line("Caller from 127.0.0.1:4000");  // no line open
  show_progress(-1, -1, "Transmission Successful");
  open_download_window("text");  // its prompt is left open
  start_progress_bar(1000);
  show_progress(0, 0, "");
  show_progress(-1, -1, "Block NAK Received");
  show_progress(1, 128, nullptr);
  show_progress(-1, -1, "Block NAK Received");
  show_progress(-1, -1, "Timed out waiting for SOH");
  std::fflush(out);
  std::string text;
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
  EXPECT_EQ(text, "Caller from 127.0.0.1:4000\nTransmission Successful\n\ntext\n\tBegin your Download... "
                  "(CTRL-X to Abort)\nBlock NAK Received\nBlock NAK Received\nTimed out waiting for SOH");
  // On the screen the message stands in its field as before.
  EXPECT_EQ(padded_row(10).substr(26, 26), "Timed out waiting for SOH ");
  platform::con_set_plain_echo(was);
  platform::con_set_plain_output(nullptr);
  std::fclose(out);
}

TEST_F(StatusWindow, ProgressBarShowsShareAndRate) {
  open_download_window("text");
  start_progress_bar(1000);
  EXPECT_NE(padded_row(13).find("  0%"), std::string::npos) << padded_row(13);
  clock_.advance(1000);
  show_progress(4, 512, nullptr);
  EXPECT_NE(padded_row(13).find(" 51%  512 bytes/s"), std::string::npos) << padded_row(13);
  clock_.advance(1000);
  show_progress(8, 1024, nullptr);
  show_progress(-1, -1, "Transmission Successful");
  EXPECT_NE(padded_row(13).find("100%  512 bytes/s"), std::string::npos) << padded_row(13);
  EXPECT_EQ(char_at(13, 10), 0xBA);  // the frame stays
  EXPECT_EQ(char_at(13, 69), 0xBA);
  close_window();

  open_upload_window("text");
  start_progress_bar(-1);
  clock_.advance(2000);
  show_progress(3, 384, nullptr);
  EXPECT_NE(padded_row(13).find("384 bytes so far  192 bytes/s"), std::string::npos) << padded_row(13);
}

// The last block's count is shown as a full bar at once, though it comes sooner after the last
// redraw than the bar is redrawn: the host then waits for the answer to its end of file, and the
// bar stood at 0% (157 of 157 blocks sent within the first redraw interval) or 55% (2 of 2).
TEST_F(StatusWindow, ProgressBarIsFullWhenTheLastBlockIsCounted) {
  struct Case {
    int32_t total;
    int32_t blocks;
    int64_t step_ms;  // between blocks
  };
  for (const Case c : {Case{20000, 157, 0}, Case{200, 2, 300}, Case{1024, 8, 1}}) {
    open_download_window("text");
    start_progress_bar(c.total);
    for (int32_t b = 1; b <= c.blocks; ++b) {
      clock_.advance(c.step_ms);
      show_progress(b, b * 128, nullptr);
    }
    EXPECT_NE(padded_row(13).find("100%"), std::string::npos) << c.total << ": " << padded_row(13);
    close_window();
  }
  // Short of the end the bar keeps its pace: a block within the interval is not redrawn.
  open_download_window("text");
  start_progress_bar(1000);
  show_progress(1, 128, nullptr);
  EXPECT_NE(padded_row(13).find("  0%"), std::string::npos) << padded_row(13);
}

TEST_F(StatusWindow, NeverAborts) { EXPECT_EQ(never_abort(), 0); }

}  // namespace
