// The process entry: the questions of the command line, or start-up, the console, the dialogue
// once, and the normal end.
#include "console/console.h"
#include "dialogue/calculator.h"
#include "dialogue/command_line.h"
#include "errors/runtime.h"
#include "numtext/fp_environment.h"

int main(int argc, char** argv) {
    int answered_status = 0;
    if (answer_command_line(argc, argv, answered_status)) return answered_status;
    connect_model_faults();
    start_program();
    console_init();
    run_calculator();
    halt_program(0);
}
