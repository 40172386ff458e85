// The face of dialogue/: the triangle calculator, the dialogue the program runs once, from the
// cleared window to the final key press. Its other header, dialogue/terminal_ops.h, faces the
// other way: the terminal operations the dialogue needs of console/ and numtext/.
#pragma once

#include <cstdint>

inline constexpr int32_t RULE_WIDTH = 48;

// The four lengths, each stored once, right after its entry has been read.
struct calculator_state {
    double side1;
    double side2;
    double side3;
    double height1;
};
extern calculator_state lengths;

// REQUIRES: the console terminal is set up. Returns after the final key press; a failed entry
// or a floating-point fault ends the program on the way instead.
void run_calculator();

// A row of RULE_WIDTH dashes, one write per dash, then a line end.
void print_rule();
