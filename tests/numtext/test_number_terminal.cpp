// read_number and drop_line_rest on the console's input line, and write_fixed on the screen,
// through the in-memory test console.
#include <gtest/gtest.h>

#include <string>

#include "console/memory/memory_console.h"
#include "console/portable/console_state.h"
#include "dialogue/terminal_ops.h"
#include "errors/runtime.h"
#include "test_number_support.h"

namespace {

// A fresh test console, set up as the program sets up its own, with nothing pending.
class OnTheConsole : public ::testing::Test {
protected:
    void SetUp() override {
        memory_console_reset();
        pending_io_result = 0;
        fp_reset();
        console_init();
    }
    void TearDown() override {
        pending_io_result = 0;
        fp_reset();
    }
};

class Reading : public OnTheConsole {
protected:
    void SetUp() override {
        OnTheConsole::SetUp();
        memory_console_end_input_when_empty(true);
    }

    // The stored value of one read_number, which must make no fault.
    double read_stored() {
        // No test expects -1, so it shows up when the read faults or when an overflowing store
        // leaves its destination alone.
        double value = -1;
        EXPECT_EQ(fault_of([&] { store_double(read_number(), value); }), 0u);
        return value;
    }

    // The value of one read_number, which must make no fault.
    extended read_unstored() {
        // Kept in extended form so that a caller can compare all bits and tell +0 from -0.
        extended value{};
        EXPECT_EQ(fault_of([&] { value = read_number(); }), 0u);
        return value;
    }

