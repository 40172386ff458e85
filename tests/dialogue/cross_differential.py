"""The program built for another processor against the x86-64 build: the same seeded
dialogues typed into both give the same screens, reports and exit statuses, character for
character. Only the addresses in a report may differ; the number of its lines may not.

Each dialogue is piped in as the keys (typed lines, editing keys, the last key) while standard
output is a pseudo-terminal of a fixed size, opened for writing only, so that the program asks
the terminal nothing and what it draws is the byte stream that reaches the terminal. The screens
are rebuilt from those streams (tests/dialogue/reference_screen.py) and compared cell for cell.

    cross_differential.py --reference PROGRAM --target PROGRAM [--runner "WORDS"]
                          [--addr2line TOOL --source-dir DIR] [--dialogues N] [--seed S]

With --addr2line, a report of error 106 and one of error 205 from the target are checked as
well: as many back-trace lines as the x86-64 build's (one for 106), and every address of the
report a line of the program's own sources, the same line as the x86-64 build's.
"""

import argparse
import concurrent.futures
import errno
import fcntl
import os
import random
import re
import select
import struct
import subprocess
import sys
import termios
import time

from reference_screen import ReferenceScreen

COLUMNS = 80
ROWS = 30
TIME_LIMIT_SECONDS = 60
ADDRESS = re.compile(rb"\$[0-9A-F]{8}")

LEFT, RIGHT, HOME, END, BACKSPACE = "\x1b[D", "\x1b[C", "\x1b[H", "\x1b[F", "\x7f"


def digits(rng, count):
    return "".join(rng.choice("0123456789") for _ in range(count))


def exponent_near(rng, centre):
    return centre + rng.randint(-3, 3)


def mantissa(rng):
    """15 to 120 digits, the point anywhere or nowhere."""
    text = digits(rng, rng.randint(15, 120))
    shape = rng.randrange(4)
    if shape == 0:
        return text
    if shape == 1:
        return "." + text
    at = rng.randint(1, len(text) - 1)
    return text[:at] + "." + text[at:]


def typical(rng):
    shape = rng.randrange(4)
    if shape == 0:
        return digits(rng, rng.randint(1, 6))
    if shape == 1:
        return digits(rng, rng.randint(1, 5)) + "." + digits(rng, rng.randint(1, 8))
    if shape == 2:
        return "." + digits(rng, rng.randint(1, 6))
    return digits(rng, rng.randint(1, 3)) + rng.choice(["e", "E"]) + \
        rng.choice(["", "+", "-"]) + str(rng.randint(0, 40))


def with_exponent(rng, body, centre):
    exponent = exponent_near(rng, centre)
    return body + rng.choice(["e", "E"]) + ("-" if exponent < 0 else rng.choice(["", "+"])) + \
        str(abs(exponent))


def number(rng):
    """A well-formed length of one of the shapes where builds could part."""
    kind = rng.randrange(10)
    if kind <= 2:
        body = typical(rng)
    elif kind == 3:
        body = mantissa(rng)
    elif kind == 4:
        # The edges of the extended range: of the value and of the power of ten.
        body = with_exponent(rng, digits(rng, rng.randint(1, 3)),
                             rng.choice([4932, -4932, 4951, -4951, 4930, -4930]))
    elif kind == 5:
        body = with_exponent(rng, mantissa(rng), rng.choice([4932, -4932, -4951, -4890]))
    elif kind == 6:
        # The edges of the double range: overflow at the store, the smallest normal, subnormals.
        body = with_exponent(rng, rng.choice(["1", "1.7976931348623157", "1.8", "2.2250738585072014",
                                              "4.9", "2.4", digits(rng, rng.randint(1, 20))]),
                             rng.choice([308, 309, -308, -307, -320, -323, -324, -325]))
    elif kind == 7:
        body = rng.choice(["0", "0.0", ".0", "0.", "0e0", "000", "0e4932", "0e9862", "0e-4951"])
    elif kind == 8:
        # Products beyond a double: the area of two sides near 1e200, the sum of three 1e308.
        body = with_exponent(rng, digits(rng, rng.randint(1, 17)), rng.choice([160, 200, 250, 307]))
    else:
        body = digits(rng, rng.randint(16, 18)) + "." + digits(rng, rng.randint(1, 4))
    return rng.choice(["", "", "", "-", "+"]) + body


def invalid(rng):
    return rng.choice(["12abc", "1,5", "1.2.3", "1e5.5", "1d3", ".", "+", "-", "e5", "1e", "1e+",
                       "1e+-3", "0x10", "inf", "nan", "--3", "5..", "1e9999x", "x" + digits(rng, 3)])


