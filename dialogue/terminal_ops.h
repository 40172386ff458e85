// The seven terminal operations through which the dialogue does all its input and output, each
// declared once, in the face of the subsystem that defines it: clear_screen, write_text,
// end_line and wait_key in the console's (console/console.h); read_number, drop_line_rest and
// write_fixed in numeric text's (numtext/numtext.h). After each one that can leave a pending I/O
// result the dialogue runs check_io.
#pragma once

#include "console/console.h"
#include "numtext/numtext.h"
