/*
 * Turns host file names into 8.3 names and matches them against DOS wildcard patterns.
 * dos_assign_names makes two passes over a sorted index: names that already fit 8.3 claim their
 * upper-cased form, then the rest get numbered aliases, both passes sharing one set of taken
 * names. dos_pattern_match lays pattern and name out as two 11-character records and compares them
 * place by place. Nothing is kept between calls, and case is changed for ASCII letters only,
 * whatever the locale.
 */
#include "platform/dos/dos_names.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

namespace platform {

namespace {

bool ascii_alnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// An empty field fails, so "README." and ".TXT" are not 8.3 names. A second dot lands in the
// extension field and fails there, since dos_name_char refuses dots.
bool valid_field(std::string_view field, std::size_t max) {
  if (field.empty() || field.size() > max) return false;
  for (char c : field) {
    if (!dos_name_char(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The characters of a host name that go into an alias: spaces dropped, letters upper-cased,
// characters DOS does not allow replaced by "_".
std::string alias_chars(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ') continue;
    unsigned char u = static_cast<unsigned char>(c);
    // Works byte by byte: a UTF-8 letter of two bytes becomes "__".
    out.push_back(dos_name_char(u) ? upper_ascii(c) : '_');
  }
  return out;
}

// Splits a host name into the base and extension that its alias is made of: leading dots dropped,
// the extension after the last dot, other dots dropped from the base.
void alias_parts(const std::string& name, std::string& base, std::string& ext) {
  std::size_t start = name.find_first_not_of('.');
  std::string rest = start == std::string::npos ? std::string() : name.substr(start);
  // ".bashrc" has lost its leading dot by now, so it has no extension. "a.tar.gz" gives base
  // "ATAR" and extension "GZ".
  std::size_t dot = rest.rfind('.');
  std::string raw_base = dot == std::string::npos ? rest : rest.substr(0, dot);
  std::string raw_ext = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
  raw_base.erase(std::remove(raw_base.begin(), raw_base.end(), '.'), raw_base.end());
  base = alias_chars(raw_base);
  ext = alias_chars(raw_ext).substr(0, 3);
  // Keeps at least one character before the "~": a name made only of dots, such as "...", becomes
  // "_~1".
  if (base.empty()) base.push_back('_');
}

// A name or pattern in the 11 characters of the DOS directory entry: 8 of name, 3 of extension,
// padded with blanks.
struct Fields {
  char c[11];
};

Fields name_fields(std::string_view name) {
  Fields f;
  std::fill(std::begin(f.c), std::end(f.c), ' ');
  // Splitting these at the first dot would leave all blanks, so the dots themselves go into the
  // name field.
  if (name == "." || name == "..") {
    for (std::size_t i = 0; i < name.size(); ++i) f.c[i] = '.';
    return f;
  }
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  for (std::size_t i = 0; i < base.size() && i < 8; ++i) f.c[i] = upper_ascii(base[i]);
  for (std::size_t i = 0; i < ext.size() && i < 3; ++i) f.c[8 + i] = upper_ascii(ext[i]);
  return f;
}

void fill_pattern_field(std::string_view part, char* out, std::size_t width) {
  std::size_t n = 0;
  for (char c : part) {
    if (n == width) break;
    if (c == '*') {
      while (n < width) out[n++] = '?';
      break;
    }
    out[n++] = upper_ascii(c);
  }
}

Fields pattern_fields(std::string_view pattern) {
  Fields f;
  std::fill(std::begin(f.c), std::end(f.c), ' ');
  std::size_t dot = pattern.find('.');
  if (dot == std::string_view::npos) {
    fill_pattern_field(pattern, f.c, 8);
    if (pattern.find('*') != std::string_view::npos) std::fill(f.c + 8, f.c + 11, '?');
    return f;
  }
  fill_pattern_field(pattern.substr(0, dot), f.c, 8);
  fill_pattern_field(pattern.substr(dot + 1), f.c + 8, 3);
  return f;
}

}  // namespace

bool dos_name_char(unsigned char c) {
  if (ascii_alnum(c)) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '(': case ')':
    case '-': case '@': case '^': case '_': case '`': case '{': case '}': case '~':
      return true;
    default:
      return false;
  }
}

bool dos_valid_short_name(std::string_view name) {
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return valid_field(name, 8);
  return valid_field(name.substr(0, dot), 8) && valid_field(name.substr(dot + 1), 3);
}

std::string dos_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_ascii(c);
  return out;
}

std::vector<std::string> dos_assign_names(const std::vector<std::string>& host_names) {
  std::vector<std::size_t> order(host_names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorting indices rather than names lets the result keep the caller's order, while the numbering
  // does not depend on the order in which the directory was read.
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });

  std::vector<std::string> names(host_names.size());
  std::set<std::string> taken;
  for (std::size_t i : order) {
    if (!dos_valid_short_name(host_names[i])) continue;
    std::string upper = dos_upper(host_names[i]);
    // Of "README" and "readme" the first in byte order wins; the other stays empty here and
    // becomes "README~1" in the second pass.
    if (taken.insert(upper).second) names[i] = upper;
  }
  // Next number to try for each alias stem, so a directory of many similar names costs no more
  // than one pass.
  std::map<std::string, unsigned long> next_number;
  // Must follow the first pass, so that an alias cannot take a name a real 8.3 entry holds: beside
  // an existing "LONGFI~1.TXT", "longfilename.txt" becomes "LONGFI~2.TXT".
  for (std::size_t i : order) {
    if (!names[i].empty()) continue;
    std::string base;
    std::string ext;
    alias_parts(host_names[i], base, ext);
    std::string stem = base.substr(0, 6);
    stem += '.';
    stem += ext;
    // A new stem starts at 0 and is incremented before use, so its first alias is "~1".
    unsigned long& n = next_number[stem];
    for (;;) {
      ++n;
      std::string suffix(1, '~');
      suffix += std::to_string(n);
      // The base shrinks as the number grows, to stay within 8 characters: number 10 gives
      // "LONGF~10".
      std::size_t keep = suffix.size() < 8 ? 8 - suffix.size() : 0;
      std::string candidate = base.substr(0, keep);
      candidate += suffix;
      if (!ext.empty()) {
        candidate += '.';
        candidate += ext;
      }
      // The shared set is still needed beside the counters, because different stems can meet:
      // "LONGFI" and "LONGF" both reach "LONGF~10".
      if (taken.insert(candidate).second) {
        names[i] = candidate;
        break;
      }
    }
  }
  return names;
}

bool dos_has_wildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

bool dos_pattern_match(std::string_view pattern, std::string_view name) {
  Fields p = pattern_fields(pattern);
  Fields n = name_fields(name);
  for (int i = 0; i < 11; ++i) {
    // "?" also accepts the blank padding, so "A?.TXT" matches "A.TXT". Both sides were upper-cased
    // when the fields were filled.
    if (p.c[i] != '?' && p.c[i] != n.c[i]) return false;
  }
  return true;
}

}  // namespace platform
