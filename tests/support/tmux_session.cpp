/*
 * Drives a private tmux server by running the tmux program once per request and reading what it
 * prints. Nearly every operation goes through run_tmux, which picks the server by the session's
 * socket name, so the session holds only that name, the pane's size, a scratch directory and a
 * running flag. tmux_start must succeed before the pane can be typed into or captured. Waiting is
 * done by polling: for screen text through repeated captures, for the command's end through a
 * status file that the pane's script leaves in the scratch directory.
 */
#include "tests/support/tmux_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// A status of -1 means that no exit code was had: the pipe or the fork failed, or tmux was ended
// by a signal. 127 comes from the child when tmux could not be executed.
struct tmux_result {
    int status = -1;
    std::string output;
};

// Runs tmux with the session's socket and the given arguments; its standard output is
// returned, its standard error dropped. No shell is involved, so arguments need no quoting.
tmux_result run_tmux(const tmux_session& s, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {"tmux", "-u", "-L", s.socket, "-f", "/dev/null"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into the strings of words, so words must not change from here until execvp.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int out[2];
    tmux_result result;
    if (pipe(out) != 0) return result;
    pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    if (pid == 0) {
        dup2(out[1], 1);
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 2);
        }
        close(out[0]);
        close(out[1]);
        // tmux prints UTF-8 only in a UTF-8 locale, whatever the caller's.
        setenv("LC_ALL", "C.UTF-8", 1);
        execvp("tmux", argv.data());
        // _exit leaves out the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        _exit(127);
    }
    // While the parent held its own write end open, the read loop would never see end of file.
    close(out[1]);
    char chunk[4096];
    // The output is drained before the wait: tmux would block on a full pipe and waitpid would
    // never return.
    for (;;) {
        ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n > 0) {
            result.output.append(chunk, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(out[0]);
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return result;
}

std::string status_path(tmux_session& s) {
    return tmux_scratch_path(s, "exit-status");
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0.
bool poll_until(int timeout_ms, const auto& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A final newline adds no row, but blank rows in between are kept: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> split_rows(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);)
        rows.push_back(row);
    return rows;
}

// The number of cells a UTF-8 row takes, counting each character as one cell.
int cells_of(const std::string& row) {
    int cells = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted: C3 A9 (é) is two bytes
    // but one cell.
    for (unsigned char c : row)
        cells += (c & 0xC0) != 0x80;
    return cells;
}

}  // namespace

tmux_session::~tmux_session() {
    tmux_stop(*this);
}

bool tmux_available() {
    tmux_session probe;
    probe.socket = "haromszog-probe";
    return run_tmux(probe, {"-V"}).status == 0;
}

std::string tmux_shell_quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

bool tmux_start(tmux_session& s, const std::string& command, int width, int height,
                const std::vector<std::string>& environment) {
    // The old server has to be killed while s.socket still names it; the next lines give the
    // session a new name.
    if (s.running) run_tmux(s, {"kill-server"});
    s.running = false;
    // The process id keeps names apart between test processes, the atomic counter between sessions
    // within one.
    static std::atomic<int> counter{0};
    s.socket = "haromszog-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    if (tmux_scratch_path(s, "").empty()) return false;
    s.width = width;
    s.height = height;

    // The outer sh catches INT and QUIT, so that a Ctrl+C in the pane reaches the command with
    // its default action while sh survives to record the status; then it keeps the pane as the
    // command left it. The command itself runs in an inner sh, so that its own exit ends only it.
    std::string status = tmux_shell_quote(status_path(s));
    // The command arrives as $1 and so needs no quoting; only the status path is pasted into the
    // script. The status is written under another name and then renamed, so that whoever sees the
    // final file finds it complete.
    std::string script = "trap : INT QUIT; sh -c \"$1\"; echo $? > " + status + ".part; mv " +
                         status + ".part " + status + "; exec sleep 86400";

    std::vector<std::string> arguments = {
        "new-session",          "-d", "-x",  std::to_string(width), "-y",
        std::to_string(height), "-s", "main"};
    for (const std::string& variable : environment) {
        arguments.push_back("-e");
        arguments.push_back(variable);
    }
    // The pane first runs a placeholder so that the options are set before the command starts.
    arguments.insert(arguments.end(), {"sleep 86400", ";", "set-option", "-g", "status", "off", ";",
                                       "set-option", "-g", "remain-on-exit", "on"});
    if (run_tmux(s, arguments).status != 0) return false;
    // Set as soon as the server exists, so that tmux_stop kills it even if the respawn below
    // fails.
    s.running = true;
    // -k ends the placeholder, which is still running; tmux refuses to respawn a pane that is in
    // use without it.
    std::vector<std::string> respawn = {"respawn-pane", "-k", "-t", "main"};
    for (const std::string& variable : environment) {
        respawn.push_back("-e");
        respawn.push_back(variable);
    }
    respawn.insert(respawn.end(), {"sh", "-c", script, "sh", command});
    return run_tmux(s, respawn).status == 0;
}

