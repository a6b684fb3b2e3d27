// Feeds arbitrary configuration files to the reader, first reads and re-reads alike.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "config/config_reader.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/tables.h"

// The lowest bit of the first byte picks first read or re-read, and the rest is read as the file
// once settings, tables and session are set up afresh.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> copy(data + 1, data + size);
  const int first_read = data[0] & 1;
  set_default_settings(settings);
  init_tables(0);
  session = SessionState{};
  // A one-byte input leaves no text, and fmemopen may refuse a zero length.
  if (copy.empty()) copy.push_back('\n');
  std::FILE* file = fmemopen(copy.data(), copy.size(), "r");
  if (file == nullptr) return 0;
  read_config_file(file, first_read);
  std::fclose(file);
  return 0;
}
