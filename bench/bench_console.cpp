// The console's costs on a real terminal, each against its anchor in the same run: the program
// runs on a pseudo-terminal of ours (the harness is the terminal: it reads everything the
// program writes and answers its start-up query, or does not), and so do the anchors, a trivial
// C program (trivial_terminal.c) that sets the terminal's mode and writes once, a blocking-read
// echo and a bare loop of 1 ms pauses.
//
//     build/bench/bench/bench_console [seconds of idle measure, default 3]
//
// runs the bench build's programs; `bench_console SECONDS PROGRAM TRIVIAL PRELOAD` others. Rows:
// - bytes and write() calls for the dialogue 3, 4, 5, 2.4 and a key at 80x25, typed one key at
//   a time, each once the screen is quiet; the anchors are the least stream that gives the same
//   screens (counted by hand for this dialogue: 718 bytes) and one write before each of the 11
//   key waits, the query and the restore (13);
// - CPU time (the scheduler's, in ns) while waiting at the first prompt, against the sleep loop
//   running at the same time on the same core;
// - wake-ups a second (voluntary context switches over 5 s) while waiting at the first prompt
//   and at the final key wait, against the blocking-read echo waiting at the same time (goal:
//   at most 5 a second);
// - key to echo, p50 and p99, a digit and a Backspace in turn at the first prompt, against the
//   blocking-read echo of the same keys;
// - exec to the first prompt on the screen, with a terminal that answers at once and with one
//   that never answers, against the trivial program;
// - peak RSS for the whole dialogue, against the trivial program's;
// - heap allocations before the first key wait (call_count_preload.cpp), against the trivial
//   program's before its pause: the dynamic loader's own, which are no allocation of ours.
//
// Where a process runs decides how a key reaches it (a wake on the same core or across cores),
// so every program, ours and the anchors alike, runs on one core and the harness on another:
// the first two cores the benchmark may use, as on a desktop, where the terminal and the
// program run side by side. With one core, all share it.
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

const std::string QUERY = "\x1b[6n";
// A terminal without the kitty protocol: the cursor report and the device attributes.
const std::string ANSWER = "\x1b[1;1R\x1b[?62;22c";
const std::string FIRST_PROMPT = "hosszat:";

// The core of the programs under measure; -1 when the benchmark may use only one.
int program_core = -1;

void pin_to(int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) std::abort();
}

// The harness on the first core it may use, the programs on the second.
void place_processes() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    int cores[2] = {-1, -1};
    int found = 0;
    for (int core = 0; core < CPU_SETSIZE && found < 2; ++core)
        if (CPU_ISSET(core, &allowed)) cores[found++] = core;
    pin_to(cores[0]);
    if (found < 2) {
        std::printf("harness and programs on core %d\n", cores[0]);
        return;
    }
    program_core = cores[1];
    std::printf("harness on core %d, programs on core %d\n", cores[0], cores[1]);
}

struct launch {
    const char* program;
    const char* mode = nullptr;     // the trivial program's first argument
    bool answer = true;             // answer the start-up query
    const char* preload = nullptr;  // LD_PRELOAD the call counter
};

// The program on the slave side of an 80x25 pseudo-terminal; the harness is the terminal.
struct pty_child {
    int master = -1;
    int counts = -1;  // the call counter's report, read side
    pid_t pid = -1;
    bool answer = true;
    size_t answered_up_to = 0;
    std::string output;
    rusage usage{};
    int status = 0;

    explicit pty_child(const launch& how) : answer(how.answer) {
        int pipe_fds[2] = {-1, -1};
        if (how.preload != nullptr && pipe(pipe_fds) != 0) std::abort();
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            if (program_core >= 0) pin_to(program_core);
            if (how.preload != nullptr) {
                close(pipe_fds[0]);
                setenv("CALL_COUNT_FD", std::to_string(pipe_fds[1]).c_str(), 1);
                setenv("LD_PRELOAD", how.preload, 1);
            }
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            execl(how.program, how.program, how.mode, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (how.preload != nullptr) {
            close(pipe_fds[1]);
            counts = pipe_fds[0];
        }
    }
    ~pty_child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (counts >= 0) close(counts);
    }