bool tmux_send_keys(tmux_session& s, const std::vector<std::string>& keys) {
    std::vector<std::string> arguments = {"send-keys", "-t", "main"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return run_tmux(s, arguments).status == 0;
}

bool tmux_send_text(tmux_session& s, const std::string& text) {
    // -l turns off the lookup of key names: "Enter" is typed as five letters.
    return run_tmux(s, {"send-keys", "-l", "-t", "main", text}).status == 0;
}

std::vector<std::string> tmux_capture_rows(tmux_session& s, bool with_attributes) {
    std::vector<std::string> arguments = {"capture-pane", "-p", "-N", "-t", "main"};
    if (with_attributes) arguments.push_back("-e");
    std::vector<std::string> rows = split_rows(run_tmux(s, arguments).output);
    // Callers can index every row up to the height, even after a failed capture, which gives only
    // blank rows.
    rows.resize(static_cast<size_t>(s.height));
    if (!with_attributes) {
        for (std::string& row : rows) {
            int missing = s.width - cells_of(row);
            if (missing > 0) row.append(static_cast<size_t>(missing), ' ');
        }
    }
    return rows;
}

std::vector<std::string> tmux_capture_history(tmux_session& s) {
    std::vector<std::string> rows =
        split_rows(run_tmux(s, {"capture-pane", "-p", "-S", "-", "-t", "main"}).output);
    for (std::string& row : rows) {
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
    }
    return rows;
}

bool tmux_wait_for_text(tmux_session& s, const std::string& text, int timeout_ms) {
    // Rows are searched one at a time, so text that wraps onto the next row is not found.
    return poll_until(timeout_ms, [&] {
        for (const std::string& row : tmux_capture_rows(s)) {
            if (row.find(text) != std::string::npos) return true;
        }
        return false;
    });
}

bool tmux_cursor(tmux_session& s, int* column, int* row) {
    tmux_result r = run_tmux(s, {"display-message", "-p", "-t", "main", "#{cursor_x} #{cursor_y}"});
    return r.status == 0 && std::sscanf(r.output.c_str(), "%d %d", column, row) == 2;
}

std::string tmux_display(tmux_session& s, const std::string& format) {
    std::string text = run_tmux(s, {"display-message", "-p", "-t", "main", format}).output;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

std::string tmux_pane_tty(tmux_session& s) {
    return tmux_display(s, "#{pane_tty}");
}

bool tmux_resize(tmux_session& s, int width, int height) {
    if (run_tmux(s, {"resize-window", "-t", "main", "-x", std::to_string(width), "-y",
                     std::to_string(height)})
            .status != 0) {
        return false;
    }
    // Recorded only after tmux has accepted the size, since captures pad and count their rows by
    // these fields.
    s.width = width;
    s.height = height;
    return true;
}

bool tmux_wait_for_exit(tmux_session& s, int* status, int timeout_ms) {
    std::string path = status_path(s);
    if (!poll_until(timeout_ms, [&] { return std::filesystem::exists(path); })) return false;
    *status = std::atoi(tmux_read_file(path).c_str());
    return true;
}

std::string tmux_scratch_path(tmux_session& s, const std::string& name) {
    if (s.scratch_dir.empty()) {
        std::string pattern = std::filesystem::temp_directory_path() / "haromszog-tmux-XXXXXX";
        // mkdtemp replaces the X's in place, so pattern then holds the real directory name.
        if (mkdtemp(pattern.data()) == nullptr) return "";
        s.scratch_dir = pattern;
    }
    // An empty name gives the directory itself with a trailing slash, which is how tmux_start
    // creates it and tests for failure.
    return (std::filesystem::path(s.scratch_dir) / name).string();
}

std::string tmux_read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void tmux_stop(tmux_session& s) {
    if (s.running) run_tmux(s, {"kill-server"});
    s.running = false;
    if (!s.scratch_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(s.scratch_dir, ignored);
        // The cleared name makes a second stop do nothing and lets a later tmux_scratch_path
        // create a new directory.
        s.scratch_dir.clear();
    }
}
