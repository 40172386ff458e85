// The terminal engine on a host without an operating system: the bytes of its batches, the
// answers it takes, the keys it decodes and the bytes that give the keys back.
#include <gtest/gtest.h>

#include <string>

#include "console/engine/terminal_engine.h"
#include "tests/console/engine/engine_stub_host.h"

namespace {

const std::string QUERY = "\x1b[6n\x1b[?u\x1b[c";

TEST(TerminalEngine, AsksAtStartAndPushesKittyFlagsWhenAnswered) {
    stub_start(40, 10, true);
    // The query and the application keypad go out with the first batch, ahead of the cursor.
    EXPECT_EQ(stub_batch(), QUERY + "\x1b=\x1b[H");
    EXPECT_TRUE(engine_replies_expected());
    EXPECT_TRUE(stub_send("\x1b[3;5R\x1b[?0u\x1b[?62;c", 5).keys.empty());
    EXPECT_FALSE(engine_replies_expected());
    // The cursor report places the program's first output, which has not been drawn.
    EXPECT_EQ(stub_cursor().X, 4);
    EXPECT_EQ(stub_cursor().Y, 2);
    EXPECT_EQ(stub_batch(), "\x1b[>27u\x1b[3;5H");
    EXPECT_TRUE(engine_kitty_pushed());

    // Given back: the prepared bytes for a signal, and the end's with a fence behind the pop.
    char prepared[ENGINE_RESTORE_ROOM];
    const int32_t count = engine_restore_bytes(prepared);
    EXPECT_EQ(std::string(prepared, static_cast<size_t>(count)), "\x1b[0m\x1b[<u\x1b>");
    EXPECT_TRUE(engine_leave_keyboard_modes(true, true));
    EXPECT_EQ(stub_batch(), "\x1b[0m\x1b[<u\x1b>\x1b[c");
    EXPECT_TRUE(engine_kitty_pushed()) << "a signal before the pop goes out must pop";
    engine_keyboard_modes_given_back();
    EXPECT_FALSE(engine_kitty_pushed());
    engine_expect_fence_answer(0);
    EXPECT_TRUE(stub_send("\x1b[?62;c", 1).keys.empty());
    EXPECT_FALSE(engine_replies_expected());
}

TEST(TerminalEngine, DrawsOnlyWhatChangedSinceTheLastBatch) {
    stub_start(20, 4, false);
    EXPECT_EQ(stub_batch(), "\x1b=\x1b[H");
    stub_write(2, 1, "ab");
    EXPECT_EQ(stub_batch(), "\x1b[2;3H\x1b[0mab");
    EXPECT_EQ(stub_batch(), "");
    stub_write(3, 1, "c");
    EXPECT_EQ(stub_batch(), "\bc");
    // A resize forgets what the terminal shows: all is drawn again.
    engine_terminal_changed(20, 4, false);
    EXPECT_EQ(stub_batch(), "\x1b[2;3H\x1b[0mac");
}

TEST(TerminalEngine, DecodesKeysAndStopsAtOneThatAsksForASignal) {
    stub_start(20, 4, false);
    stub_typed typed = stub_send("3\x1b", 0);
    ASSERT_EQ(typed.keys.size(), 1u);
    EXPECT_EQ(typed.keys[0].uChar.AsciiChar, '3');
    // A lone Esc is the Esc key once the wait for the rest of a sequence has passed.
    uint64_t deadline = 0;
    ASSERT_TRUE(engine_deadline(&deadline));
    typed = stub_wait(DECODER_ESC_TIMEOUT_MS);
    ASSERT_EQ(typed.keys.size(), 1u);
    EXPECT_EQ(typed.keys[0].wVirtualKeyCode, VK_ESCAPE);
    // Ctrl+C under the kitty protocol: the feed stops behind it for the host to raise the
    // signal, and the key after it is fed next.
    const std::string bytes = "\x1b[99;5u4";
    decoder_signal signal = decoder_signal::none;
    EXPECT_EQ(engine_feed(reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<int32_t>(bytes.size()), 100, true, &signal),
              7);
    EXPECT_EQ(signal, decoder_signal::interrupt);
    EXPECT_EQ(engine_key_count(), 0);
    typed = stub_send("4", 1);
    ASSERT_EQ(typed.keys.size(), 1u);
    EXPECT_EQ(typed.keys[0].uChar.AsciiChar, '4');
}

}  // namespace
