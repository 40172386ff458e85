// The wiring of the extended model to the run-time error handling. The number code sits above
// errors/, so the connection is made from here and errors/ knows the model only by its hook.
#include "errors/runtime.h"
#include "numtext/fp_environment.h"

void connect_model_faults() {
    fp_fault_hook = raise_fault;
    floating_point_model_reset_hook = fp_reset;
}
