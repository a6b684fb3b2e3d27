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

void TelnetCodec::decode(const uint8_t* bytes, std::size_t n, ByteQueue& data) {
  if (telnet_ == nullptr || n == 0) return;
  data_ = &data;
  telnet_recv(telnet_, reinterpret_cast<const char*>(bytes), n);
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
  if (data_ == nullptr || in_long_subnegotiation_) return;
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
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR:
      // libtelnet keeps a subnegotiation of up to 16 KB; at that size it gives up on it and takes
      // the rest as data. The rest is skipped here instead, up to its IAC SE.
      if (event->error.errcode == TELNET_EOVERFLOW) self->in_long_subnegotiation_ = true;
      break;
    case TELNET_EV_IAC:
      if (event->iac.cmd == TELNET_SE) self->in_long_subnegotiation_ = false;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      self->in_long_subnegotiation_ = false;  // its IAC SE, though an IAC SB came in between
      break;
    default:
      break;  // other negotiation results, subnegotiations, warnings: nothing to do
  }
}

}  // namespace platform
