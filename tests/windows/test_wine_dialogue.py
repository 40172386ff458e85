"""The Windows .exe under wine, typed in a tmux pane: the whole dialogue, the run-time error
reports on the console and into a file, and the editing keys that wine's console delivers as a
Windows console would."""

import os
import re
import unittest

from wine_pane import Pane, work_directory

PROMPTS = [
    "Adja meg a haromszog 1. oldalanak a hosszat: ",
    "Adja meg a haromszog 2. oldalanak a hosszat: ",
    "Adja meg a haromszog 3. oldalanak a hosszat: ",
    "Adja meg a haromszog 1. oldalahoz tartozo magassagot: ",
]
RULE = "-" * 48
TITLE = "--------- Haromszog kerulet / terulet ----------"
EXIT_PROMPT = "  -- Kilepeshez nyomjon meg egy billentyut --"
ADDRESS = r"\$([0-9A-F]{8})"


def type_entries(pane, entries):
    """Types each entry after its prompt has appeared, so that what was typed is known to have
    been read by the prompt it belongs to."""
    for prompt, entry in zip(PROMPTS, entries):
        pane.wait_for_text(prompt)
        pane.type(entry, "Enter")


class WholeDialogue(unittest.TestCase):
    def test_rows_and_results_in_a_window_of_25_rows(self):
        with Pane.windows("dialogue", columns=80, rows=25) as pane:
            type_entries(pane, ["3", "4", "5", "4"])
            pane.wait_for_text(EXIT_PROMPT)
            # The 26th row's line end has scrolled the window: the first rule is gone.
            screen = pane.wait_for_rows(lambda rows: rows[22] == RULE, "the last rule on row 23")
            self.assertEqual(screen[0], TITLE)
            self.assertEqual(screen[1], RULE)
            self.assertRegex(screen[2], r"^A programot keszitette .* - .*$")
            self.assertEqual(len(screen[2]), 48)
            self.assertEqual(screen[3], RULE)
            self.assertEqual(screen[4], "")
            self.assertEqual(screen[5:9], [p + v for p, v in zip(PROMPTS, "3454")])
            self.assertEqual(screen[9:11], ["", ""])
            self.assertEqual(screen[11], "A haromszog kerulete:      12.00 egyseg")
            self.assertEqual(screen[12], "A haromszog terulete:       6.00 egyseg")
            self.assertEqual(screen[13:17], ["", "", "", ""])
            self.assertEqual(screen[17], EXIT_PROMPT)
            self.assertEqual(screen[18:20], ["", ""])
            self.assertEqual(screen[20], RULE)
            self.assertRegex(screen[21], r"^ {16}\S{12}$")
            self.assertEqual(screen[23:25], ["", ""])
            self.assertIsNone(pane.exit_status(), "the program waits for a key")
            pane.type("x")
            self.assertEqual(pane.wait_for_exit(), 0)

    def test_clear_screen_blanks_what_the_terminal_showed(self):
        # Every row full of x before the program starts; the clearing fills the window row by
        # row, which wine's console draws right. Wine's console takes the terminal's cursor to
        # be at the top-left when it starts, so it is put there.
        fill = "for i in $(seq 25); do printf '%080d' 0 | tr 0 x; done; printf '\\033[H'"
        with Pane.windows("cleared", before=fill) as pane:
            pane.wait_for_text(PROMPTS[0])
            screen = pane.screen()
            self.assertEqual(screen[:6], [RULE, TITLE, RULE, screen[3], RULE, ""])
            self.assertRegex(screen[3], r"^A programot keszitette .* - .*$")
            self.assertEqual(screen[6], PROMPTS[0].rstrip())
            self.assertEqual(screen[7:], [""] * 18)

    def test_with_output_redirected_nothing_reaches_the_file_and_the_dialogue_ends(self):
        output_file = os.path.join(work_directory(), f"output-{os.getpid()}.txt")
        with Pane.windows("redirected", redirect_to=output_file) as pane:
            pane.wait_for_raw_terminal()
            # Typed ahead, blind: the lines wait in the console's queue until they are read.
            pane.type("3", "Enter", "4", "Enter", "5", "Enter", "4", "Enter", "x")
            self.assertEqual(pane.wait_for_exit(), 0)
            shown = [row for row in pane.screen() if row and not row.startswith("Pane is dead")]
            self.assertEqual(shown, [], "nothing is drawn on the console either")
        self.assertEqual(os.path.getsize(output_file), 0)


