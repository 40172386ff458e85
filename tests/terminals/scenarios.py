"""Real-terminal scenarios: haromszog in real terminals, typed with real key events.

Usage: scenarios.py TERMINAL SCENARIO [PROGRAM]
       scenarios.py --summary OUTCOMES

Each run is one scenario on a fresh display. It prints what failed, with the last screen
the terminal showed, and exits non-zero on a failure; without the terminal or the programs it
needs (the X server and its tools for an X terminal) it prints what is missing and exits with
SKIPPED (ctest's skip code). Each outcome is added to the file that
$HAROMSZOG_TERMINAL_OUTCOMES names, and --summary counts them in one line.
"""

import os
import re
import sys
import time

sys.dont_write_bytecode = True  # nothing of the harness lands in the source tree

from session import (ALL_TERMINALS, HERE, ScenarioFailure, Session, check, check_restored,
                     compare_screen)

RULE = "-" * 48
TITLE = "--------- Haromszog kerulet / terulet ----------"
PROMPTS = [
    "Adja meg a haromszog 1. oldalanak a hosszat: ",
    "Adja meg a haromszog 2. oldalanak a hosszat: ",
    "Adja meg a haromszog 3. oldalanak a hosszat: ",
    "Adja meg a haromszog 1. oldalahoz tartozo magassagot: ",
]
PERIMETER = "A haromszog kerulete: "
AREA = "A haromszog terulete: "
UNIT = " egyseg"
EXIT_PROMPT = "  -- Kilepeshez nyomjon meg egy billentyut --"
# The credit line is 48 characters in all and the closing line 16 blanks and the same
# web address, 28 in all; name and address are the author's.
CREDIT = re.compile(r"(?=.{48}$)A programot keszitette .+ - (\S+)")
CLOSING = re.compile(r" {16}(\S{12})")
PROMPT_ROW = 7  # the first prompt's row on a cleared window
REPORT = re.compile(r"Runtime error 106 at \$([0-9A-Fa-f]{8})")
BARE_MODIFIERS = ["Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Alt_R",
                  "Caps_Lock", "Caps_Lock", "Num_Lock", "Num_Lock"]
# Long enough for a program that wrongly ends on a key to have ended.
SETTLE_SECONDS = 1.0
# The program's wait for a terminal that never answers its start-up query: a terminal that
# answers must never cost it.
QUERY_LIMIT_MS = 300
# xfce4-terminal opens its help window for F1, whatever the program.
KEEPS_F1 = ("xfce4-terminal",)
EVERY_TERMINAL = ("kitty", "xterm", "tmux", "screen", "alacritty", "urxvt", "st", "mlterm",
                  "xfce4-terminal", "konsole", "xtermjs")
# The current scenario's name, for its screenshot.
current = {"name": None}


def session(terminal, command):
    return Session(terminal, command, screenshot_name=current["name"])


def dialogue_rows(entries, perimeter, area):
    """The 25 rows the dialogue leaves, from the top of the window, and its cursor row 26."""
    return [RULE, TITLE, RULE, CREDIT, RULE, "",
            *[prompt + entry for prompt, entry in zip(PROMPTS, entries)],
            "", "",
            PERIMETER + perimeter.rjust(10) + UNIT,
            AREA + area.rjust(10) + UNIT,
            "", "", "", "",
            EXIT_PROMPT, "", "",
            RULE, CLOSING, RULE, ""]


def visible(rows, window_rows):
    """What a window of `window_rows` rows shows once the cursor stands on row 26."""
    scrolled = max(0, 26 - window_rows)
    shown = rows[scrolled:] + [""] * window_rows
    return shown[:window_rows]


def check_addresses(name, rows):
    credit = next((CREDIT.fullmatch(r) for r in rows if CREDIT.fullmatch(r)), None)
    closing = next((CLOSING.fullmatch(r) for r in rows if CLOSING.fullmatch(r)), None)
    check(credit and closing and credit.group(1) == closing.group(1),
          f"{name}: the closing line's address is not the credit line's")


def enter_line(s, row, prefix, steps, shown):
    """Types `steps` on the line at `row` and waits until it shows prefix + shown."""
    s.type(steps)
    s.wait_for_row(row, prefix + shown)


