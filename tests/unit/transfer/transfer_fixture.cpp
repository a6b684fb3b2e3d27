/*
 * Sets up the caller, the log and the protocol table for the transfer tests, and plays the
 * caller's side of XMODEM. The far end is a handler on the line's on_transmit: the host's bytes
 * come in, and the answers are injected back as the caller's input. receive_download() and
 * send_upload() install their handlers in the same place, so the later call replaces the earlier
 * one, and a test that wraps a handler must do so after installing it.
 */
#include "transfer/transfer_fixture.h"

#include "config/text.h"
#include "log/activity_log.h"
#include "platform/line/line.h"
#include "transfer/xmodem.h"

namespace {

constexpr char SOH = 0x01, EOT = 0x04, ACK = 0x06, CAN = 0x18;

// Builds SOH, the number, its complement, the data and the CRC with its high byte first. Block 1
// starts 01 01 FE, and 128 data bytes make 133 in all.
std::string crc_block(uint8_t number, const std::string& data) {
  std::string block(1, SOH);
  block += static_cast<char>(number);
  block += static_cast<char>(255 - number);
  uint16_t crc = 0;
  for (char c : data) {
    block += c;
    crc = crc16_update(crc, static_cast<uint8_t>(c));
  }
  block += static_cast<char>(crc >> 8);
  block += static_cast<char>(crc & 0xFF);
  return block;
}

}  // namespace

void TransferTest::SetUp() {
  sam_ = h_.add_user("Sam", "Sysop", "s", 10);
  ann_ = h_.add_user("Ann", "Lee", "a", 5);
  settings.sysop_level = 10;
  settings.log_mode = 1;
  settings.com_port = 1;
  session.user_index = static_cast<int16_t>(ann_);
  session.text_colour = session.frame_colour = session.title_colour = 7;
  char first[] = "Ann";
  char last[] = "Lee";
  log_logon(first, last);
}

void TransferTest::TearDown() {
  // The handlers hold pointers to this fixture, and some to a test's locals, so they are removed
  // before the harness closes the line.
  line()->on_transmit = nullptr;
}

platform::ScriptLine* TransferTest::line() { return h_.line(); }

void TransferTest::script(std::initializer_list<const char*> typed) {
  // Times count from this call: three answers arrive at 2000, 4500 and 7000 ms.
  int64_t at = 2000;
  for (const char* t : typed) {
    h_.type(t, at);
    at += 2500;
  }
}

std::string TransferTest::log_text() {
  std::string text = h_.drive.read("PELICOVE.TMP");
  std::string out;
  for (char c : text) {
    // Dropping carriage returns lets the tests compare lines ending in a plain newline.
    if (c != '\r') out += c;
  }
  return out;
}

void TransferTest::receive_download(int64_t start_ms) {
  h_.type("C", start_ms);
  line()->on_transmit = [this](platform::ScriptLine& l, const std::string& bytes) {
    pending_ += bytes;
    for (;;) {
      // Text before the first block header is the host's own.
      const std::size_t start = pending_.find_first_of(std::string("\x01\x02\x04", 3));
      if (start == std::string::npos) {
        pending_.clear();
        return;
      }
      pending_.erase(0, start);
      if (pending_[0] == EOT) {
        pending_.erase(0, 1);
        l.inject(std::string(1, ACK));
        continue;
      }
      const std::size_t size = pending_[0] == SOH ? 128 : 1024;
      // A block is three header bytes, the data and two CRC bytes, 133 or 1029 in all; a partial
      // one waits in pending_ for the next write.
      if (pending_.size() < size + 5) return;
      received += pending_.substr(3, size);
      pending_.erase(0, size + 5);
      l.inject(std::string(1, ACK));
    }
  };
}

void TransferTest::send_upload(const std::string& data, bool cancel) {
  upload_ = data;
  upload_at_ = 0;
  upload_done_ = false;
  armed_ = false;
  line()->on_transmit = [this, cancel](platform::ScriptLine& l, const std::string& bytes) {
    // The host's texts contain the letter C, which would pass for a request, so nothing is
    // answered until the prompt has gone by.
    if (!armed_) {
      pending_ += bytes;
      armed_ = pending_.find("Begin your Upload... (CTRL-X to Abort)") != std::string::npos;
      if (armed_) pending_.clear();
      return;
    }
    for (char c : bytes) {
      if (c == 'C' && upload_at_ == 0) {
        if (cancel) {
          l.inject(std::string(2, CAN));
          return;
        }
      } else if (c != ACK) {
        continue;
      }
      if (upload_done_) continue;
      // An empty upload still sends one block of filler on the first "C"; the ACK for it then
      // brings the EOT.
      if (upload_at_ >= upload_.size() && !(upload_.empty() && upload_at_ == 0 && c == 'C')) {
        l.inject(std::string(1, EOT));
        upload_done_ = true;
        continue;
      }
      std::string data = upload_.substr(upload_at_, 128);
      data.resize(128, '\x1A');
      // Advancing first makes the numbers start at 1: 128 / 128. The cast wraps them after 255.
      upload_at_ += 128;
      l.inject(crc_block(static_cast<uint8_t>(upload_at_ / 128), data));
    }
  };
}

void TransferTest::add_protocol(const char* name, const char* download_batch, const char* upload_batch) {
  // protocol_last is the index of the last entry in use, so it is raised before the new entry is
  // filled.
  ExternalProtocol& p = settings.protocols[static_cast<std::size_t>(++settings.protocol_last)];
  copy_text(p.display_name, " ");
  append_text(p.display_name, name);
  append_text(p.display_name, " ");
  copy_text(p.download_batch, download_batch);
  copy_text(p.upload_batch, upload_batch);
}
