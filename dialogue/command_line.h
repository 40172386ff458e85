// The two questions every installed command answers without starting its work: what it is
// (--help, -h, and /? on Windows) and which version it is (--version). Any other argument is
// ignored.
#pragma once

// The first --help, -h (or /?) or --version among the arguments is answered on standard
// output, with no terminal mode touched and nothing cleared; returns false when none of them is
// given, and then nothing has been written.
bool answer_command_line(int argc, const char* const* argv, int& exit_status);