    // Reads what is there within timeout_ms; false when nothing came.
    bool pump(int timeout_ms) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        char chunk[8192];
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) return false;
        output.append(chunk, static_cast<size_t>(n));
        size_t query = output.find(QUERY, answered_up_to);
        if (answer && query != std::string::npos) {
            type(ANSWER);
            answered_up_to = query + QUERY.size();
        }
        return true;
    }

    bool read_until(const std::string& text, int timeout_ms = 5000) {
        clock_type::time_point start = clock_type::now();
        while (output.find(text) == std::string::npos) {
            double left = timeout_ms - ms_since(start);
            if (left <= 0) return false;
            pump(static_cast<int>(left) + 1);
        }
        return true;
    }

    // Reads until nothing has come for quiet_ms.
    void settle(int quiet_ms) {
        while (pump(quiet_ms)) {
        }
    }

    void type(const std::string& bytes) {
        if (write(master, bytes.data(), bytes.size()) < 0) std::abort();
    }

    // Waits for the end, reading the output meanwhile; false on timeout.
    bool finish(int timeout_ms = 5000) {
        clock_type::time_point start = clock_type::now();
        while (ms_since(start) < timeout_ms) {
            if (wait4(pid, &status, WNOHANG, &usage) == pid) {
                pid = -1;
                while (pump(20)) {
                }
                return true;
            }
            if (!pump(5)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The call counter's figure of `name`; -1 when it did not report one.
    long count(const char* name) {
        std::string text;
        char chunk[256];
        for (;;) {
            pollfd p{counts, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) break;
            ssize_t n = read(counts, chunk, sizeof chunk);
            if (n <= 0) break;
            text.append(chunk, static_cast<size_t>(n));
        }
        reports += text;
        size_t at = reports.find(std::string(name) + " ");
        if (at == std::string::npos) return -1;
        return std::atol(reports.c_str() + at + std::strlen(name) + 1);
    }
    std::string reports;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return 0;
    size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

void row(const char* what, double ours, double anchor, const char* unit, double goal) {
    if (anchor <= 0) {
        std::printf("%-44s %10.0f %10.0f %-4s %6s  (goal %.0f)%s\n", what, ours, anchor, unit, "-",
                    goal, ours > goal ? "  OVER" : "");
        return;
    }
    double ratio = ours / anchor;
    std::printf("%-44s %10.3f %10.3f %-4s %6.2f  (goal <= %.2f)%s\n", what, ours, anchor, unit,
                ratio, goal, ratio > goal ? "  OVER" : "");
}

const char* program_path;
const char* trivial_path;
const char* preload_path;

// The dialogue, one key at a time.
const char* const DIALOGUE_KEYS[] = {"3", "\r", "4", "\r", "5", "\r", "2", ".", "4", "\r", "x"};

struct dialogue_figures {
    double bytes = 0;
    double writes = 0;
    double allocations = 0;
    double max_rss_kb = 0;
};

dialogue_figures run_dialogue(bool counted) {
    launch how{program_path};
    if (counted) how.preload = preload_path;
    pty_child child(how);
    dialogue_figures figures;
    if (!child.read_until(FIRST_PROMPT)) {
        std::fprintf(stderr, "the program showed no prompt\n");
        std::exit(1);
    }
    for (const char* key : DIALOGUE_KEYS) {
        child.settle(15);
        child.type(key);
    }
    if (!child.finish()) {
        std::fprintf(stderr, "the program did not end\n");
        std::exit(1);
    }
    figures.bytes = static_cast<double>(child.output.size());
    figures.max_rss_kb = static_cast<double>(child.usage.ru_maxrss);
    if (counted) {
        figures.writes = static_cast<double>(child.count("writes"));
        figures.allocations = static_cast<double>(child.count("allocations"));
    }
    return figures;
}

// The trivial program's peak RSS (uncounted) or its allocations before its pause (counted).
double trivial_figure(bool counted) {
    launch how{trivial_path, "prompt"};
    if (counted) how.preload = preload_path;
    pty_child child(how);
    child.read_until(FIRST_PROMPT);
    child.settle(20);
    child.type("x");
    child.finish();
    if (counted) return static_cast<double>(child.count("allocations"));
    return static_cast<double>(child.usage.ru_maxrss);
}

double exec_to_prompt_ms(const launch& how) {
    clock_type::time_point start = clock_type::now();
    pty_child child(how);
    if (!child.read_until(FIRST_PROMPT)) return 1e9;
    return ms_since(start);
}

// CPU time of the process in ns, from the scheduler's own account.
double cpu_ns(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return 0;
    unsigned long long on_cpu = 0;
    if (std::fscanf(file, "%llu", &on_cpu) != 1) on_cpu = 0;
    std::fclose(file);
    return static_cast<double>(on_cpu);
}

struct idle_figures {
    double ours;
    double anchor;
};

// How fast a counter of the process (one that only grows) grows while ours waits, a second,
// for ours and its anchor over the same seconds, so that whatever else the machine does weighs
// on both alike.
idle_figures per_second_while_waiting(pty_child& ours, const pty_child& anchor, double seconds,
                                      double (*counter)(pid_t)) {
    const double ours_before = counter(ours.pid);
    const double anchor_before = counter(anchor.pid);
    clock_type::time_point start = clock_type::now();
    while (ms_since(start) < seconds * 1000)
        ours.pump(50);
    const double elapsed_s = ms_since(start) / 1000;
    return {(counter(ours.pid) - ours_before) / elapsed_s,
            (counter(anchor.pid) - anchor_before) / elapsed_s};
}

// CPU ms per 10 s of waiting at the first prompt, ours and the sleep loop's on the same core.
idle_figures idle_cpu_ms_per_10s(double seconds) {
    pty_child ours(launch{program_path});
    pty_child sleeper(launch{trivial_path, "sleep"});
    ours.read_until(FIRST_PROMPT);
    ours.settle(100);
    const idle_figures ns_per_s = per_second_while_waiting(ours, sleeper, seconds, cpu_ns);
    return {ns_per_s.ours / 1e6 * 10, ns_per_s.anchor / 1e6 * 10};
}

// Voluntary context switches of the process so far: each one a sleep, and so a wake-up after it.
double context_switches(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return 0;
    char line[256];
    double switches = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, "voluntary_ctxt_switches:", 24) == 0)
            switches = std::atof(line + 24);
    }
    std::fclose(file);
    return switches;
}