def finish_dialogue(s, name, entries, perimeter, area):
    """After the last Enter: the result screen, the key wait, the end and the restore."""
    expected = visible(dialogue_rows(entries, perimeter, area), s.rows)
    rows = s.wait_for_screen(name, expected)
    check_addresses(name, rows)

    s.type(BARE_MODIFIERS)
    time.sleep(SETTLE_SECONDS)
    check(s.program_running(), f"{name}: a modifier key alone ended the final key wait")

    s.type(["x"])
    result = s.result()
    check(result["status"] == 0, f"{name}: exit status {result['status']}, not 0")
    check_restored(result, name)
    check_start(result, name)
    compare_screen(name + " (after the end)", s.screen(), expected)


def check_start(result, name):
    """The time from the program's start to its first prompt, which a terminal that answers
    the start-up query must not make as long as the query's limit."""
    elapsed = result["first_prompt_ms"]
    answered = result["before"]["keyboard"]["answered"]
    print(f"{name}: first prompt after {elapsed} ms; the terminal "
          + ("answers" if answered else "does not answer") + " the query")
    check(elapsed is not None, f"{name}: no first prompt in the recorded output")
    if answered:
        check(elapsed < QUERY_LIMIT_MS,
              f"{name}: the first prompt came after {elapsed} ms: the query's limit was "
              "waited out although the terminal answers")


# --- scenarios; each takes (terminal name, program) ---------------------------------

def harness_keys(terminal, program):
    """The harness itself: a keycode reaches the terminal as that key and only that key."""
    log = os.path.join("{rundir}", "keys.log")
    with session(terminal, [sys.executable, os.path.join(HERE, "key_logger.py"), log]) as s:
        mode = "kitty" if terminal == "kitty" else "legacy"
        s.wait_for_text(f"logger ready ({mode})")
        log = os.path.join(s.rundir, "keys.log")

        def sent(steps, expected):
            before = _log_bytes(log)
            s.type(steps)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                got = _log_bytes(log)[len(before):]
                if got == expected:
                    return
                if len(got) > len(expected):
                    break
                time.sleep(0.02)
            raise ScenarioFailure(f"{terminal}: {steps} sent {got!r}, not {expected!r}")

        if terminal == "kitty":
            # The first Alt press carries no Alt bit (the warm-up worked); each Alt is itself.
            sent(["+Alt_L", "KP_6", "-Alt_L"],
                 b"\x1b[57443u\x1b[57418;3u\x1b[57418;3:3u\x1b[57443;3:3u")
            sent(["a"], b"\x1b[97;;97u\x1b[97;1:3u")
            sent(["+Alt_R", "KP_5", "-Alt_R"], b"\x1b[57449u\x1b[1;3E\x1b[1;3:3E\x1b[57449;3:3u")
            sent(["Num_Lock", "KP_5"],
                 b"\x1b[57360u\x1b[57360;129:3u\x1b[57404;129;53u\x1b[57404;129:3u")
        else:
            sent(["a"], b"a")
            sent(["Left"], b"\x1b[D")
            sent(["F1"], b"\x1bOP")
            sent(["Num_Lock", "KP_5"], b"5")
        s.type(["q"])
        check_restored(s.result(), terminal)


def _log_bytes(path):
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return b""
    return b"".join(bytes.fromhex(line) for line in lines if not line.startswith("reply"))


def dialogue(terminal, program):
    """A whole dialogue typed with the editing keys and the keypad; the rows it leaves; the
    final key wait, which modifier keys alone do not end; the terminal as it was after the
    end."""
    name = f"{terminal}.dialogue"
    with session(terminal, [program]) as s:
        row = PROMPT_ROW
        s.wait_for_row(row, PROMPTS[0])
        enter_line(s, row, PROMPTS[0], ["8"], "8")
        # A lone Esc is told from a key sequence by time: the next key waits for its effect.
        enter_line(s, row, PROMPTS[0], ["Escape"], "")
        enter_line(s, row, PROMPTS[0], ["3"], "3")
        s.type(["Return"])
        row += 1
        s.wait_for_row(row, PROMPTS[1])
        # F1 is ignored; Left then a digit types over the digit.
        f1 = [] if terminal in KEEPS_F1 else ["F1"]
        enter_line(s, row, PROMPTS[1], ["5", *f1, "Left", "4"], "4")
        s.type(["Return"])
        row += 1
        s.wait_for_row(row, PROMPTS[2])
        # Backspace inside the line does nothing; at its end it erases.
        enter_line(s, row, PROMPTS[2], ["5", "6", "Left", "BackSpace"], "56")
        enter_line(s, row, PROMPTS[2], ["Right", "BackSpace"], "5")
        s.type(["Return"])
        row += 1
        s.wait_for_row(row, PROMPTS[3])
        # Keypad digits with Num Lock on; Home, Right and End move over the line; keypad
        # Enter takes all of it from anywhere.
        s.set_num_lock(True)
        enter_line(s, row, PROMPTS[3], ["KP_4", "KP_2", "Home", "Right", "End", "BackSpace"],
                   "4")
        s.type(["Home", "KP_Enter"])
        finish_dialogue(s, name, ["3", "4", "5", "4"], "12.00", "6.00")


