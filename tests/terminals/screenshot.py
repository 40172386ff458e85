"""A picture of a terminal's window as a PNG, kept as a scenario's artefact.

The window is grabbed with xwd and written as PNG here, so no image tool is needed. The
folder is TERMINAL_TEST_ARTEFACTS (the build tree's, set by CTest), else none is kept.
"""

import os
import struct
import subprocess
import zlib


def save(display_env, window, name):
    folder = os.environ.get("TERMINAL_TEST_ARTEFACTS")
    if not folder:
        return None
    os.makedirs(folder, exist_ok=True)
    dump = subprocess.run(["xwd", "-silent", "-id", window], env=display_env, check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30).stdout
    path = os.path.join(folder, name + ".png")
    with open(path, "wb") as f:
        f.write(png_of_xwd(dump))
    return path


def png_of_xwd(dump):
    """A true-colour ZPixmap of 24 or 32 bits a pixel, as xwd writes a 24-bit Xvfb window."""
    fields = struct.unpack(">25I", dump[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = (fields[7], fields[11], fields[12],
                                                           fields[19])
    if bits_per_pixel not in (24, 32):
        raise ValueError(f"xwd gave {bits_per_pixel} bits a pixel")
    step = bits_per_pixel // 8
    pixels = dump[header_size + 12 * ncolors:]
    # Masks red 0xff0000, green 0xff00, blue 0xff: least significant byte first is B G R.
    red, green, blue = (2, 1, 0) if byte_order == 0 else (step - 3, step - 2, step - 1)
    raw = bytearray()
    for y in range(height):
        row = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[red::step], row[green::step], row[blue::step]
        raw += b"\0" + rgb

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))
