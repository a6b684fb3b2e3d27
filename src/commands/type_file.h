// The T command: a text file of the current directory shown to the caller, a screenful at a time.
#pragma once

#include <cstddef>

void type_file();

// The screen lines a written line takes on an 80-column terminal (its length counts the "\r\n").
int screen_lines_of(std::size_t written_length);
