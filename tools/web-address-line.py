#!/usr/bin/env python3
"""The source line of each address of a run-time error report from the web page.

    web-address-line.py [--wasm build/web/haromszog.wasm] ADDRESS...

An address of the page's report is a byte offset into haromszog.wasm (what the browser's stack
trace gives); the debug information, in haromszog.debug.wasm beside it, counts from the start
of the file's code section instead. This takes the one from the other and asks llvm-dwarfdump,
as addr2line does for the native program. Prints FILE:LINE (relative to the source tree) for
each address, or ADDRESS: ? when it is no line.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

CODE_SECTION = 10
LINE_INFO = re.compile(r"Line info: file '([^']*)', line (\d+)")


def leb128(data, at):
    value = 0
    shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, at


def code_section_offset(wasm_path):
    with open(wasm_path, "rb") as f:
        data = f.read()
    if data[:4] != b"\0asm":
        raise ValueError(f"{wasm_path} is no WebAssembly module")
    at = 8
    while at < len(data):
        section = data[at]
        size, payload = leb128(data, at + 1)
        if section == CODE_SECTION:
            return payload
        at = payload + size
    raise ValueError(f"{wasm_path} has no code section")


def dwarfdump():
    for name in ("llvm-dwarfdump", "llvm-dwarfdump-14"):
        if shutil.which(name):
            return name
    raise RuntimeError("no llvm-dwarfdump (Debian's llvm, which emscripten depends on, has it)")


def source_lines(wasm_path, addresses):
    """FILE:LINE, or None, for each address (an int)."""
    offset = code_section_offset(wasm_path)
    debug = os.path.splitext(wasm_path)[0] + ".debug.wasm"
    tool = dwarfdump()
    lines = []
    for address in addresses:
        found = None
        if address >= offset:
            output = subprocess.run([tool, f"--lookup=0x{address - offset:x}", debug],
                                    capture_output=True, text=True).stdout
            match = LINE_INFO.search(output)
            if match and match.group(2) != "0":
                found = f"{match.group(1)}:{match.group(2)}"
        lines.append(found)
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wasm", default=os.path.join("build", "web", "haromszog.wasm"))
    parser.add_argument("addresses", nargs="+", help="as the report shows them: $00000CB2")
    options = parser.parse_args()
    addresses = [int(text.lstrip("$"), 16) for text in options.addresses]
    lines = source_lines(options.wasm, addresses)
    for text, line in zip(options.addresses, lines):
        print(line if line else f"{text}: ?")
    return 0 if all(lines) else 1


if __name__ == "__main__":
    sys.exit(main())