    // Lays a line into the buffer as the line input leaves it.
    void fill_line(std::string_view bytes) {
        // The bytes must fit into input_buffer. No terminator is added, as input_end alone marks
        // the end of the line, one past its last byte.
        bytes.copy(reinterpret_cast<char*>(input_line.input_buffer), bytes.size());
        input_line.input_pos = 0;
        input_line.input_end = static_cast<int32_t>(bytes.size());
    }
};

TEST_F(Reading, TheTokenStopsBeforeTheNextBlank) {
    struct line_case {
        const char* typed;
        double value;
        int32_t unread_from;  // input_pos after read_number
    };
    const line_case cases[] = {
        {"12\r", 12, 2},  {"  7  \r", 7, 3}, {"3 4\r", 3, 1},
        {"3\t4\r", 3, 1}, {"-0\r", -0.0, 2}, {"1e3\r", 1000, 3},
    };
    for (const line_case& c : cases) {
        SetUp();
        memory_console_type(c.typed);
        const double value = read_stored();
        EXPECT_EQ(double_bits(value), double_bits(c.value)) << c.typed;
        EXPECT_EQ(input_line.input_pos, c.unread_from) << c.typed;
        EXPECT_EQ(pending_io_result, 0) << c.typed;
        drop_line_rest();
        EXPECT_EQ(input_line.input_pos, input_line.input_end) << c.typed;
    }
}

TEST_F(Reading, TheRestOfTheLineIsDroppedAndTheNextEntryWaitsForALine) {
    memory_console_type("3 4\r5\r");
    EXPECT_EQ(read_stored(), 3);
    drop_line_rest();
    EXPECT_EQ(read_stored(), 5);
}

TEST_F(Reading, EmptyAndBlankLinesAreConsumedWhole) {
    memory_console_type("\r   \r\t\r\r  8 \r");
    EXPECT_EQ(read_stored(), 8);
    EXPECT_EQ(pending_io_result, 0);
    // Each Enter moved the echo to the next row; the prompt was not written again.
    EXPECT_EQ(memory_console_cursor().Y, 5);
}

TEST_F(Reading, EveryControlCharacterIsABlankAndBytesAbove127AreNot) {
    fill_line(std::string("\x01\x1f\x0b 9\x7f\r\n"));
    const double value = read_stored();
    EXPECT_EQ(value, 0);
    EXPECT_EQ(pending_io_result, 106);  // the token is "9" and DEL
    pending_io_result = 0;
    fill_line("\x1a\x80\r\n");
    read_stored();
    EXPECT_EQ(input_line.input_pos, 2);
    EXPECT_EQ(pending_io_result, 106);
}

TEST_F(Reading, AnLfInsideALineEndsTheEntryAndTheRestIsReadWithoutANewLine) {
    fill_line("3\n4\r\n");
    EXPECT_EQ(read_stored(), 3);
    drop_line_rest();
    EXPECT_EQ(input_line.input_pos, 2);
    EXPECT_EQ(read_stored(), 4);
    EXPECT_EQ(pending_io_result, 0);  // no line input ran: the console has no keys at all
    EXPECT_EQ(memory_console_call_counts().read_input, 0);
}

TEST_F(Reading, ATokenThatIsNoNumberLeaves106AndPlusZero) {
    for (const char* typed : {"12abc\r", "1,5\r", "inf\r", "  .\r"}) {
        SetUp();
        memory_console_type(typed);
        extended value{};
        EXPECT_EQ(fault_of([&] { value = read_number(); }), 0u);
        EXPECT_TRUE(same_bits(value, extended{0, 0})) << typed;
        EXPECT_EQ(pending_io_result, 106) << typed;
    }
}

TEST_F(Reading, TheLineCutByTheInputEndIsReadAndOnlyAMissingNumberGives106) {
    memory_console_type("3\r4");
    EXPECT_EQ(read_stored(), 3);
    drop_line_rest();
    EXPECT_EQ(read_stored(), 4);
    EXPECT_EQ(pending_io_result, 0);
    drop_line_rest();
    // No further line can come: the reading stops at once, with +0 and 106.
    EXPECT_TRUE(same_bits(read_unstored(), extended{0, 0}));
    EXPECT_EQ(pending_io_result, 106);

    // Blanks before the end are no number: the reading goes on to the end, then stops.
    SetUp();
    memory_console_type("  ");
    EXPECT_TRUE(same_bits(read_unstored(), extended{0, 0}));
    EXPECT_EQ(pending_io_result, 106);

    // A cut token that is no number is 106 of its own.
    SetUp();
    memory_console_type("4x");
    read_unstored();
    EXPECT_EQ(pending_io_result, 106);
    EXPECT_EQ(input_line.input_pos, 2);
}

TEST_F(Reading, OverflowWhileConvertingFaultsInsideReadNumber) {
    memory_console_type("1e9999x\r");
    EXPECT_EQ(fault_of([] { read_number(); }), STATUS_FLOAT_OVERFLOW);
    EXPECT_EQ(pending_io_result, 0);
}

TEST_F(Reading, AnOverflowLeftByTheStoreFaultsBeforeAnyLineIsRead) {
    memory_console_type("1e309\r5\r");
    const uint32_t code = fault_of([&] {
        double length = 2;
        store_double(read_number(), length);
        EXPECT_EQ(length, 2);
        drop_line_rest();
        const int32_t queued = memory_console_queued_events();
        try {
            read_number();
        } catch (...) {
            EXPECT_EQ(memory_console_queued_events(), queued);
            throw;
        }
    });
    EXPECT_EQ(code, STATUS_FLOAT_OVERFLOW);
}

struct drop_case {
    const char* line;
    int32_t from;
    int32_t to;
};

TEST_F(Reading, DropLineRestStopsBehindTheLineEnd) {
    const drop_case cases[] = {
        {"abc\r\n", 0, 5}, {"12 x\r\n", 2, 6}, {"a\nb\r\n", 0, 2},
        {"\r\n", 0, 2},    {"ab\r", 0, 3},     {"\r\r\n", 0, 1},
    };
    for (const drop_case& c : cases) {
        fill_line(c.line);
        input_line.input_pos = c.from;
        drop_line_rest();
        EXPECT_EQ(input_line.input_pos, c.to) << c.line;
    }
}

class Writing : public OnTheConsole {
protected:
    void SetUp() override {
        OnTheConsole::SetUp();
        write_text("Kerulet: ");
    }
};

TEST_F(Writing, TheFieldAppearsAtTheCursorAndIsShownAtOnce) {
    write_fixed(from_double(12), 10, 2);
    EXPECT_EQ(memory_console_row_text(0, 0, 20), "Kerulet:      12.00 ");
    EXPECT_EQ(memory_console_cursor().X, 19);
    write_fixed(sum_of_three(1e308), 10, 2);
    EXPECT_EQ(memory_console_row_text(0, 19, 23), " 3.00000000000000E+308 ");
}

TEST_F(Writing, NothingHappensWhileAnIoResultIsPending) {
    pending_io_result = 106;
    const int32_t changed = memory_console_call_counts().cells_changed;
    write_fixed(from_double(12), 10, 2);
    EXPECT_EQ(memory_console_call_counts().cells_changed, changed);
    EXPECT_EQ(memory_console_row_text(0, 0, 12), "Kerulet:    ");
    EXPECT_EQ(pending_io_result, 106);
}

}  // namespace