def edited(rng, text):
    """The keys that make a line: the text typed with a few editing keys in between, or a
    line edited into something else; both builds must take the same keys the same way."""
    keys = ""
    for character in text:
        keys += character
        if rng.random() < 0.08:
            keys += rng.choice([LEFT, HOME + END, LEFT + RIGHT, BACKSPACE + character])
    if rng.random() < 0.1:
        keys += rng.choice([LEFT * 2 + rng.choice("0123456789."), HOME + rng.choice("-+1 "),
                            BACKSPACE * rng.randint(1, 3), END + " 77", HOME + RIGHT + "9"])
    return keys


def entry(rng):
    """The keys of one entry: now and then empty or blank lines before it, blanks around it, a
    second token behind it, an invalid token instead of a number."""
    keys = ""
    while rng.random() < 0.08:
        keys += rng.choice(["", " ", "   ", "\t"]) + "\r"
    text = invalid(rng) if rng.random() < 0.04 else number(rng)
    if rng.random() < 0.15:
        text = " " * rng.randint(1, 3) + text
    if rng.random() < 0.1:
        text += " " + digits(rng, 2)
    keys += edited(rng, text) if rng.random() < 0.2 else text
    return keys + "\r"


def dialogue(seed, number_of_dialogue):
    rng = random.Random(f"{seed}/{number_of_dialogue}")
    return "".join(entry(rng) for _ in range(4)) + "x"


def run(command, keys, environment=None):
    """Runs one dialogue: what reached the terminal, what reached standard error, the exit
    status. A command may be a function of the terminal's device name, which gives the words."""
    master, slave = os.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    if callable(command):
        command = command(os.ttyname(slave))
    output_side = os.open(os.ttyname(slave), os.O_WRONLY | os.O_NOCTTY)
    os.close(slave)
    try:
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=output_side,
                                   stderr=subprocess.PIPE, env=environment)
    finally:
        os.close(output_side)
    try:
        process.stdin.write(keys.encode("latin-1"))
        process.stdin.close()
    except BrokenPipeError:
        pass  # the program ended before it read every key: a report does not wait for them
    screen = bytearray()
    errors = bytearray()
    deadline = time.monotonic() + TIME_LIMIT_SECONDS
    open_streams = [master, process.stderr.fileno()]
    try:
        while open_streams:
            if time.monotonic() > deadline:
                process.kill()
                raise RuntimeError(f"no end within {TIME_LIMIT_SECONDS} s: {command} <<< {keys!r}")
            ready, _, _ = select.select(open_streams, [], [], 1.0)
            for stream in ready:
                try:
                    chunk = os.read(stream, 65536)
                except OSError as error:
                    if error.errno != errno.EIO:
                        raise
                    chunk = b""  # the terminal's last writer has gone
                if chunk:
                    (screen if stream == master else errors).extend(chunk)
                else:
                    open_streams.remove(stream)
        status = process.wait(timeout=max(1.0, deadline - time.monotonic()))
    finally:
        os.close(master)
        process.stderr.close()
    return bytes(screen), bytes(errors), status


def comparable(outcome):
    """What the terminal shows at the end, standard error and the exit status. The screen is
    rebuilt from the stream, since the bytes that spell it depend on when the renderer's batches
    went out; the report's addresses are masked with as many characters."""
    stream, errors, status = outcome
    screen = ReferenceScreen(COLUMNS, ROWS)
    screen.feed(ADDRESS.sub(b"$????????", stream))
    return screen.text(), errors, status


def compare(reference, target, seed, number_of_dialogue):
    keys = dialogue(seed, number_of_dialogue)
    expected = comparable(run(reference, keys))
    actual = comparable(run(target, keys))
    return number_of_dialogue, keys, expected, actual


def first_difference(expected, actual):
    for name, a, b in zip(("screen", "standard error", "exit status"), expected, actual):
        if a != b:
            if isinstance(a, str):
                line = next(i for i, (x, y) in enumerate(zip(a.split("\n"), b.split("\n")))
                            if x != y)
                return f"{name} differs in line {line}: {a.split(chr(10))[line]!r} " \
                       f"against {b.split(chr(10))[line]!r}"
            if isinstance(a, bytes):
                at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]),
                          min(len(a), len(b)))
                return f"{name} differs at byte {at}: {a[max(0, at - 40):at + 40]!r} " \
                       f"against {b[max(0, at - 40):at + 40]!r}"
            return f"{name}: {a} against {b}"
    return "no difference"


