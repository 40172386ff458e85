"""Ctrl+C and Ctrl+Break: the program installs no handler of its own and leaves the console's
input mode as it found it, so both keys end it through the system's default handler, as they end
any program that has none; on Windows with the status 0xC000013A.

Wine 8 departs from Windows here, and the tests compare with what it does to a program that has
no handler (break_sender wait) instead of with Windows's figures: its default handler ends a
program with exit code 0; a Ctrl+C typed at the terminal breaks even with processed input off
(the input mode is therefore checked by itself); and it cannot send Ctrl+Break at all
(GenerateConsoleCtrlEvent fails with ERROR_INVALID_HANDLE, and no terminal key reaches it as
Ctrl+Break)."""

import os
import re
import unittest

from test_wine_dialogue import EXIT_PROMPT, PROMPTS, type_entries
from wine_pane import Pane, work_directory

STATUS_CONTROL_C_EXIT = 0xC000013A


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def sender():
    return os.environ["HAROMSZOG_BREAK_SENDER"]


def exit_code_after_event(event, shown_text, command):
    """Runs `command` on a console of its own, sends it `event` once `shown_text` is on the
    screen, and gives the child's exit code as the system reports it (None when the event
    cannot be sent)."""
    with Pane.windows("send-" + event, program=sender(),
                      arguments=["send", shown_text, event, command]) as pane:
        pane.wait_for_exit()
        shown = "\n".join(pane.screen())
    if "cannot send" in shown:
        return None
    code = re.search(r"exit code 0x([0-9A-F]{8})", shown)
    assert code is not None, shown
    return int(code.group(1), 16)


class BreakKeys(unittest.TestCase):
    def test_ctrl_c_typed_ends_the_dialogue_as_it_ends_a_program_without_a_handler(self):
        with Pane.windows("no-handler", program=sender(), arguments=["wait"]) as pane:
            pane.wait_for_text("waiting")
            pane.type("C-c")
            reference = pane.wait_for_exit()
        with Pane.windows("ctrl-c") as pane:
            pane.wait_for_text(PROMPTS[0])
            pane.type("7", "C-c")
            self.assertEqual(pane.wait_for_exit(), reference)
            self.assertNotIn(PROMPTS[1].strip(), "\n".join(pane.screen()))

    def test_a_sent_ctrl_c_gives_the_exit_code_of_the_default_handler(self):
        reference = exit_code_after_event("c", "waiting", windows_path(sender()) + " wait")
        ours = exit_code_after_event("c", PROMPTS[0].strip(),
                                     windows_path(os.environ["HAROMSZOG_EXE"]))
        self.assertEqual(ours, reference)
        # Windows's default handler ends with STATUS_CONTROL_C_EXIT; wine's with 0.
        self.assertIn(ours, (STATUS_CONTROL_C_EXIT, 0))

    def test_a_sent_ctrl_break_gives_the_exit_code_of_the_default_handler(self):
        ours = exit_code_after_event("break", PROMPTS[0].strip(),
                                     windows_path(os.environ["HAROMSZOG_EXE"]))
        if ours is None:
            self.skipTest("this console cannot send Ctrl+Break (wine 8 cannot)")
        self.assertEqual(ours, STATUS_CONTROL_C_EXIT)

    def test_the_input_mode_is_left_as_found(self):
        modes_file = os.path.join(work_directory(), f"input-modes-{os.getpid()}.txt")
        mode = f"{windows_path(sender())} mode >>{windows_path(modes_file)}"
        with Pane.windows("input-mode", program="cmd", arguments=[
                "/c", f"{mode} & {windows_path(os.environ['HAROMSZOG_EXE'])} & {mode}"]) as pane:
            type_entries(pane, ["3", "4", "5", "4"])
            pane.wait_for_text(EXIT_PROMPT)
            pane.type("x")
            self.assertEqual(pane.wait_for_exit(), 0)
        with open(modes_file) as written:
            modes = re.findall(r"input mode 0x([0-9A-F]{4})", written.read())
        os.unlink(modes_file)
        self.assertEqual(len(modes), 2, modes)
        self.assertEqual(modes[0], modes[1])
        # Ctrl+C is the system's (processed input), not a key.
        self.assertTrue(int(modes[0], 16) & 0x0001)

if __name__ == "__main__":
    unittest.main()
