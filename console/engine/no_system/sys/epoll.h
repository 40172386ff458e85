// The terminal engine uses no operating system: this header stands in for the system's.
#error "the terminal engine includes a header of the operating system"
