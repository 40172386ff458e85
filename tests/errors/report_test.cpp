// The run-time error report: its text, the back-trace and its limits, and what a failed write
// of it changes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "errors/code_place.h"
#include "errors/error_state.h"
#include "errors/frame_record.h"
#include "errors/report.h"
#include "errors/runtime.h"
#include "tests/errors/child_process.h"

static std::string hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// Computed in the parent, yet comparable with a child's report: a fork keeps the code at the same
// addresses.
static std::string address_text(const void* address) {
    find_load_address();
    return hex8(code_place(address));
}

// Counts CR LF pairs, so the empty line that closes a report counts too: a headline, a place line
// and the empty line give 3.
static int count_lines(const std::string& text) {
    int lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    return lines;
}

// What the child bodies below take as their parameters.
static uint16_t child_number;
// These are set in the parent before run_in_child; the fork copies them, as a body takes no
// arguments.
static const void* child_address;
static int child_depth;

// Has to stay a real call: word 0 of its own frame record links to the caller's frame, which is
// handed over as the entry. Inlined, it would name a frame one level further out.
[[gnu::noinline]] static void child_prepare() {
    // The body that calls this stands in for the process entry.
    prepare_error_report(static_cast<const void* const*>(__builtin_frame_address(0))[0]);
}

TEST(AddressFormat, EightUpperCaseDigits) {
    struct row {
        uint32_t address;
        const char* text;
    };
    for (const row& r : {row{0, "00000000"}, row{0x1F, "0000001F"}, row{0xABCDEF12, "ABCDEF12"},
                         row{0xFFFFFFFF, "FFFFFFFF"}}) {
        // There is no room for a terminator, so the string below is built with an explicit length
        // of 8.
        char digits[8];
        format_address(r.address, digits);
        EXPECT_EQ(std::string(digits, 8), r.text);
    }
}

static void error_without_frame() {
    child_prepare();
    run_error(child_number, child_address, nullptr);
}

TEST(Report, HeadlineAddressLineAndEmptyLineWithoutFrame) {
    child_address = reinterpret_cast<const void*>(&error_without_frame);
    const std::string place = address_text(child_address);
    for (uint16_t number : {uint16_t{106}, uint16_t{7}, uint16_t{205}, uint16_t{65535}}) {
        child_number = number;
        child_outcome outcome = run_in_child(error_without_frame, output_channel::file);
        EXPECT_EQ(outcome.output, "Runtime error " + std::to_string(number) + " at $" + place +
                                      "\r\n  $" + place + "\r\n\r\n");
        // A process status keeps the low eight bits only: 65535 appears in full in the headline
        // but comes back as 255.
        EXPECT_EQ(outcome.exit_status, number & 0xFF);
        EXPECT_EQ(outcome.error_output, "");
    }
}

static void error_without_address() {
    child_prepare();
    run_error(217, nullptr, nullptr);
}

TEST(Report, NoAddressNoReportButTheStatus) {
    child_outcome outcome = run_in_child(error_without_address, output_channel::file);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.exit_status, 217);
}

static void normal_end() {
    child_prepare();
    halt_program(0);
}

TEST(Report, NormalEndWritesNothing) {
    for (output_channel channel : {output_channel::file, output_channel::terminal}) {
        child_outcome outcome = run_in_child(normal_end, channel);
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(outcome.error_output, "");
        EXPECT_EQ(outcome.exit_status, 0);
    }
}

// check_io is expected not to return here. If it did, abort would end the child by a signal and
// exit_status would be -1 instead of 106.
[[gnu::noinline]] static void failing_check() {
    pending_io_result = 106;
    check_io();
    std::abort();
}

static void check_in_caller() {
    child_prepare();
    failing_check();
}

TEST(CheckIo, ReturnsWhenNothingIsPending) {
    pending_io_result = 0;
    check_io();
    EXPECT_EQ(pending_io_result, 0);
}

