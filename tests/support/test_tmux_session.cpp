/*
 * Drives real tmux panes through the session helpers and checks the rows and exit statuses that
 * come back; both tests skip where tmux cannot be run.
 */
#include "tests/support/tmux_session.h"

#include <gtest/gtest.h>

TEST(TmuxSession, RunsACommandAtItsSizeAndKeepsItsScreenAndStatus) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    tmux_session pane;
    ASSERT_TRUE(
        tmux_start(pane, "printf 'one\\ntwo'; read line; printf \"<$line>\"; exit 3", 12, 4));
    ASSERT_TRUE(tmux_wait_for_text(pane, "two"));
    ASSERT_TRUE(tmux_send_text(pane, "it's"));
    ASSERT_TRUE(tmux_send_keys(pane, {"Enter"}));
    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 3);
    std::vector<std::string> rows = tmux_capture_rows(pane);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "one         ");
    // The terminal echoes the typed text right after "two", which printf left without a newline; 7
    // characters and 5 blanks fill the width of 12.
    EXPECT_EQ(rows[1], "twoit's     ");
    EXPECT_EQ(rows[2], "<it's>      ");
    EXPECT_EQ(rows[3], "            ");
}

TEST(TmuxSession, ReportsDeathBySignalAsShellStatus) {
    if (!tmux_available()) GTEST_SKIP() << "no tmux";
    tmux_session pane;
    ASSERT_TRUE(tmux_start(pane, "echo ready; exec sleep 30", 20, 3));
    // Waiting here keeps C-c from arriving before the command runs.
    ASSERT_TRUE(tmux_wait_for_text(pane, "ready"));
    ASSERT_TRUE(tmux_send_keys(pane, {"C-c"}));
    int status = -1;
    ASSERT_TRUE(tmux_wait_for_exit(pane, &status));
    EXPECT_EQ(status, 128 + 2);
}
