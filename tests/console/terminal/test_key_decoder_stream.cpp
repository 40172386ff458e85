// The decoder as a stream: replies to our queries among keys, the Esc time-out, the bounded
// queue, and malformed input that must not cost the keys around it.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/console/terminal/test_key_decoder_support.h"

namespace {

// Drives the decoder over time, with replies, keys and broken input mixed in one stream. The first
// tests compare events in a short spelling; later ones use decoder_harness, which feeds bytes,
// moves its clock and takes the finished events. Two ambiguities run through them: an ESC may be a
// key or the start of a sequence, and a cursor report for row 1 looks like F3 with a modifier.
// What the decoder has been told to expect, the bytes that follow and the time since the last one
// settle both. The queue test calls the decoder directly to watch it refuse bytes.
constexpr DWORD ENH = ENHANCED_KEY;
constexpr DWORD SHIFT = SHIFT_PRESSED;

// Events spelled compactly: "K" a key (checked separately), "C5;10" a cursor report, "D" the
// device attributes reply, "F31" kitty flags 31.
std::vector<std::string> spell(const std::vector<decoder_event>& events) {
    std::vector<std::string> spelled;
    for (const decoder_event& event : events) {
        switch (event.kind) {
            case decoder_event_kind::key:
                // A key with a character is spelled with it, so Esc is K followed by 1B. One
                // without takes the last digit of its scan code: Up, 72, is K2. Modifiers are not
                // shown, so tests that depend on them compare the keys themselves.
                spelled.push_back(std::string{
                    'K', static_cast<char>(event.key.uChar.AsciiChar != 0
                                               ? event.key.uChar.AsciiChar
                                               : '0' + event.key.wVirtualScanCode % 10)});
                break;
            case decoder_event_kind::cursor_report:
                // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "C" + string.
                spelled.emplace_back("C");
                spelled.back() += std::to_string(event.row);
                spelled.back() += ';';
                spelled.back() += std::to_string(event.column);
                break;
            case decoder_event_kind::device_attributes:
                spelled.push_back("D");
                break;
            case decoder_event_kind::kitty_flags:
                spelled.emplace_back("F");
                spelled.back() += std::to_string(event.kitty_flags);
                break;
        }
    }
    return spelled;
}

struct reply_case {
    const char* name;
    // Handed to the decoder before decoding. The same bytes 1;2R mean a report or Shift+F3
    // depending on it.
    bool cursor_report_expected;
    std::string_view bytes;
    std::vector<std::string> events;
};

// In the spelling, F3 (scan 61) is "K1"; "a" is "Ka".
TEST(Replies, AreToldFromKeysAtEverySplit) {
    // The string starts with one field and the loop adds one fewer than DECODER_MAX_REPLY_FIELDS,
    // which makes exactly the maximum.
    std::string most_fields = "\x1b[?1";
    for (int32_t field = 1; field < DECODER_MAX_REPLY_FIELDS; ++field)
        most_fields += ";1";
    // Copied before the final c is appended below, so that the extra field goes in front of it.
    // The rows hold views into both strings, which must not change after this.
    const std::string too_many = most_fields + ";1ca";
    most_fields += "ca";
    // A row-1 shape is held until the next event. A reply behind it makes it a report; a key or
    // another R sequence makes it Shift+F3. In 1;2R 1;2R ?62;c the second R turns the first into
    // K1, and the attributes then confirm the second as C1;2. Once a report has been delivered the
    // next R shape is a key again. If none is expected, 5;10R is dropped, since row 5 fits no key.
    const reply_case cases[] = {
        {"report and attributes", true, "\x1b[5;10R\x1b[?62;c", {"C5;10", "D"}},
        {"report at row 1 column 1", true, "\x1b[1;1R\x1b[?62;c", {"C1;1", "D"}},
        {"row-1 report confirmed by the attributes", true, "\x1b[1;2R\x1b[?1;2c", {"C1;2", "D"}},
        {"row-1 report, kitty flags, attributes",
         true,
         "\x1b[1;2R\x1b[?0u\x1b[?62;c",
         {"C1;2", "F0", "D"}},
        {"Shift+F3 after a confirmed row-1 report",
         true,
         "\x1b[1;2R\x1b[?0u\x1b[1;2R\x1b[?62;c",
         {"C1;2", "F0", "K1", "D"}},
        {"report, kitty flags, attributes",
         true,
         "\x1b[3;4R\x1b[?0u\x1b[?62;c",
         {"C3;4", "F0", "D"}},
        {"Shift+F3 before the report", true, "\x1b[1;2R\x1b[5;10R\x1b[?62;c", {"K1", "C5;10", "D"}},
        {"Shift+F3 then a key", true, "\x1b[1;2Ra", {"K1", "Ka"}},
        {"Shift+F3 twice", true, "\x1b[1;2R\x1b[1;2R\x1b[?62;c", {"K1", "C1;2", "D"}},
        {"keys before, between and after",
         true,
         "x\x1b[7;3Ry\x1b[?1;2cz",
         {"Kx", "C7;3", "Ky", "D", "Kz"}},
        {"a row-1 report with a key between is lost to the key",
         true,
         "\x1b[1;5Ry\x1b[?1;2c",
         {"K1", "Ky", "D"}},
        {"only one report per query", true, "\x1b[5;10R\x1b[1;2R\x1b[?62;c", {"C5;10", "K1", "D"}},
        {"no report expected: Shift+F3", false, "\x1b[1;2R", {"K1"}},
        {"no report expected: a report shape is dropped", false, "\x1b[5;10Ra", {"Ka"}},
        {"attributes without a report", true, "\x1b[?1;2c", {"D"}},
        {"xterm's attributes, twelve fields",
         true,
         "\x1b[5;10R\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
         {"C5;10", "D"}},
        {"mlterm's attributes, eleven fields", false, "\x1b[?63;1;2;3;4;6;7;15;18;22;29c", {"D"}},
        {"attributes with the most fields taken", false, most_fields, {"D", "Ka"}},
        {"attributes with one field too many are dropped whole", false, too_many, {"Ka"}},
        {"many fields make no other reply",
         false,
         "\x1b[?1;2;3;4;5ua\x1b[1;2;3;4;5;6Rb",
         {"Ka", "Kb"}},
        {"kitty flags and attributes", false, "\x1b[?0u\x1b[?62;c", {"F0", "D"}},
        {"kitty flags 31", false, "\x1b[?31u", {"F31"}},
        {"secondary attributes are not ours", false, "\x1b[>84;0;0ca", {"Ka"}},
    };
    for (const reply_case& c : cases) {
        for (const decoded_schedule& result :
             decode_every_split(c.bytes, nullptr, c.cursor_report_expected)) {
            EXPECT_EQ(spell(result.events), c.events)
                << c.name << ", " << result.schedule << ":" << describe_all(result.events);
        }
    }
}

TEST(Replies, ShiftF3HeldAsACandidateIsTheKeyWithItsModifier) {
    decoder_harness h;
    // The expectation must be set before the bytes come, or the sequence would be a key at once,
    // as it is in the second half of the test.
    decoder_expect_cursor_report(h.decoder, true);
    h.feed("\x1b[1;2R");
    EXPECT_TRUE(h.take().empty()) << "held until the next event decides";
    // Withdrawing the expectation settles the held candidate by itself; no further byte and no
    // passing of time is needed.
    decoder_expect_cursor_report(h.decoder, false);  // the backend gave up waiting
    EXPECT_EQ(keys_of(h.take()), std::vector<expected_key>{press(VK_F3, 61, 0, SHIFT)});
    h.feed("\x1b[1;2R");
    EXPECT_EQ(keys_of(h.take()), std::vector<expected_key>{press(VK_F3, 61, 0, SHIFT)});
}

// The terminal's answer, split anywhere by a slow link, while the replies are expected: each
// part 100 ms after the other, within the query's limit of 300 ms.
TEST(Replies, SplitByMoreThanTheEscTimeoutAreStillReplies) {
    const std::string_view answers[] = {
        "\x1b[5;1R\x1b[?62;22c",
        "\x1b[1;2R\x1b[?0u\x1b[?64;22c",
    };
    const std::vector<std::string> spelled[] = {{"C5;1", "D"}, {"C1;2", "F0", "D"}};
    for (size_t i = 0; i < std::size(answers); ++i) {
        const std::string_view bytes = answers[i];
        // Starts at 1 and stops before the size, so neither part is empty and each position inside
        // the answer is tried.
        for (size_t split = 1; split < bytes.size(); ++split) {
            decoder_harness h;
            decoder_expect_replies(h.decoder, h.now_ms + 300);
            h.feed(bytes.substr(0, split));
            // Twice the usual 50 ms wait for an ESC. Without replies expected, a split right after
            // an ESC would produce an Esc key here.
            h.wait(100);
            h.feed(bytes.substr(split));
            h.wait(DECODER_ESC_TIMEOUT_MS);
            const std::vector<decoder_event> events = h.take();
            EXPECT_EQ(spell(events), spelled[i])
                << "split at " << split << ":" << describe_all(events);
            // Only 150 ms of the 300 have passed, so it is the device attributes that ended the
            // wait, not the limit.
            EXPECT_FALSE(decoder_replies_expected(h.decoder));
        }
    }
}

TEST(Replies, ALimitEndsTheWaitForThemAndWhatCameSoFarIsKeys) {
    decoder_harness h;
    decoder_expect_replies(h.decoder, h.now_ms + 300);
    uint64_t deadline = 0;
    ASSERT_TRUE(decoder_deadline(h.decoder, &deadline));
    // With replies expected there is a deadline even before any byte has arrived, so a caller that
    // sleeps until it will notice an unanswered query.
    EXPECT_EQ(deadline, h.now_ms + 300);
    h.feed("a\x1b");  // a key, and an Esc or the start of a reply
    h.wait(100);
    EXPECT_EQ(spell(h.take()), std::vector<std::string>{"Ka"}) << "the ESC waits for its rest";
    ASSERT_TRUE(decoder_deadline(h.decoder, &deadline));
    // The limit is a fixed point in time: 100 of the 300 ms are gone, and the bytes received
    // meanwhile did not extend it.
    EXPECT_EQ(deadline, h.now_ms + 200);
    h.wait(200);
    EXPECT_EQ(keys_of(h.take()), std::vector<expected_key>{press(VK_ESCAPE, 1, 27)});
    EXPECT_FALSE(decoder_replies_expected(h.decoder));

    // Shift+F3 held as a possible report is the key once the limit has passed.
    decoder_harness held;
    decoder_expect_replies(held.decoder, held.now_ms + 300);
    held.feed("\x1b[1;2R");
    held.wait(299);
    EXPECT_TRUE(held.take().empty());
    // The limit counts as passed in the very millisecond it names: nothing at 299, the key at 300.
    held.wait(1);
    EXPECT_EQ(keys_of(held.take()), std::vector<expected_key>{press(VK_F3, 61, 0, SHIFT)});
}

// While replies are owed an ESC waits for the rest of one past the usual wait; but every reply
// goes on with '[', so anything else that comes after the usual wait follows an Esc key.
TEST(Replies, AnEscKeptForThemIsEscWhenAnythingButABracketFollowsLate) {
    struct late_case {
        const char* name;
        // Time between the ESC and the rest. 49 ms is just inside the usual wait and gives Alt;
        // the longer gaps are past it but well inside the 300 ms for replies.
        uint64_t gap_ms;
        std::string_view after;
        std::vector<expected_key> keys;
    };
    const late_case cases[] = {
        {"3 after 120 ms",
         120,
         "3\r",
         {press(VK_ESCAPE, 1, 27), press('3', 4, '3'), press(VK_RETURN, 28, 13)}},
        {"3 within the usual wait is Alt+3", 49, "3", {press('3', 4, '3', LEFT_ALT_PRESSED)}},
        {"a letter after 100 ms", 100, "a", {press(VK_ESCAPE, 1, 27), press('A', 30, 'a')}},
        {"text after 100 ms", 100, "\xc3\xa9", {press(VK_ESCAPE, 1, 27), press(0, 0, 0xE9)}},
    };
    for (const late_case& c : cases) {
        decoder_harness h;
        decoder_expect_replies(h.decoder, h.now_ms + 300);
        h.feed("\x1b");
        // The clock is moved directly, so the decoder first learns of the gap from the time of the
        // next byte. It must settle the old ESC before it reads that byte, or 3 after 120 ms would
        // become Alt+3.
        h.now_ms += c.gap_ms;  // the next byte arrives, with no call in between
        h.feed(c.after);
        h.wait(DECODER_ESC_TIMEOUT_MS);
        const std::vector<expected_key> keys = keys_of(h.take());
        EXPECT_EQ(keys, c.keys) << c.name << ":" << describe_all(keys);
    }
    // An Esc, and the answer right behind it later.
    decoder_harness h;
    decoder_expect_replies(h.decoder, h.now_ms + 300);
    h.feed("\x1b");
    h.now_ms += 120;
    // This also begins with an ESC, not a bracket, so the first one is complete as a key and the
    // second starts the report.
    h.feed("\x1b[5;1R\x1b[?62;c");
    EXPECT_EQ(spell(h.take()), (std::vector<std::string>{"K\x1b", "C5;1", "D"}));
}

// Answers that come after the limit, as over a slow link, before any key: a cursor report is
// still a reply until the device attributes have come. A row-1 one has the shape of a key; a
// reply right behind it tells it is one.
TEST(Replies, ThatComeAfterTheLimitAreNeverKeys) {
    struct late_case {
        const char* name;
        std::string_view bytes;
        std::vector<std::string> events;
    };
    const late_case cases[] = {
        {"report beyond row 1", "\x1b[5;1R\x1b[?1u\x1b[?62;22c", {"C5;1", "F1", "D"}},
        {"report at row 1 column 1", "\x1b[1;1R\x1b[?62;22c", {"C1;1", "D"}},
        {"row-1 report and attributes", "\x1b[1;2R\x1b[?62;22c", {"C1;2", "D"}},
        {"row-1 report, flags, attributes", "\x1b[1;2R\x1b[?0u\x1b[?62;c", {"C1;2", "F0", "D"}},
        {"a report alone at column 1", "\x1b[1;1R", {"C1;1"}},
        {"a row-1 shape with no reply behind it is Shift+F3", "\x1b[1;2R", {"K1"}},
        {"a row-1 shape with a key behind it is Shift+F3", "\x1b[1;2Ra", {"K1", "Ka"}},
        {"after the attributes, Shift+F3", "\x1b[?62;c\x1b[1;2R\x1b[1;1R", {"D", "K1", "K1"}},
    };
    for (const late_case& c : cases) {
        decoder_harness h;
        decoder_expect_replies(h.decoder, h.now_ms + 300);
        // 100 ms past the limit, with nothing received, so the wait for replies is over before the
        // first byte is fed.
        h.wait(400);
        h.feed(c.bytes);
        uint64_t deadline = 0;
        // Only a row-1 shape at the end of the input leaves something pending. Waiting exactly
        // until the deadline settles it as Shift+F3; for the other rows there is none and the
        // events are already there.
        if (decoder_deadline(h.decoder, &deadline)) h.wait(deadline - h.now_ms);
        EXPECT_EQ(spell(h.take()), c.events) << c.name;
        EXPECT_FALSE(decoder_deadline(h.decoder, &deadline))
            << c.name << ": nothing left to wait for";
    }
    // A row-1 report waits for a reply as long as the bytes of one sequence may be apart.
    const uint64_t gaps[] = {DECODER_ESC_TIMEOUT_MS - 1, DECODER_ESC_TIMEOUT_MS};
    const std::vector<std::string> spelled[] = {{"C1;2", "D"}, {"K1", "D"}};
    for (size_t i = 0; i < std::size(gaps); ++i) {
        decoder_harness h;
        decoder_expect_replies(h.decoder, h.now_ms + 300);
        h.wait(400);
        h.feed("\x1b[1;2R");
        h.wait(gaps[i]);
        h.feed("\x1b[?62;c");
        EXPECT_EQ(spell(h.take()), spelled[i]) << gaps[i] << " ms apart";
    }
}

TEST(EscTimeout, FortyNineMillisecondsIsStillASequenceFiftyIsEsc) {
    decoder_harness h;
    h.feed("\x1b");
    uint64_t deadline = 0;
    ASSERT_TRUE(decoder_deadline(h.decoder, &deadline));
    EXPECT_EQ(deadline, h.now_ms + 50);
    h.wait(49);
    EXPECT_TRUE(h.take().empty());
    h.wait(1);
    EXPECT_EQ(keys_of(h.take()), std::vector<expected_key>{press(VK_ESCAPE, 1, 27)});
    // No deadline means nothing is pending, so a caller may sleep until input comes.
    EXPECT_FALSE(decoder_deadline(h.decoder, &deadline));
}

TEST(EscTimeout, TheGapIsMeasuredFromTheLastByte) {
    struct timed_case {
        const char* name;
        uint64_t gap_ms;
        std::vector<expected_key> keys;
    };
    const timed_case cases[] = {
        {"ESC, 49 ms, a", 49, {press('A', 30, 'a', LEFT_ALT_PRESSED)}},
        {"ESC, 50 ms, a", 50, {press(VK_ESCAPE, 1, 27), press('A', 30, 'a')}},
    };
    for (const timed_case& c : cases) {
        decoder_harness h;
        h.feed("\x1b");
        // Moving the clock without h.wait covers a caller that was late: the byte's own time must
        // give the same answer as a timer call in between.
        h.now_ms += c.gap_ms;  // a byte arrives, with no call in between
        h.feed("a");
        const std::vector<expected_key> keys = keys_of(h.take());
        EXPECT_EQ(keys, c.keys) << c.name << ":" << describe_all(keys);
    }
    // The six bytes take 294 ms in all, far more than the 50 ms limit, so a timer started at the
    // ESC would break the sequence apart.
    decoder_harness slow;  // 49 ms between every byte: still Up
    for (char byte : std::string_view("\x1b[1;2A")) {
        slow.feed(std::string_view(&byte, 1));
        slow.wait(49);
    }
    slow.wait(DECODER_ESC_TIMEOUT_MS);
    EXPECT_EQ(keys_of(slow.take()), std::vector<expected_key>{press(VK_UP, 72, 0, ENH | SHIFT)});
}

TEST(BoundedQueue, AFullQueueRefusesTheByteAndLosesNothing) {
    decoder_state d;
    decoder_init(d);
    int accepted = 0;
    while (decoder_feed(d, 'a', 0))
        ++accepted;
    // A byte is taken while at least DECODER_ROOM_PER_STEP places are free, and each a fills one.
    // With a size of 10 and a room of 4, it would be taken at 0 to 6 queued events, 7 times, which
    // is 10 - 4 + 1.
    EXPECT_EQ(accepted, DECODER_QUEUE_SIZE - DECODER_ROOM_PER_STEP + 1);
    // Letting time pass can produce events as well, so it is refused under the same condition. The
    // caller has to drain the queue and try again.
    EXPECT_FALSE(decoder_advance_time(d, 1000));

    decoder_event event;
    int drained = 0;
    while (decoder_next(d, &event)) {
        EXPECT_EQ(event.key.uChar.AsciiChar, 'a');
        ++drained;
    }
    // Equality shows both that accepted bytes were not lost and that the refused one left no event
    // behind. It has to be fed again by the caller.
    EXPECT_EQ(drained, accepted);
    ASSERT_TRUE(decoder_feed(d, 'b', 0));
    ASSERT_TRUE(decoder_next(d, &event));
    EXPECT_EQ(event.key.uChar.AsciiChar, 'b');
}

struct malformed_case {
    const char* name;
    std::string_view bytes;
    std::vector<expected_key> keys;
};

TEST(MalformedInput, IsDroppedWholeAndTheKeysAroundItStay) {
    // The views in the table point into these two strings, so they have to live as long as the
    // cases. The b at the end of each shows where decoding picks up again.
    const std::string overlong = "\x1b[" + std::string(1000, '9') + "Ab";
    const std::string overlong_text = "\x1b[97;;" + std::string(300, '1') + "ub";
    // A sequence that is not understood is still followed to its final byte, so its digits do not
    // become keys. One cut short is dropped, and the byte that cut it counts: in 1;5 CR b the CR
    // is Enter and b a key of its own. After CSI M three bytes are mouse data whatever their
    // value, even ESC, FF and 07. Strings swallow their text until BEL or ST, but another sequence
    // inside ends them. Surplus sub-fields are the exception, skipped while the key survives.
    const malformed_case cases[] = {
        {"overlong parameter", overlong, {press('B', 48, 'b')}},
        {"overlong text", overlong_text, {press('B', 48, 'b')}},
        {"saturated code", "\x1b[99999999999999999999ub", {press('B', 48, 'b')}},
        {"too many fields", "\x1b[1;2;3;4;5;6Ab", {press('B', 48, 'b')}},
        {"unknown final", "\x1b[5zb", {press('B', 48, 'b')}},
        {"private mode set", "\x1b[?1049hb", {press('B', 48, 'b')}},
        {"paste bracket", "\x1b[200~b\x1b[201~", {press('B', 48, 'b')}},
        {"intermediate", "\x1b[1 qb", {press('B', 48, 'b')}},
        {"marker in the middle", "\x1b[1?Ab", {press('B', 48, 'b')}},
        {"unknown SS3", "\x1bOzb", {press('B', 48, 'b')}},
        {"unknown Linux console key", "\x1b[[Zb", {press('B', 48, 'b')}},
        {"control byte inside", "\x1b[1;5\rb", {press(VK_RETURN, 28, 13), press('B', 48, 'b')}},
        {"ESC inside", "\x1b[1;5\x1b[B", {press(VK_DOWN, 80, 0, ENH)}},
        {"SS3 cut by ESC", "\x1bO1\x1b[B", {press(VK_DOWN, 80, 0, ENH)}},
        {"UTF-8 inside", "\x1b[1\xc3\xa9", {press(0, 0, 0xE9)}},
        {"truncated at the end", "b\x1b[1;5", {press('B', 48, 'b')}},
        {"too many sub-fields are ignored", "\x1b[97:1:2:3:4:5:6;2u", {press('A', 30, 'A', SHIFT)}},
        {"title report ended by ST", "\x1b]l0;title\x1b\\b", {press('B', 48, 'b')}},
        {"colour answer ended by BEL",
         "\x1b]11;rgb:0000/0000/0000\x07"
         "b",
         {press('B', 48, 'b')}},
        {"DCS answer", "\x1bP1$r0m\x1b\\b", {press('B', 48, 'b')}},
        {"APC answer", "\x1b_Gi=31;OK\x1b\\b", {press('B', 48, 'b')}},
        {"string with text and controls", "\x1b]2;\xc3\xa9\r\x1b\\b", {press('B', 48, 'b')}},
        {"string cut by a sequence",
         "\x1b]0;t\x1b[Bb",
         {press(VK_DOWN, 80, 0, ENH), press('B', 48, 'b')}},
        {"X10 mouse press and release", "\x1b[M !!\x1b[M#!!b", {press('B', 48, 'b')}},
        {"X10 mouse bytes of any value",
         "\x1b[M\x1b\xff\x07"
         "b",
         {press('B', 48, 'b')}},
    };
    for (const malformed_case& c : cases) {
        for (const decoded_schedule& result : decode_every_split(c.bytes)) {
            const std::vector<expected_key> keys = keys_of(result.events);
            EXPECT_EQ(keys, c.keys)
                << c.name << ", " << result.schedule << ":" << describe_all(keys);
        }
    }
}

// A string whose end never comes stops at the limit, or when the next byte comes late.
TEST(MalformedInput, AStringWithoutItsEndTakesNoMoreThanTheLimit) {
    decoder_harness h;
    // 0; and the x's make exactly DECODER_STRING_LIMIT bytes after the introducer, so c is the
    // first byte beyond the limit and is read as a key. One x fewer and the string would still
    // take it.
    h.feed("\x1b]0;" + std::string(DECODER_STRING_LIMIT - 2, 'x') + "c");
    EXPECT_EQ(keys_of(h.take()), std::vector<expected_key>{press('C', 46, 'c')});
    h.feed("\x1b]0;x");
    // The second way out is time: after this gap the unfinished string is given up without an
    // event, and c is a key.
    h.wait(DECODER_ESC_TIMEOUT_MS);
    h.feed("c");
    EXPECT_EQ(keys_of(h.take()), std::vector<expected_key>{press('C', 46, 'c')});
}

TEST(MalformedInput, RandomGarbageThenAKnownKeyYieldsThatKey) {
    // The fixed seed makes each run produce the same garbage, so a failure can be repeated.
    std::mt19937 random(20261222);
    const std::string_view known[] = {"\x1b[A", "\x1b[99;5u", "\x1bOP", "a"};
    constexpr std::string_view sequence_bytes = "[O;:?0123456789~uRcABHPZ\xc3\xa9\xe2\x80";
    for (int round = 0; round < 2000; ++round) {
        decoder_harness h;
        // Odd rounds also allow a cursor report, so garbage can leave a row-1 candidate held as
        // well as an unfinished sequence.
        decoder_expect_cursor_report(h.decoder, (round & 1) != 0);
        const int length = static_cast<int>(random() % 64);
        std::string garbage;
        for (int i = 0; i < length; ++i) {
            // Mostly the bytes that escape sequences are made of.
            const uint32_t pick = random() % 4;
            // On average a quarter of the bytes are ESC, a quarter take any value and half come
            // from the table, which also has pieces of UTF-8 characters.
            garbage += pick == 0   ? '\x1b'
                       : pick == 1 ? static_cast<char>(random() % 256)
                                   : sequence_bytes[random() % sequence_bytes.size()];
        }
        h.feed(garbage);
        // Everything the garbage left open must be settled before the known key: withdrawing the
        // expectation releases a held candidate, the wait ends an unfinished sequence, and take
        // discards the events. Otherwise a leftover ESC would turn the following a into Alt+a.
        decoder_expect_cursor_report(h.decoder, false);
        h.wait(DECODER_ESC_TIMEOUT_MS);
        h.take();
        const std::string_view key = known[round % 4];
        h.feed(key);
        h.wait(DECODER_ESC_TIMEOUT_MS);
        const std::vector<decoder_event> events = h.take();
        // Exactly one event shows that nothing from the garbage was still to come. Stopping here
        // on failure also keeps events[0] from being read in an empty list.
        ASSERT_EQ(events.size(), 1u)
            << "garbage " << ::testing::PrintToString(garbage) << describe_all(events);
        EXPECT_EQ(events[0].kind, decoder_event_kind::key);
    }
}

}  // namespace
