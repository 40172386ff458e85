"""Processor faults of a Windows program under wine reach the unhandled-fault filter, which
ends the program as the run-time error of the fault: the report on standard output (a pipe
here, so it comes whole at the end) and the error number as exit status. A fault on another
thread's stack is not the program's: the filter leaves it to the system."""

import os
import re
import subprocess
import unittest

from wine_pane import Pane

REPORT = rb"\ARuntime error %d at \$([0-9A-F]{8})\r\n  \$\1\r\n(  \$[0-9A-F]{8}\r\n)*\r\n\Z"


def run_child(fault):
    return subprocess.run(
        [os.environ["HAROMSZOG_WINE_RUN"], os.environ["HAROMSZOG_WINEPREFIX"],
         os.environ["HAROMSZOG_FAULT_CHILD"], fault],
        stdin=subprocess.DEVNULL, capture_output=True, timeout=60, check=False)


class Faults(unittest.TestCase):
    def test_faults_become_run_time_errors(self):
        # Overflow faults in both units: start-up loaded both control words.
        for fault, number in (("access", 216), ("x87", 205), ("sse", 205)):
            with self.subTest(fault=fault):
                child = run_child(fault)
                self.assertEqual(child.returncode, number)
                self.assertRegex(child.stdout, REPORT % number)

    def test_back_trace_of_a_deep_chain_whole_into_a_pipe_and_cut_on_the_console(self):
        child = run_child("deep")
        self.assertEqual(child.returncode, 216)
        self.assertRegex(child.stdout, REPORT % 216)
        trace = child.stdout.split(b"\r\n")[2:-2]
        # Each of the twelve frames below the outermost returns to the same place in the
        # recursion; the outermost returns into main.
        self.assertEqual(len(trace), 13)
        self.assertEqual(len(set(trace[:12])), 1)
        self.assertNotEqual(trace[12], trace[0])

        with Pane.windows("deep", program=os.environ["HAROMSZOG_FAULT_CHILD"],
                          arguments=["deep"], rows=30) as pane:
            self.assertEqual(pane.wait_for_exit(), 216)
            rows = pane.rows_after("Runtime error 216 at $")
            end = rows.index("")
            # The headline, the address line, then nine of the thirteen lines.
            self.assertEqual(rows[2:end], [trace[0].decode()] * 9)

    def test_a_fault_of_another_threads_stack_is_left_to_the_system(self):
        child = run_child("thread")
        self.assertNotIn(child.returncode, (0, 216))
        self.assertNotIn(b"Runtime error", child.stdout)

    def test_no_fault_no_report(self):
        child = run_child("none")
        self.assertEqual(child.returncode, 0)
        self.assertEqual(child.stdout, b"")


if __name__ == "__main__":
    unittest.main()
