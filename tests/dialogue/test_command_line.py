"""The command line of the real program: --help, -h and --version answer on standard output and
end with status 0, whatever the standard input and output are, and touch no terminal setting;
any other argument is ignored and the dialogue runs as without it.

    test_command_line.py --program PATH [--runner WORDS] --version X.Y.Z [--windows] [-v] [CASE]

--runner puts words in front of the program (tools/wine-run.sh and its prefix for the .exe);
--windows expects CR LF line ends and the Windows usage (with /?), and leaves out what only a
Linux build has (a terminal of its own, /dev/full)."""

import argparse
import os
import pty
import select
import shlex
import subprocess
import sys
import termios
import unittest

ARGS = None


def command(*arguments):
    return shlex.split(ARGS.runner) + [ARGS.program, *arguments]


def run(*arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, input_bytes=None):
    if input_bytes is not None:
        stdin = None
    return subprocess.run(command(*arguments), stdin=stdin, stdout=stdout,
                          stderr=subprocess.PIPE, input=input_bytes, timeout=120)


def lines(output):
    line_end = b"\r\n" if ARGS.windows else b"\n"
    assert output.endswith(line_end), output
    text = output[: -len(line_end)]
    assert b"\n" not in text.replace(line_end, b""), "a bare line feed in %r" % output
    return text.decode("ascii").split(line_end.decode())


def usage_line():
    if ARGS.windows:
        return "Usage: haromszog [/? | --help | --version]"
    return "Usage: haromszog [--help | --version]"


class Answers(unittest.TestCase):
    def test_help_and_its_short_forms(self):
        if ARGS.windows:
            # The Windows build's usage describes the Windows build: the console, redirected
            # input and output, the exit status as cmd and PowerShell show it, the break keys.
            options = ["--help", "-h", "/?"]
            option_line = "  /?, -h, --help  show this text and exit"
            manual = "See README.txt beside haromszog.exe."
            present, absent = ["%ERRORLEVEL%", "$LASTEXITCODE", "Ctrl+Break", "0xC000013A)"], \
                ["TERM=dumb", "terminal", "signal"]
        else:
            options = ["--help", "-h"]
            option_line = "  -h, --help     show this text and exit"
            manual = "See haromszog(1)."
            present, absent = ["TERM=dumb", "128+N when signal N"], ["/?", "ERRORLEVEL"]
        for option in options:
            with self.subTest(option=option):
                done = run(option)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr, b"")
                text = lines(done.stdout)
                self.assertEqual(text[0], usage_line())
                self.assertIn(option_line, text)
                self.assertIn("Every other argument is ignored.", text)
                self.assertEqual(text[-1], manual)
                self.assertTrue(all(len(line) <= 80 for line in text))
                whole = " ".join(text)
                for word in present:
                    self.assertIn(word, whole)
                for word in absent:
                    self.assertNotIn(word, whole)

    def test_version_is_the_projects(self):
        done = run("--version")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, b"")
        text = lines(done.stdout)
        self.assertEqual(text[0], f"haromszog {ARGS.version}")
        self.assertIn("MIT License", text[1])

    def test_the_first_question_is_answered_and_others_around_it_are_ignored(self):
        for arguments, first_line in [
            (["--version", "--help"], f"haromszog {ARGS.version}"),
            (["x", "-h", "--version"], usage_line()),
        ]:
            with self.subTest(arguments=arguments):
                done = run(*arguments)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(lines(done.stdout)[0], first_line)

    def test_other_arguments_leave_the_dialogue_as_it_is(self):
        # /? is a question only on Windows.
        others = [["--helpme"], ["-v", "--", "x"], ["-H"], ["-?"]]
        for arguments in others + ([] if ARGS.windows else [["/?"]]):
            with self.subTest(arguments=arguments):
                whole = run(*arguments, input_bytes=b"3\n4\n5\n4\n\n")
                self.assertEqual((whole.returncode, whole.stdout), (0, b""))
                ended = run(*arguments)
                self.assertEqual(ended.returncode, 106)
                self.assertTrue(ended.stdout.startswith(b"Runtime error 106 at $"))


@unittest.skipIf("--windows" in sys.argv, "a Linux terminal and device")
class LinuxOnly(unittest.TestCase):
    def test_on_a_terminal_only_the_text_arrives_and_no_setting_changes(self):
        # Standard input and output on one pseudo-terminal: the answer is the text alone (the
        # driver turns each line feed into CR LF), with no control sequence before or after it.
        expected = run("--help").stdout.replace(b"\n", b"\r\n")
        leader, follower = pty.openpty()
        try:
            before = termios.tcgetattr(follower)
            child = subprocess.Popen(command("--help"), stdin=follower, stdout=follower,
                                     stderr=subprocess.DEVNULL)
            self.assertEqual(child.wait(timeout=120), 0)
            shown = b""
            while select.select([leader], [], [], 0.1)[0]:
                shown += os.read(leader, 4096)
            self.assertEqual(shown, expected)
            self.assertEqual(termios.tcgetattr(follower), before)
        finally:
            os.close(leader)
            os.close(follower)

    def test_a_full_standard_output_is_not_reported_as_success(self):
        with open("/dev/full", "wb") as full:
            for option in ["--help", "--version"]:
                with self.subTest(option=option):
                    self.assertEqual(run(option, stdout=full).returncode, 1)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--runner", default="")
    parser.add_argument("--version", required=True)
    parser.add_argument("--windows", action="store_true")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