def keypad_navigation(terminal, program):
    """With Num Lock off the keypad's digit keys are its navigation keys, in every keypad
    mode: keypad 4 moves left, keypad 7 home, keypad 5 does nothing, and none types a digit.
    "12", keypad 5, keypad 4, "5" is 15; "3", keypad 7, "9" is 9."""
    name = f"{terminal}.keypad_navigation"
    with session(terminal, [program]) as s:
        s.set_num_lock(False)
        row = PROMPT_ROW
        s.wait_for_row(row, PROMPTS[0])
        enter_line(s, row, PROMPTS[0], ["1", "2", "KP_5", "KP_4", "5"], "15")
        s.type(["Return"])
        row += 1
        s.wait_for_row(row, PROMPTS[1])
        enter_line(s, row, PROMPTS[1], ["3", "KP_7", "9"], "9")
        # Keypad 1 is End, keypad 6 Right: over the line and back to its end, then keypad 0
        # (Insert) and keypad 8 and 2 (Up, Down) change nothing.
        enter_line(s, row, PROMPTS[1], ["KP_7", "KP_6", "KP_1", "KP_0", "KP_8", "KP_2", "9"],
                   "99")
        s.type(["Return"])
        for index in (2, 3):
            row += 1
            s.wait_for_row(row, PROMPTS[index])
            enter_line(s, row, PROMPTS[index], ["2"], "2")
            s.type(["Return"])
        finish_dialogue(s, name, ["15", "99", "2", "2"], "116.00", "15.00")


def error_106(terminal, program):
    """Text that is not a number: the report after Enter, exit status 106, and the
    terminal as it was. In kitty the letter is composed with Alt and the keypad."""
    name = f"{terminal}.error_106"
    with session(terminal, [program]) as s:
        s.wait_for_row(PROMPT_ROW, PROMPTS[0])
        if terminal == "kitty":
            enter_line(s, PROMPT_ROW, PROMPTS[0], ["+Alt_R", "KP_6", "KP_5", "-Alt_R"], "A")
        else:
            enter_line(s, PROMPT_ROW, PROMPTS[0], ["a", "b", "c"], "abc")
        s.type(["Return"])
        result = s.result()
        check(result["status"] == 106, f"{name}: exit status {result['status']}, not 106")
        check_restored(result, name)
        rows = s.wait_for_text("Runtime error 106")
        report = rows[PROMPT_ROW:PROMPT_ROW + 4]
        first = REPORT.fullmatch(report[0])
        check(first and report[1] == "  $" + first.group(1)
              and re.fullmatch(r"  \$[0-9A-Fa-f]{8}", report[2]) and report[3] == "",
              f"{name}: the report rows are {report!r}")


def ctrl_c(terminal, program):
    """Ctrl+C during the entry ends the program, with the terminal as it was."""
    name = f"{terminal}.ctrl_c"
    with session(terminal, [program]) as s:
        s.wait_for_row(PROMPT_ROW, PROMPTS[0])
        enter_line(s, PROMPT_ROW, PROMPTS[0], ["1", "2"], "12")
        s.type(["+Control_L", "c", "-Control_L"])
        result = s.result()
        check(result["status"] != 0, f"{name}: the program ended with status 0")
        check_restored(result, name)
        print(f"{name}: the program ended with status {result['status']}")


