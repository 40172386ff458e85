// The POSIX host of the terminal engine (console/engine/terminal_engine.h): the console
// functions of console/win_console.h for an xterm-compatible terminal in the locale's
// character set. It owns the devices: the descriptors, the terminal's settings (termios), the
// signals, the waits and the window size; the engine owns the screen buffer, the drawing, the
// answers and the keys. Internal to the host's files; nothing above the seam includes it.
//
// The terminal's screen is both the screen buffer and the window, at the size the terminal had
// when the host started (up to the grid's capacity), in its top-left corner; see the engine's
// header for a terminal made smaller or larger later. The host is the only writer to the
// terminal: console calls change the engine's grid, and what changed goes out at the batch
// points, the moments the terminal must be up to date (a wait for input, the end), each time as
// one write() of the engine's wire; nothing is seen between two of them. A teletype (TERM=dumb)
// is brought up to date at every cursor set as well, since its output is its history.
//
// Standard output that is not a terminal: every output call fails and nothing is written.
// Standard input that is not a terminal: its bytes are the typed keys (see the input file).
// The start-up query goes to standard output only when its answers are read from that same
// terminal: from standard input, or, when it is piped, from standard output's terminal while
// they are owed (another terminal's answers would be left in its input for its shell).
//
// At the end the last batch and the bytes that give the keys back go out in one write, the
// answers still owed are read and dropped (up to their limit), then the saved termios (unread
// input discarded only under the kitty protocol). A suspend does the same in the main flow at
// the next batch point, stops, and takes the terminal again. On a fatal signal, a processor
// fault, or a suspend that comes while the wire is being written, the handler writes the
// engine's prepared bytes, waiting at most 100 ms for a terminal that does not read (then what
// it has not read of ours is dropped to make room for them), and puts the termios back without
// waiting for output; nothing is drawn or read there.
//
// Started in the background, the host stops before it takes the terminal, and starts when it is
// brought to the foreground.
#pragma once

#include <csignal>
#include <cstdint>

#include "console/engine/terminal_engine.h"
#include "console/win_console.h"

struct posix_host_state {
    bool started;
    bool output_is_terminal;  // fd 1 is a terminal: the console output calls work
    bool input_is_terminal;   // fd 0 is a terminal: keys come from the decoder
    bool teletype;            // TERM=dumb
    int mode_fd;              // the terminal whose modes we change, or -1
    int reply_fd;             // where the query's replies come from (mode_fd), or -1: no query
    int signal_wake_fd;       // readable once a signal has asked the main flow for work, or -1
    bool input_known_empty;   // nothing to read since the last wait or the last short read
    bool input_ended;         // standard input has reached its end, or its terminal hung up
};
extern posix_host_state posix_host;

// Set by signal handlers, taken by the main flow at the next batch point. Each handler also
// makes signal_wake_fd readable, so that a wait that began just before the signal ends for it.
extern volatile sig_atomic_t posix_resize_pending;
extern volatile sig_atomic_t posix_redraw_pending;
extern volatile sig_atomic_t posix_suspend_pending;

// --- session (session.cpp) ---
// Starts the host once: terminal modes, signal handlers, the engine with the start-up query.
// Every console function calls it first.
void posix_terminal_start();
// The end of the program: the last batch, the answers still owed, the settings as found. Runs
// in the main flow; a resume that comes after it leaves the terminal as found.
void posix_terminal_finish();
// Async-signal-safe: the prepared bytes (bounded in time) and the settings as found, for good.
void posix_terminal_restore_at_once();
// Batch point: takes the requests of the signal handlers (resize, resume, suspend), then the
// engine's batch goes out in one write (none when nothing has changed since the last one).
void posix_terminal_present();

// --- input (input_functions.cpp) ---
// Reads what is waiting on standard input without blocking and queues its key events; from a
// terminal, only into an empty queue and no further than the next key.
void posix_input_pump();
// What the terminal `fd` has sent, through the engine, without blocking: keys only when
// `keys_wanted` (the terminal is our input), and the signals its keys ask for are raised.
void posix_input_pump_terminal(int fd, bool keys_wanted);