TEST(CheckIo, PlaceOfTheCheckAndOneBackTraceLine) {
    child_outcome outcome = run_in_child(check_in_caller, output_channel::file);
    ASSERT_EQ(outcome.exit_status, 106);
    // Headline, place line, one back-trace line and the empty line.
    ASSERT_EQ(count_lines(outcome.output), 4) << outcome.output;
    find_load_address();
    // "Runtime error 106 at $" is 22 characters long, so the digits start at 22. With CR LF the
    // next line starts at 32 and takes 13 characters; the back-trace line starts at 45, its digits
    // at 48.
    uint32_t headline = std::stoul(outcome.output.substr(22, 8), nullptr, 16);
    uint32_t check_function = code_place(reinterpret_cast<const void*>(&failing_check));
    // The place follows a call, so it lies strictly beyond the function's first byte.
    EXPECT_GT(headline, check_function);
    EXPECT_LT(headline, check_function + 256);
    EXPECT_EQ(outcome.output.substr(32, 13), "  $" + outcome.output.substr(22, 8) + "\r\n");
    uint32_t back_trace = std::stoul(outcome.output.substr(48, 8), nullptr, 16);
    uint32_t caller = code_place(reinterpret_cast<const void*>(&check_in_caller));
    EXPECT_GT(back_trace, caller);
    EXPECT_LT(back_trace, caller + 256);
}

// The error's place is the return into descend, while frame is descend's own innermost frame, so
// the walk begins with that frame's return address.
[[gnu::noinline]] static void error_here(const void* frame) {
    run_error(200, __builtin_return_address(0), frame);
}
// Through a pointer, so that the compiler sees a recursion that ends.
static void (*volatile bottom_of_descent)(const void* frame) = error_here;

// Depth d leaves d + 1 frames, each giving one back-trace line. For descend(4), four returns lead
// into descend and the fifth into the body that called it, where the walk stops: 5 lines.
[[gnu::noinline]] static void descend(int depth) {
    if (depth == 0) {
        bottom_of_descent(__builtin_frame_address(0));
        return;
    }
    descend(depth - 1);
    // Keeps the recursion a real call rather than a jump.
    asm volatile("" ::: "memory");
}

static void deep_error() {
    child_prepare();
    descend(child_depth);
    // Not a tail call: descend's frame links to this one, where the walk stops.
    asm volatile("" ::: "memory");
}

TEST(BackTrace, LimitsOnACharacterDeviceAndElsewhere) {
    struct row {
        output_channel channel;
        int depth;
        int back_trace_lines;
    };
    // The rows stand on both sides of the limits. On the terminal, depth 7 gives 8 lines and depth
    // 8 gives 9, while depth 300 is cut to 9; elsewhere depth 256 gives 257 lines and depth 300
    // gives no more.
    for (const row& r :
         {row{output_channel::file, 4, 5}, row{output_channel::terminal, 4, 5},
          row{output_channel::terminal, 7, 8}, row{output_channel::terminal, 8, 9},
          row{output_channel::terminal, 300, 9}, row{output_channel::file, 255, 256},
          row{output_channel::file, 256, 257}, row{output_channel::pipe, 300, 257}}) {
        child_depth = r.depth;
        child_outcome outcome = run_in_child(deep_error, r.channel);
        EXPECT_EQ(outcome.exit_status, 200);
        // The two lines in front are the headline and the place, the one behind is the empty line.
        EXPECT_EQ(count_lines(outcome.output), 2 + r.back_trace_lines + 1)
            << "depth " << r.depth << " channel " << static_cast<int>(r.channel);
        EXPECT_TRUE(outcome.output.ends_with("\r\n\r\n"));
    }
}