// Wake-ups a second over `seconds` of waiting at the first prompt (or, with `at_the_end`, at
// the final key wait after the dialogue), ours and the blocking-read echo's over the same
// seconds.
idle_figures wake_ups_per_second(double seconds, bool at_the_end) {
    pty_child ours(launch{program_path});
    pty_child blocked(launch{trivial_path, "echo"});
    ours.read_until(FIRST_PROMPT);
    if (at_the_end) {
        for (const char* key : DIALOGUE_KEYS) {
            if (std::strcmp(key, "x") == 0) break;
            ours.settle(15);
            ours.type(key);
        }
    }
    ours.settle(100);
    blocked.settle(0);
    return per_second_while_waiting(ours, blocked, seconds, context_switches);
}

// A row of wake-ups: both figures, their ratio when the anchor woke at all, and the goal on ours.
void wake_row(const char* what, const idle_figures& figures, double goal) {
    char ratio[16] = "-";
    if (figures.anchor > 0)
        std::snprintf(ratio, sizeof ratio, "%.2f", figures.ours / figures.anchor);
    std::printf("%-44s %10.3f %10.3f %-4s %6s  (goal <= %.0f /s)%s\n", what, figures.ours,
                figures.anchor, "/s", ratio, goal, figures.ours > goal ? "  OVER" : "");
}

