// The configuration file PELICOVE.CFG: read once at start-up and again after a warm boot.
#pragma once

#include <cstdio>

constexpr const char* config_file_name = "PELICOVE.CFG";

// Reads the configuration from the current directory (first_read 1) or, for a re-read
// (first_read 0), from the start-up directory, honouring only the keywords that may change while
// the host runs. Returns 0, or 1 after printing "Config file error occurred" and the message,
// which stays in error_text.
int read_config(int first_read);

// The reading proper, on an open file; used by read_config and by tests and the fuzzer. Returns
// 0, or 1 when an error was noted (error_text holds the message; nothing is printed).
int read_config_file(std::FILE* file, int first_read);
