"""Standard input redirected into the .exe under wine, from a pipe and from a file: each byte is
one typed key as on Linux (LF, CR and CR LF are one Enter each), with the same exit statuses and
reports as the Linux build, which runs the same input beside it where it has been built."""

import os
import re
import subprocess
import unittest

from test_wine_dialogue import PROMPTS
from wine_pane import Pane, native_program, work_directory

# A report on a pipe or a file: the headline, the address again, return addresses, an empty line.
REPORT = re.compile(rb"\ARuntime error (\d+) at \$([0-9A-F]{8})\r?\n  \$\2\r?\n"
                    rb"((?:  \$[0-9A-F]{8}\r?\n)*)\r?\n\Z")

# What is typed, the exit status, and the report's number of back-trace lines (None: no report).
CASES = [
    ("whole dialogue, LF", b"3\n4\n5\n4\n\n", 0, None),
    ("whole dialogue, CR LF", b"3\r\n4\r\n5\r\n4\r\n\r\n", 0, None),
    ("whole dialogue, CR alone", b"3\r4\r5\r4\rx", 0, None),
    ("the final key missing", b"3\n4\n5\n4\n", 0, None),
    ("the last line without its line end", b"3\n4\n5\n4", 0, None),
    ("letters for side 1", b"abc\n", 106, 1),
    ("letters for the height, CR LF", b"3\r\n4\r\n5\r\nx\r\n", 106, 1),
    ("a side 1 too large for a double", b"1e309\n4\n5\n4\n\n", 205, 2),
    ("input that ends after two sides", b"3\n4\n", 106, 1),
    ("no input at all", b"", 106, 1),
]


def wine_command():
    return [os.environ["HAROMSZOG_WINE_RUN"], os.environ["HAROMSZOG_WINEPREFIX"],
            os.environ["HAROMSZOG_EXE"]]


def outcome(done):
    """The exit status and the report's number of back-trace lines (None when stdout is
    empty); fails on anything else on standard output and on anything on standard error."""
    assert done.stderr == b"", done.stderr
    if done.stdout == b"":
        return done.returncode, None
    report = REPORT.match(done.stdout)
    assert report is not None, done.stdout
    assert int(report.group(1)) == done.returncode, done.stdout
    return done.returncode, report.group(3).count(b"$")


class RedirectedInput(unittest.TestCase):
    def test_a_pipe_gives_the_results_and_statuses_of_the_linux_build(self):
        linux = native_program()
        for name, typed, status, trace_lines in CASES:
            with self.subTest(name):
                done = subprocess.run(wine_command(), input=typed, capture_output=True,
                                      timeout=120)
                self.assertEqual(outcome(done), (status, trace_lines))
                if status != 0:
                    self.assertTrue(done.stdout.endswith(b"\r\n\r\n"), done.stdout)
                if linux is not None:
                    native = subprocess.run([linux], input=typed, capture_output=True,
                                            timeout=120)
                    self.assertEqual(outcome(native), (status, trace_lines))

    def test_a_file_with_cr_lf_lines_and_nul(self):
        path = os.path.join(work_directory(), f"cr-lf-{os.getpid()}.txt")
        for typed, status in ((b"3\r\n4\r\n5\r\n4\r\n\r\n", 0), (b"3\r\n4\r\nabc\r\n", 106)):
            with self.subTest(typed=typed):
                with open(path, "wb") as entries:
                    entries.write(typed)
                with open(path, "rb") as entries:
                    done = subprocess.run(wine_command(), stdin=entries, capture_output=True,
                                          timeout=120)
                self.assertEqual(outcome(done)[0], status)
        # NUL is a character device but no console: an empty stream.
        exe = "Z:" + os.path.abspath(os.environ["HAROMSZOG_EXE"]).replace("/", "\\")
        nul = subprocess.run(wine_command()[:2] + ["cmd", "/c", exe + " <NUL"],
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(nul.returncode, 106)

    def test_piped_lines_are_echoed_on_the_console_one_row_each(self):
        # CR LF is one Enter: a second one would echo an empty row after each entry.
        piped = "printf '3\\r\\n4\\r\\n5\\r\\n4\\r\\n'"
        with Pane.windows("piped", piped_from=piped) as pane:
            self.assertEqual(pane.wait_for_exit(), 0)
            rows = pane.rows_after(PROMPTS[0])
            self.assertEqual(rows[:4], [p + v for p, v in zip(PROMPTS, "3454")])
            self.assertEqual(rows[4:6], ["", ""])
            self.assertEqual(rows[6], "A haromszog kerulete:      12.00 egyseg")


if __name__ == "__main__":
    unittest.main()