class ErrorReports(unittest.TestCase):
    def test_106_for_letters_on_the_row_after_the_entry(self):
        with Pane.windows("report-106", rows=30) as pane:
            type_entries(pane, ["abc"])
            self.assertEqual(pane.wait_for_exit(), 106)
            rows = pane.rows_after(PROMPTS[0])
            self.assertEqual(rows[0], PROMPTS[0] + "abc")
            headline = re.fullmatch(r"Runtime error 106 at " + ADDRESS, rows[1])
            self.assertIsNotNone(headline, rows[1])
            self.assertEqual(rows[2], "  $" + headline.group(1))
            # The failed check is in run_calculator: one back-trace line, the process entry.
            self.assertRegex(rows[3], r"^  " + ADDRESS + "$")
            self.assertEqual(rows[4], "")
            self.assertNotIn(PROMPTS[1].strip(), "\n".join(rows))

    def test_205_at_the_first_operation_after_storing_an_overflowing_side_1(self):
        with Pane.windows("report-205", rows=30) as pane:
            type_entries(pane, ["1e400"])
            self.assertEqual(pane.wait_for_exit(), 205)
            rows = pane.rows_after(PROMPTS[0])
            self.assertEqual(rows[0], PROMPTS[0] + "1e400")
            # The next prompt is shown before the pending overflow faults; the report follows it.
            headline = re.fullmatch(re.escape(PROMPTS[1]) + r"Runtime error 205 at " + ADDRESS,
                                    rows[1])
            self.assertIsNotNone(headline, rows[1])
            self.assertEqual(rows[2], "  $" + headline.group(1))
            trace = rows[3:]
            end = trace.index("")
            self.assertGreaterEqual(end, 1)
            for line in trace[:end]:
                self.assertRegex(line, r"^  " + ADDRESS + "$")

    def test_106_report_into_a_redirected_file_is_byte_exact(self):
        report_file = os.path.join(work_directory(), f"report-{os.getpid()}.txt")
        with Pane.windows("report-file", redirect_to=report_file) as pane:
            # Nothing is drawn when standard output is not the console; the keys still count.
            pane.wait_for_raw_terminal()
            pane.type("xyz", "Enter")
            self.assertEqual(pane.wait_for_exit(), 106)
        with open(report_file, "rb") as report:
            data = report.read()
        self.assertRegex(
            data,
            rb"\ARuntime error 106 at \$([0-9A-F]{8})\r\n  \$\1\r\n  \$[0-9A-F]{8}\r\n\r\n\Z",
        )


class EditingKeys(unittest.TestCase):
    def test_keys_wine_delivers_as_windows_does(self):
        home, end = b"\x1b[H", b"\x1b[F"  # tmux's own Home and End reach wine without a key code
        with Pane.windows("editing", rows=30) as pane:
            pane.wait_for_text(PROMPTS[0])
            pane.type("13", "BSpace", "2", "Left", "5", "Enter")  # overtype: 15
            pane.wait_for_text(PROMPTS[1])
            # Ctrl+Y empties the line; Right writes the character under the cursor again.
            pane.type("123", "C-y", "48", "Left", "Left", "Right", "7", "Enter")  # 47
            pane.wait_for_text(PROMPTS[2])
            # Ctrl+S erases as Backspace does, and neither does inside the line.
            pane.type("99", "C-s", "5", "123", "Left", "Left", "BSpace", "Enter")  # 95123
            pane.wait_for_text(PROMPTS[3])
            pane.type("1")
            pane.type_bytes(home)
            pane.type("7")
            pane.type_bytes(end)
            pane.type("3", "Enter")  # 73
            pane.wait_for_text(EXIT_PROMPT)
            screen = pane.screen()
            self.assertEqual(screen[6], PROMPTS[0] + "15")
            self.assertEqual(screen[7], PROMPTS[1] + "47")
            self.assertEqual(screen[8], PROMPTS[2] + "95123")
            self.assertEqual(screen[9], PROMPTS[3] + "73")
            self.assertEqual(screen[12], "A haromszog kerulete:   95185.00 egyseg")
            self.assertEqual(screen[13], "A haromszog terulete:     547.50 egyseg")
            pane.type("Enter")
            self.assertEqual(pane.wait_for_exit(), 0)

    def test_accented_letters_typed_in_code_page_852_are_echoed_in_the_ansi_code_page(self):
        # After chcp 852 the console reports o with double acute, e acute, a acute and u with
        # double acute as 852's bytes; the echo shows them in the ANSI code page, which is
        # 1252 under wine here: the two acute letters are there, the double acute ones are not
        # and show as '?'. Unconverted, the bytes would show as 1252's glyphs of them.
        exe = "Z:" + os.path.abspath(os.environ["HAROMSZOG_EXE"]).replace("/", "\\")
        with Pane.windows("code-page-852", program="cmd",
                          arguments=["/c", f"chcp 852 >nul & {exe}"]) as pane:
            pane.wait_for_text(PROMPTS[0])
            pane.type("\u0151\u00e9\u00e1\u0171", "Enter")
            self.assertEqual(pane.wait_for_exit(), 106)
            self.assertEqual(pane.rows_after(PROMPTS[0])[0], PROMPTS[0] + "?\u00e9\u00e1?")


if __name__ == "__main__":
    unittest.main()