def alt_compose(terminal, program):
    """Alt held with keypad digits composes a character, delivered when Alt is released:
    6 5 gives A (taken back with Esc), 5 1 gives 3; with either Alt key, Num Lock off
    for the sides 1 and 2 and on for side 3 and the height."""
    name = f"{terminal}.alt_compose"
    with session(terminal, [program]) as s:
        for index, alt in enumerate(["Alt_L", "Alt_R", "Alt_L", "Alt_R"]):
            row = PROMPT_ROW + index
            if index == 2:
                s.type(["Num_Lock"])
            s.wait_for_row(row, PROMPTS[index])
            enter_line(s, row, PROMPTS[index], [f"+{alt}", "KP_6", "KP_5", f"-{alt}"], "A")
            enter_line(s, row, PROMPTS[index], ["Escape"], "")
            enter_line(s, row, PROMPTS[index], [f"+{alt}", "KP_5", "KP_1", f"-{alt}"], "3")
            s.type(["Return"])
        finish_dialogue(s, name, ["3", "3", "3", "3"], "9.00", "4.50")


SCENARIOS = {
    "harness_keys": (harness_keys, ("kitty", "xterm")),
    "dialogue": (dialogue, EVERY_TERMINAL),
    "keypad_navigation": (keypad_navigation, EVERY_TERMINAL),
    "error_106": (error_106, EVERY_TERMINAL),
    "ctrl_c": (ctrl_c, EVERY_TERMINAL),
    # Only kitty reports Alt with the keypad: xterm loses the digits in every mode.
    "alt_compose": (alt_compose, ("kitty",)),
}


# ctest's skip code: without its terminal or its display a scenario cannot run, which is no
# failure of the program.
SKIPPED = 77
OUTCOMES = ("passed", "flaky", "failed", "skipped")


def record(outcome, name):
    path = os.environ.get("HAROMSZOG_TERMINAL_OUTCOMES")
    if path:
        # One short line in append mode: scenarios that run at the same time do not mix.
        with open(path, "a") as f:
            f.write(f"{outcome} {name}\n")


def summary(path):
    """One line that counts the outcomes, and the names of the flaky and failed scenarios."""
    counts = {outcome: [] for outcome in OUTCOMES}
    try:
        with open(path) as f:
            for line in f:
                outcome, _, name = line.strip().partition(" ")
                counts.setdefault(outcome, []).append(name)
    except FileNotFoundError:
        pass
    print("terminal scenarios: "
          + ", ".join(f"{len(counts[outcome])} {outcome}" for outcome in OUTCOMES))
    for outcome in ("flaky", "failed"):
        if counts[outcome]:
            print(f"  {outcome}: {' '.join(sorted(counts[outcome]))}")
    return 0


def main():
    if sys.argv[1] == "--summary":
        return summary(sys.argv[2])
    terminal, scenario = sys.argv[1], sys.argv[2]
    program = sys.argv[3] if len(sys.argv) > 3 else None
    name = f"{terminal}.{scenario}"
    run, terminals = SCENARIOS[scenario]
    if terminal not in terminals:
        raise SystemExit(f"{scenario} does not run in {terminal}")
    current["name"] = name
    missing = ALL_TERMINALS[terminal].missing()
    if missing:
        print(f"SKIPPED {name}: no {', '.join(missing)} on this machine "
              "(tools/install-terminal-deps.sh installs them)")
        record("skipped", name)
        return SKIPPED
    # A scenario drives a real X server and terminal, whose timing a busy machine can upset
    # once; it gets one more try on a fresh display, and the first failure is shown either way.
    # A pass on that try is flaky, not a plain pass: it may hide an intermittent fault.
    for attempt in (1, 2):
        started = time.monotonic()
        try:
            run(terminal, program)
        except ScenarioFailure as failure:
            print(f"FAILED {name} (try {attempt}): {failure}", file=sys.stderr)
            continue
        except BaseException:
            record("failed", name)  # the harness itself broke: no second try
            raise
        if attempt == 1:
            print(f"passed {name} in {time.monotonic() - started:.1f} s")
            record("passed", name)
        else:
            print(f"FLAKY {name}: failed on the first try, passed on the second in "
                  f"{time.monotonic() - started:.1f} s")
            record("flaky", name)
        return 0
    record("failed", name)
    return 1


if __name__ == "__main__":
    sys.exit(main())
