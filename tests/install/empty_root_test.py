"""The self-contained Linux tarball: what it holds, and its program in an empty root.

The root is a fresh directory that holds nothing but the program (and, for another processor,
the emulator that runs it, with the emulator's own libraries): no C library, no locale files, no
/proc, and of /dev only the pseudo-terminal that is the program's terminal. A whole dialogue in
C.UTF-8 and in a Latin-2 locale, and a bad entry's report (error 106), must give the screens,
the report lines and the exit statuses of the x86-64 build of the default preset run as usual.

    empty_root_test.py --tarball FILE --reference PROGRAM [--emulator PROGRAM]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

# The differential's runner and screens, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dialogue"))
from cross_differential import ADDRESS, comparable, first_difference, run  # noqa: E402

MEMBERS = ["bin/haromszog", "share/doc/haromszog/LICENSE", "share/doc/haromszog/README.md",
           "share/doc/haromszog/docs/haromszog-dialogue.png",
           "share/doc/haromszog/docs/haromszog-web.png",
           "share/man/hu/man1/haromszog.1", "share/man/man1/haromszog.1"]

DIALOGUES = [
    ("C.UTF-8", "3\r4\r5\r4\rx"),
    ("hu_HU.ISO-8859-2", "3.5\r4.25\r5\r2e1\rx"),
    ("C.UTF-8", "abc\rx"),
    ("hu_HU.ISO-8859-2", "1\r2\r1e400\rx"),
]


def check_members(tarball):
    """The installed files under one folder named as the tarball, owned by root, with one time."""
    problems = []
    folder = os.path.basename(tarball)[:-len(".tar.gz")]
    with tarfile.open(tarball) as archive:
        entries = archive.getmembers()
    files = sorted(e.name[len(folder) + 1:] for e in entries if e.isfile())
    if files != MEMBERS:
        problems.append(f"files {files}, expected {MEMBERS}")
    if any(not (e.name == folder or e.name.startswith(folder + "/")) for e in entries):
        problems.append(f"a member outside {folder}/")
    if any(e.uid != 0 or e.gid != 0 for e in entries):
        problems.append("a member not owned by 0:0")
    if len({e.mtime for e in entries}) != 1:
        problems.append("members of different times")
    names = [e.name for e in entries]
    if names != sorted(names):
        problems.append("members not in sorted order")
    return problems, folder


def libraries_of(program):
    """The shared libraries and the loader that a dynamically linked program of this machine
    needs, as ldd lists them."""
    paths = []
    listing = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    for line in listing.splitlines():
        for word in line.split():
            if word.startswith("/") and os.path.exists(word):
                paths.append(word)
    return paths


def in_empty_root(root, program, emulator, locale):
    """The words that start `program` in `root` on the terminal, with the locale as the whole
    environment."""
    def command(terminal):
        words = ["bwrap", "--bind", root, "/", "--dev-bind", terminal, terminal,
                 "--unshare-all", "--die-with-parent", "--clearenv", "--setenv", "LANG", locale]
        if emulator:
            for path in [emulator] + libraries_of(emulator):
                words += ["--ro-bind", path, path]
            return words + [emulator, program]
        return words + [program]
    return command


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tarball", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--emulator", default="")
    options = parser.parse_args()
    if shutil.which("bwrap") is None:
        print("no bwrap to make an empty root with")
        return 77

    problems, folder = check_members(options.tarball)
    with tempfile.TemporaryDirectory() as scratch:
        with tarfile.open(options.tarball) as archive:
            archive.extract(f"{folder}/bin/haromszog", scratch)
        root = os.path.join(scratch, "root")
        os.mkdir(root)
        shutil.copy2(os.path.join(scratch, folder, "bin", "haromszog"), root)
        emulator = shutil.which(options.emulator) if options.emulator else ""
        for locale, keys in DIALOGUES:
            # The reference runs in this machine's own root, with the same locale.
            outcome = run(in_empty_root(root, "/haromszog", emulator, locale), keys)
            expected = run([options.reference], keys, {"LANG": locale})
            if comparable(outcome) != comparable(expected):
                problems.append(f"{locale} {keys!r}: "
                                f"{first_difference(comparable(expected), comparable(outcome))}")
            lines = outcome[0].count(b"\r\n  $")
            print(f"{locale} {keys!r}: exit status {outcome[2]}, "
                  f"{len(ADDRESS.findall(outcome[0]))} report addresses, "
                  f"{max(0, lines - 1)} back-trace lines")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