// A back-trace written in this process into a pipe, from a frame of our making.
static std::string back_trace_of(const void* start_frame) {
    prepare_error_report(__builtin_frame_address(0));
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    text_channel channel{};
    // A handle is the descriptor plus one, so descriptor 5 is passed as 6 and descriptor 0 stays
    // distinct from a null handle.
    open_text_channel(channel, reinterpret_cast<HANDLE>(static_cast<intptr_t>(fds[1] + 1)));
    write_back_trace(channel, start_frame);
    // The flush comes before the close, or buffered text would be lost; the close comes before the
    // reading, or the loop would never see the end of file. Nothing reads meanwhile, so the text
    // has to fit the pipe's own buffer.
    channel_flush(channel);
    close(fds[1]);
    std::string text;
    char chunk[1024];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, n);
    close(fds[0]);
    return text;
}

TEST(BackTrace, BrokenChainsEndTheWalk) {
    // Frame records in this processor's layout (errors/frame_record.h): the link in word 0,
    // the return address in word RETURN_ADDRESS_WORD.
    constexpr uintptr_t WORDS = RETURN_ADDRESS_WORD + 1;
    // Static storage puts this record outside the stack. Its return address is not 0, so a walk
    // that strayed here would write an extra line and be noticed.
    static uintptr_t outside_the_stack[WORDS] = {};
    outside_the_stack[RETURN_ADDRESS_WORD] = 0x1234;
    uintptr_t frames[4 * WORDS] = {};
    // The second of four records, which leaves one below it for the downward link and room above
    // it for an upward one.
    uintptr_t* frame = frames + WORDS;
    const uintptr_t ret = reinterpret_cast<uintptr_t>(&descend);
    struct row {
        const char* name;
        uintptr_t link;
        uintptr_t return_address;
        const void* start;
        int lines;
    };
    // The first three rows are refused at the start frame and the fourth at its return address.
    // The other four write the start frame's return and then stop at its link.
    const row rows[] = {
        {"null start frame", 0, ret, nullptr, 0},
        {"start frame outside the stack", 0, ret, outside_the_stack, 0},
        {"misaligned start frame", 0, ret, reinterpret_cast<const char*>(frame) + 1, 0},
        {"return address 0", reinterpret_cast<uintptr_t>(frame + WORDS), 0, frame, 0},
        {"null link", 0, ret, frame, 1},
        {"link to itself", reinterpret_cast<uintptr_t>(frame), ret, frame, 1},
        {"link downwards", reinterpret_cast<uintptr_t>(frames), ret, frame, 1},
        {"link out of the stack", reinterpret_cast<uintptr_t>(outside_the_stack), ret, frame, 1},
    };
    for (const row& r : rows) {
        // A link downwards leads to the record at frames, which points back up to frame.
        frames[0] = reinterpret_cast<uintptr_t>(frame);
        // With a valid return address here, following the downward link would add lines and bring
        // the walk back to frame.
        frames[RETURN_ADDRESS_WORD] = ret;
        frame[0] = r.link;
        frame[RETURN_ADDRESS_WORD] = r.return_address;
        std::string text = back_trace_of(r.start);
        EXPECT_EQ(count_lines(text), r.lines) << r.name;
        // The rows share this variable, so a failure in one must not carry over into the next.
        pending_io_result = 0;
    }
}

static void error_with_frame_on_broken_output() {
    child_prepare();
    // The test's own filter: installing one is what makes a dead reader a failed write.
    SetUnhandledExceptionFilter([](EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; });
    descend(3);
}

TEST(ReportWrite, ClosedOrBrokenOutputKeepsTheStatus) {
    for (output_channel channel : {output_channel::closed, output_channel::broken_pipe}) {
        child_outcome outcome = run_in_child(error_with_frame_on_broken_output, channel);
        // Signal 0 shows that SIGPIPE did not kill the child; 200 is the number that error_here
        // raised.
        EXPECT_EQ(outcome.signal, 0) << static_cast<int>(channel);
        EXPECT_EQ(outcome.exit_status, 200) << static_cast<int>(channel);
        EXPECT_EQ(outcome.error_output, "");
    }
}

