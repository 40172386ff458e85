"""The console contract on wine's console: the cases that our two consoles keep, run by a
cross-built test program in a terminal, since wine's console exists only for a program that runs
in one. Where wine departs from the documented console the program says so, and this test shows
those lines."""

import os
import unittest

from wine_pane import Pane, work_directory


class ConsoleContract(unittest.TestCase):
    def test_the_cases_hold_on_wines_console(self):
        output_file = os.path.join(work_directory(), "console-contract.txt")
        with Pane.windows(
            "console-contract",
            redirect_to=output_file,
            program=os.environ["HAROMSZOG_CONTRACT_TESTS"],
        ) as pane:
            status = pane.wait_for_exit()
        with open(output_file, errors="replace") as output:
            report = output.read()
        for line in report.splitlines():
            if line.startswith("[ wine "):
                print(line)
        self.assertEqual(status, 0, report)
        self.assertIn("[  PASSED  ] 1 test.", report)


if __name__ == "__main__":
    unittest.main()