// Key-to-echo latencies in µs of a digit and a Backspace in turn.
std::vector<double> echo_latencies_us(const launch& how, int keys) {
    pty_child child(how);
    if (how.mode != nullptr && std::strcmp(how.mode, "echo") == 0) {
        child.settle(50);
    } else {
        child.read_until(FIRST_PROMPT);
        child.settle(50);
    }
    std::vector<double> latencies;
    unsigned seed = 12345;
    for (int i = 0; i < keys; ++i) {
        seed = seed * 1103515245u + 12345u;
        // A pause of 0 to 2 ms, so that the keys land anywhere in the program's poll cycle.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + (seed >> 8) % 2000));
        child.settle(0);
        size_t seen = child.output.size();
        clock_type::time_point start = clock_type::now();
        child.type(i % 2 == 0 ? "5" : "\x7f");
        while (child.output.size() == seen) {
            if (!child.pump(1000)) break;
        }
        latencies.push_back(ms_since(start) * 1000);
    }
    return latencies;
}

}  // namespace

int main(int argc, char** argv) {
    double idle_seconds = argc > 1 ? std::atof(argv[1]) : 3;
    program_path = argc > 4 ? argv[2] : HAROMSZOG_PATH;
    trivial_path = argc > 4 ? argv[3] : TRIVIAL_TERMINAL_PATH;
    preload_path = argc > 4 ? argv[4] : CALL_COUNT_PRELOAD_PATH;

    place_processes();
    std::printf("%-44s %10s %10s %-4s %6s\n", "row", "ours", "anchor", "unit", "ratio");

    dialogue_figures counted = run_dialogue(true);
    std::vector<double> rss;
    std::vector<double> trivial_rss;
    for (int i = 0; i < 3; ++i) {
        rss.push_back(run_dialogue(false).max_rss_kb);
        trivial_rss.push_back(trivial_figure(false));
    }
    row("bytes for the dialogue 3, 4, 5, 2.4, key", counted.bytes, 718, "B", 1.3);
    row("write() calls for it", counted.writes, 13, "", 1.5);

    std::vector<double> ours_idle;
    std::vector<double> sleep_idle;
    for (int i = 0; i < 5; ++i) {
        const idle_figures idle = idle_cpu_ms_per_10s(idle_seconds);
        ours_idle.push_back(idle.ours);
        sleep_idle.push_back(idle.anchor);
    }
    row("CPU while waiting, per 10 s", median(ours_idle), median(sleep_idle), "ms", 1.10);
    wake_row("wake-ups at the first prompt", wake_ups_per_second(5, false), 5);
    wake_row("wake-ups at the final key wait", wake_ups_per_second(5, true), 5);

    std::vector<double> ours_echo = echo_latencies_us(launch{program_path}, 400);
    std::vector<double> plain_echo = echo_latencies_us(launch{trivial_path, "echo"}, 400);
    row("key to echo, p50", percentile(ours_echo, 0.5), percentile(plain_echo, 0.5), "us", 1.5);
    row("key to echo, p99", percentile(ours_echo, 0.99), percentile(plain_echo, 0.99), "us", 2);

    std::vector<double> ours_start;
    std::vector<double> ours_silent;
    std::vector<double> trivial_start;
    for (int i = 0; i < 15; ++i) {
        ours_start.push_back(exec_to_prompt_ms(launch{program_path}));
        launch silent{program_path};
        silent.answer = false;
        ours_silent.push_back(exec_to_prompt_ms(silent));
        trivial_start.push_back(exec_to_prompt_ms(launch{trivial_path, "prompt"}));
    }
    row("exec to the first prompt", median(ours_start), median(trivial_start), "ms", 1.5);
    row("exec to the first prompt, no answer", median(ours_silent), median(trivial_start), "ms", 2);
    row("peak RSS", median(rss), median(trivial_rss), "kB", 1.5);
    // The anchor's are the dynamic loader's own, which every program makes.
    const double trivial_allocations = trivial_figure(true);
    std::printf("%-44s %10.0f %10.0f %-4s %6s  (goal: the anchor's)%s\n",
                "heap allocations before the first key wait", counted.allocations,
                trivial_allocations, "", "-",
                counted.allocations > trivial_allocations ? "  OVER" : "");
    return 0;
}
