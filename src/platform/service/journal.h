// Whether the host's standard output is a stream into the journal (systemd's JOURNAL_STREAM names
// that stream's device and inode), and the priority prefixes journald reads from such a stream.
#pragma once

namespace platform {

// Syslog priorities the host gives its lines: errors (an abort and its reason) and warnings.
enum class LinePriority { normal, warning, error };

// True when standard output is the stream JOURNAL_STREAM names (taken once, at the first call).
bool output_to_journal();

// The prefix ("<3>", "<4>") a line of this priority carries into the journal; "" for a normal
// line or when the output does not go to the journal.
const char* journal_prefix(LinePriority priority);

}  // namespace platform
