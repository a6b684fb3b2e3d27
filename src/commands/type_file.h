// The T command: a text file of the current directory shown to the caller.
#pragma once

void type_file();
