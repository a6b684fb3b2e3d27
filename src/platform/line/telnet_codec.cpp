#include "platform/line/telnet_codec.h"

#include <cstddef>  // Debian's libtelnet.h uses size_t without including it
#include <cstring>
#include <libtelnet.h>

namespace platform {

namespace {

const telnet_telopt_t our_options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetCodec::TelnetCodec(ByteQueue& wire) : wire_(wire) {
  telnet_ = telnet_init(our_options, &TelnetCodec::on_event, 0, this);
}

TelnetCodec::~TelnetCodec() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetCodec::start() {
  if (telnet_ == nullptr) return;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
}

// libtelnet keeps a subnegotiation in a buffer of at most 16 KB; a longer one overflows it, and
// libtelnet then takes the rest as data. So a subnegotiation reaches libtelnet with at most
// subnegotiation_kept bytes of its contents (more than any option we take needs); the rest is
// dropped here, up to its IAC SE. The commands around it pass unchanged.
std::size_t TelnetCodec::trim_subnegotiations(const uint8_t* bytes, std::size_t n, uint8_t* out) {
  constexpr uint8_t iac = TELNET_IAC;
  std::size_t kept = 0;
  const auto pass = [&](uint8_t b) { out[kept++] = b; };
  // After IAC: the command byte decides what follows.
  const auto after_iac = [&](uint8_t b) {
    if (b == TELNET_SB) return Scan::sb_option;
    if (b >= TELNET_WILL && b <= TELNET_DONT) return Scan::option;
    return Scan::data;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    switch (scan_) {
      case Scan::data:
        pass(b);
        if (b == iac) scan_ = Scan::iac;
        break;
      case Scan::iac:
        pass(b);
        scan_ = after_iac(b);
        break;
      case Scan::option:
        pass(b);
        scan_ = Scan::data;
        break;
      case Scan::sb_option:
        pass(b);
        sb_length_ = 0;
        scan_ = Scan::sb_data;
        break;
      case Scan::sb_data:
        if (b == iac) {
          scan_ = Scan::sb_iac;  // passed with the byte after it
        } else if (sb_length_ < subnegotiation_kept) {
          pass(b);
          ++sb_length_;
        }
        break;
      case Scan::sb_iac:
        if (b == iac) {  // an escaped 0xFF inside
          if (sb_length_ < subnegotiation_kept) {
            pass(iac);
            pass(iac);
            ++sb_length_;
          }
          scan_ = Scan::sb_data;
        } else {  // IAC SE, or a command that ends it anyway
          pass(iac);
          pass(b);
          scan_ = b == TELNET_SE ? Scan::data : after_iac(b);
        }
        break;
    }
  }
  return kept;
}

void TelnetCodec::decode(const uint8_t* bytes, std::size_t n, ByteQueue& data) {
  if (telnet_ == nullptr || n == 0) return;
  data_ = &data;
  uint8_t trimmed[1024];
  while (n > 0) {
    const std::size_t part = n < sizeof trimmed / 2 ? n : sizeof trimmed / 2;  // at most doubles
    const std::size_t kept = trim_subnegotiations(bytes, part, trimmed);
    if (kept > 0) telnet_recv(telnet_, reinterpret_cast<const char*>(trimmed), kept);
    bytes += part;
    n -= part;
  }
  data_ = nullptr;
}

void TelnetCodec::encode(const uint8_t* bytes, std::size_t n) {
  if (telnet_ == nullptr) return;
  // What telnet_send does, without an event for every run between two 0xFF bytes: each run goes
  // onto the wire whole, and each 0xFF goes as IAC IAC. A transfer's block is mostly such runs.
  constexpr uint8_t iac = 0xFF;
  while (n > 0) {
    const auto* found = static_cast<const uint8_t*>(std::memchr(bytes, iac, n));
    const std::size_t run = found != nullptr ? static_cast<std::size_t>(found - bytes) + 1 : n;
    wire_.append(bytes, run);
    if (found != nullptr) wire_.push(iac);
    bytes += run;
    n -= run;
  }
}

void TelnetCodec::received(const uint8_t* bytes, std::size_t n) {
  if (data_ == nullptr) return;
  if (caller_binary_) {
    data_->append(bytes, n);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t b = bytes[i];
    if (after_cr_ && (b == 0 || b == '\n')) {
      after_cr_ = false;
      continue;  // CR NUL and CR LF are one CR
    }
    after_cr_ = b == '\r';
    data_->push(b);
  }
}

void TelnetCodec::on_event(telnet_t*, telnet_event_t* event, void* user) {
  auto* self = static_cast<TelnetCodec*>(user);
  switch (event->type) {
    case TELNET_EV_DATA:
      self->received(reinterpret_cast<const uint8_t*>(event->data.buffer), event->data.size);
      break;
    case TELNET_EV_SEND:
      self->wire_.append(reinterpret_cast<const uint8_t*>(event->data.buffer), event->data.size);
      break;
    case TELNET_EV_WILL:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) self->caller_binary_ = true;
      break;
    case TELNET_EV_WONT:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) self->caller_binary_ = false;
      break;
    default:
      break;  // other negotiation results, subnegotiations, warnings: nothing to do
  }
}

}  // namespace platform
