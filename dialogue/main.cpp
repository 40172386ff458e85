// The process entry: start-up, the console, the dialogue once, and the normal end.
#include "console/console.h"
#include "dialogue/calculator.h"
#include "errors/runtime.h"

int main() {
    start_program();
    console_init();
    run_calculator();
    halt_program(0);
}