static void error_into_a_short_file() {
    // By default, a write beyond the size limit kills the process with SIGXFSZ. Ignored, the
    // signal leaves a short write up to byte 40 and an error after that. The limit is set in the
    // child, so the parent keeps its own.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{40, 40};
    setrlimit(RLIMIT_FSIZE, &limit);
    child_prepare();
    descend(20);
}

TEST(ReportWrite, ShortWriteStopsTheReport) {
    child_depth = 20;
    child_outcome full = run_in_child(deep_error, output_channel::file);
    // Depth 20 gives a 32-byte headline, 22 lines of 13 bytes and the 2-byte empty line: 320
    // bytes.
    ASSERT_GT(full.output.size(), 256u);
    child_outcome cut = run_in_child(error_into_a_short_file, output_channel::file);
    EXPECT_EQ(cut.exit_status, 200);
    // The two bodies call descend from different functions, which shows only in the last
    // back-trace line, far behind byte 40.
    EXPECT_EQ(cut.output, full.output.substr(0, 40));
}

// A pipe whose reader has gone makes the write fail; a reader that comes afterwards shows
// whether anything further went out. (A full pipe is no failure: a write waits for its reader.)
TEST(ReportWrite, FailedWriteStopsTheChannel) {
    std::string folder = (std::filesystem::temp_directory_path() / "report-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so folder holds the real name afterwards.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string fifo = folder + "/channel";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader is opened first, since a non-blocking open for writing fails on a FIFO that has
    // no reader.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    close(reader);
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    // SIGPIPE would otherwise end the whole test process, as this write happens without a child.
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
    text_channel channel{};
    open_text_channel(channel, reinterpret_cast<HANDLE>(static_cast<intptr_t>(writer + 1)));
    pending_io_result = 0;
    channel_write(channel, "Runtime error");
    channel_flush(channel);
    EXPECT_EQ(pending_io_result, WRITE_FAULT);
    // With a reader back, a write to the FIFO could succeed again, so silence from here on comes
    // from the channel itself.
    reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    channel_write(channel, "more");
    channel_end_line(channel);
    channel_flush(channel);
    char block[64];
    // The writer is still open, so an empty FIFO gives -1; stray text would give a positive count.
    EXPECT_EQ(read(reader, block, sizeof block), -1);  // nothing further went out
    sigaction(SIGPIPE, &before, nullptr);
    pending_io_result = 0;
    close(reader);
    close(writer);
    std::filesystem::remove_all(folder);
}

TEST(ReportWrite, ACharacterDeviceGetsEveryLineAtItsEnd) {
    struct row {
        const char* device;
        int32_t waiting_after_line;
    };
    // The null device is a character device; a regular file is not.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // "  $0000ABCD" has 11 characters and its line end 2, so 13 wait for the file, while the
    // device has already received them.
    for (const row& r : {row{"null device", 0}, row{"file", 13}}) {
        // The expected count also selects the device. The file's descriptor is duplicated because
        // each round closes fd, and the stream needs its own until fclose.
        int fd = r.waiting_after_line == 0 ? open("/dev/null", O_WRONLY) : dup(fileno(file));
        ASSERT_GE(fd, 0);
        text_channel channel{};
        pending_io_result = 0;
        open_text_channel(channel, reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd + 1)));
        channel_write(channel, "  $0000ABCD");
        EXPECT_EQ(channel.count, 11) << r.device;
        channel_end_line(channel);
        EXPECT_EQ(channel.count, r.waiting_after_line) << r.device;
        channel_write(channel, std::string(300, 'x'));
        // Full buffers go out and the remainder waits: 300 characters were put in since the last
        // line end for the device, 313 in all for the file.
        EXPECT_EQ(channel.count, (r.waiting_after_line + 300) % STD_OUTPUT_BUFFER_SIZE) << r.device;
        channel_flush(channel);
        EXPECT_EQ(channel.count, 0) << r.device;
        EXPECT_EQ(pending_io_result, 0) << r.device;
        close(fd);
    }
    std::fclose(file);
}
