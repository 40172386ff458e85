"""A reference screen: the cells that a terminal shows after a byte stream of the real terminal
backend, for tests that compare what two builds draw rather than how they spell it (the renderer
batches its output at the key wait's pauses, so the bytes depend on timing; the cells do not).

The same interpreter as tests/console/reference_screen.cpp, and the same contract: UTF-8 text with
deferred wrap at the last column, CR, LF, BS; CSI H f A B C D G d K J X r S m; the modes and
queries we send change no cell; anything else is counted in `unknown`. A cell that an erase or a
scroll blanks under colours other than the default ones is marked ERASED_UNDER_COLOUR.
"""

DEFAULT_ATTRIBUTE = 0x07
ERASED_UNDER_COLOUR = 0x100
WINDOWS_OF_ANSI = (0, 4, 2, 6, 1, 5, 3, 7)


class ReferenceScreen:
    def __init__(self, columns, rows):
        self.columns = columns
        self.rows = rows
        self.glyphs = [" "] * (columns * rows)
        self.attributes = [DEFAULT_ATTRIBUTE] * (columns * rows)
        self.x = 0
        self.y = 0
        self.wrap_pending = False
        self.region_top = 0
        self.region_bottom = rows - 1
        self.attribute = DEFAULT_ATTRIBUTE
        self.unknown = 0
        self.pending = b""

    def text(self):
        """The rows, the cursor and the attributes of every cell, as one comparable text."""
        lines = ["".join(self.glyphs[row * self.columns:(row + 1) * self.columns])
                 for row in range(self.rows)]
        colours = " ".join(f"{a:x}" for a in self.attributes)
        return "\n".join(lines) + f"\ncursor {self.x},{self.y}\nattributes {colours}\n" \
                                  f"unknown sequences {self.unknown}\n"

    def feed(self, data):
        self.pending += data
        at = 0
        while at < len(self.pending):
            taken = self._step(self.pending[at:])
            if taken == 0:
                break
            at += taken
        self.pending = self.pending[at:]

    def _blank(self, from_x, from_y, to_x, to_y):
        fill = DEFAULT_ATTRIBUTE if self.attribute == DEFAULT_ATTRIBUTE else ERASED_UNDER_COLOUR
        for index in range(from_y * self.columns + from_x, to_y * self.columns + to_x + 1):
            self.glyphs[index] = " "
            self.attributes[index] = fill

    def _scroll_up(self, count):
        width = self.columns
        for _ in range(count):
            for row in range(self.region_top, self.region_bottom):
                self.glyphs[row * width:(row + 1) * width] = \
                    self.glyphs[(row + 1) * width:(row + 2) * width]
                self.attributes[row * width:(row + 1) * width] = \
                    self.attributes[(row + 1) * width:(row + 2) * width]
            self._blank(0, self.region_bottom, width - 1, self.region_bottom)

    def _line_feed(self):
        self.wrap_pending = False
        if self.y == self.region_bottom:
            self._scroll_up(1)
        elif self.y < self.rows - 1:
            self.y += 1

    def _put_glyph(self, glyph):
        if self.wrap_pending:
            self.x = 0
            self._line_feed()
        index = self.y * self.columns + self.x
        self.glyphs[index] = glyph
        self.attributes[index] = self.attribute
        if self.x == self.columns - 1:
            self.wrap_pending = True
        else:
            self.x += 1

    def _sgr(self, values):
        for value in values:
            a = self.attribute
            if value in (0, -1):
                a = DEFAULT_ATTRIBUTE
            elif 30 <= value <= 37:
                a = (a & 0xF0) | WINDOWS_OF_ANSI[value - 30]
            elif 90 <= value <= 97:
                a = (a & 0xF0) | WINDOWS_OF_ANSI[value - 90] | 8
            elif 40 <= value <= 47:
                a = (a & 0x0F) | WINDOWS_OF_ANSI[value - 40] << 4
            elif 100 <= value <= 107:
                a = (a & 0x0F) | (WINDOWS_OF_ANSI[value - 100] | 8) << 4
            elif value == 39:
                a = (a & 0xF0) | 0x07
            elif value == 49:
                a = a & 0x0F
            else:
                self.unknown += 1
            self.attribute = a

    def _csi(self, parameters, final):
        marker = ""
        if parameters[:1] in ("?", ">", "<", "="):
            marker, parameters = parameters[0], parameters[1:]
        if any(c not in "0123456789;" for c in parameters):
            self.unknown += 1
            return
        values = [int(v) if v else -1 for v in parameters.split(";")]

        def arg(i, fallback):
            return values[i] if i < len(values) and values[i] > 0 else fallback

        if marker:
            # Our queries and the kitty flags: no cell changes.
            if final != "u":
                self.unknown += 1
            return
        last = self.columns - 1
        mode = max(values[0], 0)
        if final in "Hf":
            self.y = min(arg(0, 1), self.rows) - 1
            self.x = min(arg(1, 1), self.columns) - 1
        elif final == "A":
            self.y = max(self.y - arg(0, 1), self.region_top if self.y >= self.region_top else 0)
        elif final == "B":
            self.y = min(self.y + arg(0, 1),
                         self.region_bottom if self.y <= self.region_bottom else self.rows - 1)
        elif final == "C":
            self.x = min(self.x + arg(0, 1), last)
        elif final == "D":
            self.x = max(self.x - arg(0, 1), 0)
        elif final == "G":
            self.x = min(arg(0, 1), self.columns) - 1
        elif final == "d":
            self.y = min(arg(0, 1), self.rows) - 1
        elif final == "K":
            if mode == 0:
                self._blank(self.x, self.y, last, self.y)
            elif mode == 1:
                self._blank(0, self.y, self.x, self.y)
            elif mode == 2:
                self._blank(0, self.y, last, self.y)
        elif final == "J":
            if mode == 0:
                self._blank(self.x, self.y, last, self.rows - 1)
            elif mode == 1:
                self._blank(0, 0, self.x, self.y)
            elif mode == 2:
                self._blank(0, 0, last, self.rows - 1)
        elif final == "X":
            self._blank(self.x, self.y, min(self.x + arg(0, 1) - 1, last), self.y)
        elif final == "r":
            self.region_top = arg(0, 1) - 1
            self.region_bottom = min(arg(1, self.rows), self.rows) - 1
            self.x = 0
            self.y = 0
        elif final == "S":
            self._scroll_up(arg(0, 1))
        elif final == "m":
            self._sgr(values)
        elif final in "nc":  # the cursor position and device attributes queries
            pass
        else:
            self.unknown += 1
            return
        self.wrap_pending = False

    def _step(self, data):
        """Takes one unit (a byte, a sequence, a character) from the front; 0 when unfinished."""
        first = data[0]
        if first == 0x1B:
            if len(data) < 2:
                return 0
            if data[1] in b"=>":
                return 2
            if data[1] != ord("["):
                self.unknown += 1
                return 2
            for i in range(2, len(data)):
                if 0x40 <= data[i] <= 0x7E:
                    self._csi(data[2:i].decode("latin-1"), chr(data[i]))
                    return i + 1
            return 0
        if first == 0x0D:
            self.x = 0
            self.wrap_pending = False
            return 1
        if first == 0x0A:
            self._line_feed()
            return 1
        if first == 0x08:
            if self.x > 0:
                self.x -= 1
            self.wrap_pending = False
            return 1
        if first < 0x20 or first == 0x7F:
            self.unknown += 1
            return 1
        if first < 0x80:
            self._put_glyph(chr(first))
            return 1
        length = 4 if first >= 0xF0 else 3 if first >= 0xE0 else 2
        if len(data) < length:
            return 0
        self._put_glyph(data[:length].decode("utf-8", errors="replace"))
        return length
