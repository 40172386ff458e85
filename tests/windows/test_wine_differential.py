"""The same random dialogues typed into the Linux build and into the .exe under wine: the
screens, results included, are the same characters.

The entries cover the number syntax (signs, points on either side, exponents of both
directions, leading blanks, a second token on the line) and magnitudes from tiny to beyond the
field, so that the layout of the results meets rounding at two decimals, long fields and
exponent notation. HAROMSZOG_DIFFERENTIAL_SEED picks another set of dialogues.
"""

import os
import random
import unittest

from test_wine_dialogue import EXIT_PROMPT, PROMPTS, RULE
from wine_pane import Pane, native_program

SEED = int(os.environ.get("HAROMSZOG_DIFFERENTIAL_SEED", "20261222"))
DIALOGUES = 8


def random_digits(rng, count):
    return "".join(rng.choice("0123456789") for _ in range(count))


def random_entry(rng):
    """One typed line: a valid number of a random shape, now and then with blanks around it or
    a second token behind it."""
    sign = rng.choice(["", "", "", "-", "+"])
    shape = rng.randrange(6)
    if shape == 0:
        number = random_digits(rng, rng.randint(1, 6))
    elif shape == 1:
        number = random_digits(rng, rng.randint(1, 5)) + "." + random_digits(rng, rng.randint(1, 8))
    elif shape == 2:
        number = "." + random_digits(rng, rng.randint(1, 6))
    elif shape == 3:
        number = random_digits(rng, rng.randint(1, 3)) + "."
    elif shape == 4:
        exponent = rng.choice(["e", "E"]) + rng.choice(["", "+", "-"]) + str(rng.randint(0, 40))
        number = random_digits(rng, rng.randint(1, 4)) + exponent
    else:
        # Long mantissas: the halfway cases of the conversion and of the two decimals.
        number = random_digits(rng, rng.randint(8, 17)) + "." + random_digits(rng, rng.randint(1, 10))
    line = sign + number
    if rng.random() < 0.2:
        line = " " * rng.randint(1, 3) + line
    if rng.random() < 0.15:
        line += " " + random_digits(rng, 2)
    return line


def closing_rows_done(pane, rows):
    """The dialogue waits for its last key: the closing rule is drawn and the cursor stands
    at the start of the row after the empty row below it."""
    if EXIT_PROMPT not in rows:
        return False
    exit_row = rows.index(EXIT_PROMPT)
    return exit_row + 5 < len(rows) and rows[exit_row + 5] == RULE and \
        pane.cursor() == (0, exit_row + 7)


def run_dialogue(pane, entries):
    for prompt, entry in zip(PROMPTS, entries):
        pane.wait_for_text(prompt)
        pane.type(entry, "Enter")
    return pane.wait_for_rows(lambda rows: closing_rows_done(pane, rows), "the closing rows")


class SameScreensOnLinuxAndWindows(unittest.TestCase):
    def test_random_dialogues(self):
        if native_program() is None:
            raise unittest.SkipTest("no Linux build of the program to compare with")
        rng = random.Random(SEED)
        for number in range(DIALOGUES):
            entries = [random_entry(rng) for _ in PROMPTS]
            with self.subTest(dialogue=number, entries=entries):
                # 30 rows: room for entries that wrap, with no scrolling.
                with Pane.linux(f"differential-{number}", rows=30) as linux, \
                        Pane.windows(f"differential-{number}", rows=30) as windows:
                    linux_screen = run_dialogue(linux, entries)
                    windows_screen = run_dialogue(windows, entries)
                    self.assertEqual(windows_screen, linux_screen)
                    linux.type("q")
                    windows.type("q")
                    self.assertEqual(linux.wait_for_exit(), 0)
                    self.assertEqual(windows.wait_for_exit(), 0)


if __name__ == "__main__":
    # ctest's skip code, so that a missing Linux build shows as skipped, not as passed.
    result = unittest.main(exit=False).result
    if result.skipped and not result.failures and not result.errors and result.testsRun == len(result.skipped):
        raise SystemExit(77)
    raise SystemExit(0 if result.wasSuccessful() else 1)
