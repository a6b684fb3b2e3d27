// A growing FIFO of bytes for the line backends: appended at the back, taken from the front in
// blocks, compacted as it goes so that its storage stays about as large as its content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

class ByteQueue {
 public:
  std::size_t size() const { return data_.size() - head_; }
  bool empty() const { return size() == 0; }
  const uint8_t* front() const { return data_.data() + head_; }

  void append(const uint8_t* bytes, std::size_t n) {
    if (n == 1) {
      data_.push_back(bytes[0]);  // a UART's byte at a time: the common case
    } else if (n > 1) {
      data_.insert(data_.end(), bytes, bytes + n);
    }
  }
  void append(const char* text) { append(reinterpret_cast<const uint8_t*>(text), std::strlen(text)); }
  void push(uint8_t b) { data_.push_back(b); }

  // Removes up to n bytes from the front.
  void drop(std::size_t n) {
    head_ += n < size() ? n : size();
    if (head_ == data_.size()) {
      data_.clear();
      head_ = 0;
    } else if (head_ >= 65536 && head_ * 2 >= data_.size()) {
      data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }
  // Copies up to max bytes from the front into out and removes them; returns the count.
  std::size_t take(uint8_t* out, std::size_t max) {
    std::size_t n = max < size() ? max : size();
    if (n > 0) std::memcpy(out, front(), n);
    drop(n);
    return n;
  }
  void clear() {
    data_.clear();
    head_ = 0;
  }

 private:
  std::vector<uint8_t> data_;
  std::size_t head_ = 0;
};

}  // namespace platform