def summary(dialogues, mismatches, started, statuses, problems):
    """Prints the run's count, time, exit statuses and first problems; the exit status."""
    print(f"{dialogues} dialogues compared, {mismatches} mismatches, "
          f"{time.monotonic() - started:.1f} s; exit statuses "
          + ", ".join(f"{status}: {count}" for status, count in sorted(statuses.items())))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


def report_lines(program, runner, keys, addr2line, source_dir):
    """The exit status, standard error, the report's address lines and the source line of each
    address (relative to the source tree; None for an address that is no line of ours). Every
    address of these reports is a return address, which lies behind the call (on MIPS behind
    its delay slot too): the byte before it is the call's line."""
    screen, errors, status = run(runner + [program], keys)
    if b"Runtime error " not in screen:
        return status, errors, [], []
    report = screen[screen.find(b"Runtime error "):].decode("latin-1").split("\r\n")
    lines = [line for line in report[1:] if line.startswith("  $")]
    places = []
    for line in [report[0]] + lines:
        address = ADDRESS.search(line.encode()).group().decode()  # each line has one
        where = subprocess.run([addr2line, "-e", program, f"{int(address[1:], 16) - 1:#x}"],
                               capture_output=True,
                               text=True).stdout.strip().split(" (discriminator")[0]
        source = where.rsplit(":", 1)[0]
        ours = source.startswith(source_dir) and not where.endswith(":0") and "?" not in where
        places.append(os.path.relpath(where, source_dir) if ours else None)
    return status, errors, lines, places


def check_report_addresses(reference, target, runner, addr2line, source_dir):
    """A bad entry for side 1 (106) and a side beyond the double range (205): as many back-trace
    lines as the x86-64 build's (one for 106), and each address a line of ours, the same line as
    the x86-64 build's."""
    problems = []
    for keys, number in (("abc\rx", 106), ("1e400\rx", 205)):
        status, errors, lines, places = report_lines(target, runner, keys, addr2line, source_dir)
        _, _, expected_lines, expected = report_lines(reference, [], keys, "addr2line", source_dir)
        if status != number or errors:
            problems.append(f"{keys!r}: exit status {status}, standard error {errors!r}")
        if len(lines) != len(expected_lines) or (number == 106 and len(lines) != 2):
            problems.append(f"{keys!r}: {len(lines) - 1} back-trace lines instead of "
                            f"{len(expected_lines) - 1}")
        if not places or None in places or places != expected:
            problems.append(f"{keys!r}: report lines {places} against the x86-64 build's "
                            f"{expected}")
        else:
            print(f"report {number}: " + ", ".join(places))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reference", required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--runner", default="", help="the emulator's words, separated by blanks")
    parser.add_argument("--addr2line")
    parser.add_argument("--source-dir")
    parser.add_argument("--dialogues", type=int, default=2000)
    parser.add_argument("--seed", default=os.environ.get("HAROMSZOG_DIFFERENTIAL_SEED", "20261222"))
    parser.add_argument("--jobs", type=int, default=2)
    options = parser.parse_args()
    if not os.access(options.reference, os.X_OK):
        print(f"no x86-64 build to compare with at {options.reference}")
        return 77
    reference = [options.reference]
    target = options.runner.split() + [options.target]

    started = time.monotonic()
    # A program whose terminal cannot show the characters of its code page writes NUL bytes
    # where the text should be: the screens then cannot be compared at all.
    probe = run(target, "abc\rx")[0]
    if b"\0" in probe and b"\0" not in run(reference, "abc\rx")[0]:
        print("the target build draws no characters: it has no code-page table for its locale "
              "(no conversion modules for the target's C library and no built-in tables)")
        return 77
    problems = []
    if options.addr2line:
        problems += check_report_addresses(options.reference, options.target,
                                           options.runner.split(), options.addr2line,
                                           os.path.realpath(options.source_dir) + os.sep)
    mismatches = 0
    statuses = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        runs = [pool.submit(compare, reference, target, options.seed, n)
                for n in range(options.dialogues)]
        for done in runs:
            number_of_dialogue, keys, expected, actual = done.result()
            statuses[expected[2]] = statuses.get(expected[2], 0) + 1
            if expected != actual:
                mismatches += 1
                if mismatches <= 5:
                    problems.append(f"dialogue {number_of_dialogue} {keys!r}: "
                                    f"{first_difference(expected, actual)}")
    return summary(options.dialogues, mismatches, started, statuses, problems)


if __name__ == "__main__":
    sys.exit(main())
