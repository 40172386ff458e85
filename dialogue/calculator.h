// The face of dialogue/: the triangle calculator, the dialogue the program runs once, from the
// cleared window to the final key press. Its other header, dialogue/terminal_ops.h, faces the
// other way: the terminal operations the dialogue needs of console/ and numtext/.
#pragma once

// REQUIRES: the console terminal is set up. Returns after the final key press; a failed entry
// or a floating-point fault ends the program on the way instead.
void run_calculator();
