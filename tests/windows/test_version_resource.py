"""The version resource of haromszog.exe, read back from the file with wrestool: the fixed
version numbers and the strings that Windows' file properties show, in agreement with the
project's version and with what the .exe's --version writes.

    test_version_resource.py --program EXE --runner WORDS --version X.Y.Z [-v]"""

import argparse
import shlex
import struct
import subprocess
import sys
import unittest

ARGS = None
FIXED_SIGNATURE = 0xFEEF04BD


def parse_block(data, offset):
    """One node of the resource tree: (key, value bytes, children, offset after the node)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    # A text value counts its characters, a binary one its bytes.
    value_size = value_length * 2 if kind == 1 else value_length
    value = data[position:position + value_size]
    position = (position + value_size + 3) & ~3
    children = []
    while position < end:
        child = parse_block(data, position)
        children.append(child)
        position = (child[3] + 3) & ~3
    return key, value, children, end


def read_resource():
    raw = subprocess.run(["wrestool", "-x", "--raw", "--type=version", ARGS.program],
                         check=True, stdout=subprocess.PIPE).stdout
    return parse_block(raw, 0)


class VersionResource(unittest.TestCase):
    def setUp(self):
        self.key, self.fixed, self.children, _ = read_resource()

    def test_fixed_numbers_are_the_projects_version(self):
        self.assertEqual(self.key, "VS_VERSION_INFO")
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from(
            "<6I", self.fixed)
        self.assertEqual(signature, FIXED_SIGNATURE)
        major, minor, patch = (int(part) for part in ARGS.version.split("."))
        for most, least in [(file_ms, file_ls), (product_ms, product_ls)]:
            self.assertEqual((most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF),
                             (major, minor, patch, 0))

    def test_strings_name_the_program_its_version_and_licence(self):
        string_info = next(child for child in self.children if child[0] == "StringFileInfo")
        table = string_info[2][0]
        self.assertEqual(table[0], "040904B0")
        strings = {key: value.decode("utf-16-le").rstrip("\0") for key, value, _, _ in table[2]}
        self.assertEqual(strings["ProductName"], "haromszog")
        self.assertEqual(strings["OriginalFilename"], "haromszog.exe")
        self.assertEqual(strings["FileDescription"],
                         "Console calculator of a triangle's perimeter and area")
        self.assertIn("MIT License", strings["LegalCopyright"])
        version_line = subprocess.run(shlex.split(ARGS.runner) + [ARGS.program, "--version"],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      check=True, timeout=120).stdout.split(b"\r\n")[0]
        for key in ["FileVersion", "ProductVersion"]:
            self.assertEqual(strings[key], ARGS.version)
            self.assertEqual(f"haromszog {strings[key]}".encode(), version_line)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--runner", default="")
    parser.add_argument("--version", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
