// DOS names: the 8.3 form, the short aliases given to names that do not fit it, and the matching of
// DOS wildcard patterns. Pure functions on strings; nothing here touches the file system.
//
// Every entry of a host directory gets one DOS name, unique within the directory. A name that is a
// valid 8.3 name apart from case keeps it, upper-cased. Every other name (too long, several dots,
// characters DOS does not allow, a leading dot, or a case variant of a name already taken) gets an
// alias the way DOS-compatible systems make them: up to six characters of the name, "~" and a number,
// and up to three characters of the last extension ("LONGFI~1.TXT"). Names are handed out in byte
// order of the host names, the 8.3 names first, so the same directory always gives the same aliases.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Characters a DOS name may hold besides letters and digits.
bool dos_name_char(unsigned char c);
// True when name, upper-cased, is a valid 8.3 name: 1 to 8 name characters, optionally a dot and 1
// to 3 more. "." and ".." are not.
bool dos_valid_short_name(std::string_view name);
// ASCII upper case.
std::string dos_upper(std::string_view text);
// The DOS names of a directory's entries, in the order of host_names (which must not hold "." or
// ".." and must not repeat a name).
std::vector<std::string> dos_assign_names(const std::vector<std::string>& host_names);

// True when the pattern holds "*" or "?".
bool dos_has_wildcards(std::string_view pattern);
// Matches a DOS name (8.3, or "." / "..") against a pattern the way DOS does, on the 8+3 character
// fields: "?" matches any character or the end of a field, "*" fills the rest of its field with "?",
// and characters after a "*" in the same field are ignored. Comparison ignores case. "*.*" matches
// every name, with or without extension; "*." only names without one. A pattern without a dot that
// holds a "*" also matches any extension, so "*" and "READ*" match "README.TXT" as users expect; a
// pattern without a dot or "*" matches names without extension only.
bool dos_pattern_match(std::string_view pattern, std::string_view name);

}  // namespace platform
