// A private tmux server with one pane of a chosen size, for tests that run a program on a real
// terminal: start the pane with a command, type into it, wait for text, read its rows, cursor
// and the command's exit status.
//
// Each session has its own server (tmux -L <unique name>, no configuration file, no status
// line) and its own scratch directory, so tests can run in parallel. The command runs under
// sh -c; when it ends, its exit status is kept and the pane stays as the command left it.
//
//     tmux_session pane;
//     ASSERT_TRUE(tmux_start(pane, "./prog", 80, 24));
//     ASSERT_TRUE(tmux_wait_for_text(pane, "Prompt:"));
//     tmux_send_text(pane, "12");
//     tmux_send_keys(pane, {"Left", "Enter"});
//     int status = -1;
//     ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
#pragma once

#include <string>
#include <vector>

struct tmux_session {
    std::string socket;       // the server's -L name
    std::string scratch_dir;  // holds the exit status file; removed by tmux_stop
    int width = 0;
    int height = 0;
    bool running = false;

    tmux_session() = default;
    tmux_session(const tmux_session&) = delete;
    tmux_session& operator=(const tmux_session&) = delete;
    ~tmux_session();
};

inline constexpr int TMUX_DEFAULT_TIMEOUT_MS = 5000;

// True when a tmux binary can be run (tests skip themselves otherwise).
bool tmux_available();

// Starts the server and its pane running `command` (a sh command line) at width x height.
// `environment` entries ("NAME=value") are set for the command. The command's working
// directory is the caller's.
bool tmux_start(tmux_session& s, const std::string& command, int width, int height,
                const std::vector<std::string>& environment = {});

// Keys by tmux name ("Enter", "Left", "C-c", "F1", "KP5" ...), in order.
bool tmux_send_keys(tmux_session& s, const std::vector<std::string>& keys);
// Text typed literally, byte by byte.
bool tmux_send_text(tmux_session& s, const std::string& text);

// The pane's rows, top to bottom, each padded with blanks to the pane's width (UTF-8, one
// cell may take several bytes). With attributes, rows carry tmux's SGR sequences and are not
// padded.
std::vector<std::string> tmux_capture_rows(tmux_session& s, bool with_attributes = false);

// The pane's scrollback (its history, oldest first) and then its rows, without trailing blanks.
std::vector<std::string> tmux_capture_history(tmux_session& s);

// Polls the pane until some row contains `text`. False on timeout.
bool tmux_wait_for_text(tmux_session& s, const std::string& text,
                        int timeout_ms = TMUX_DEFAULT_TIMEOUT_MS);

// The pane's cursor, 0-based.
bool tmux_cursor(tmux_session& s, int* column, int* row);

// A tmux format expanded for the pane ("#{cursor_flag}", "#{keypad_flag}" ...).
std::string tmux_display(tmux_session& s, const std::string& format);

// The terminal device of the pane, for looking at its settings from outside.
std::string tmux_pane_tty(tmux_session& s);

// Changes the pane's size, as a user resizing the terminal window would.
bool tmux_resize(tmux_session& s, int width, int height);

// Waits until the command has ended and gives its exit status (128 + n after signal n).
bool tmux_wait_for_exit(tmux_session& s, int* status, int timeout_ms = TMUX_DEFAULT_TIMEOUT_MS);

// A path inside the session's scratch directory, for files the command writes; the directory
// is made on first use (before or by tmux_start) and kept until tmux_stop. Empty when it
// cannot be made.
std::string tmux_scratch_path(tmux_session& s, const std::string& name);

// Reads a whole file (empty when missing).
std::string tmux_read_file(const std::string& path);

// Kills the server and removes the scratch directory. Safe to call twice.
void tmux_stop(tmux_session& s);

// Quotes one word for sh.
std::string tmux_shell_quote(const std::string& word);
