// The key reading's three input functions on Windows. On the console they are kernel32's (with
// the typed character brought into the ANSI code page, see below); on standard input that is not
// a console (a file, a pipe, NUL) each byte is one typed key, as the Linux build takes it: a line
// feed, a carriage return or CR LF is one Enter, and the functions fail once the bytes are used
// up, which the key reading takes as the end of the input.
//
// console/win_console.h maps the Windows names to these, as the system header maps
// ReadConsoleInput to ReadConsoleInputA, so that the portable code calls the Windows names and
// never knows what is behind them.
#pragma once

#include <windows.h>

// GetNumberOfConsoleInputEvents: the events waiting; FALSE once a stream is used up.
BOOL standard_input_event_count(HANDLE console_input, LPDWORD count);
// ReadConsoleInputA: takes up to `length` of the oldest events, blocking while there are none;
// FALSE once a stream is used up.
BOOL standard_input_read(HANDLE console_input, INPUT_RECORD* events, DWORD length, LPDWORD read);
// WaitForSingleObject: on a stream, with INFINITE, reads until a key is queued or the stream
// ends (WAIT_OBJECT_0 either way); with a finite time-out it returns WAIT_TIMEOUT at once while
// no key is queued (nothing waits that way today). Any other handle: kernel32's wait.
DWORD standard_input_wait(HANDLE handle, DWORD milliseconds);

// The console reports a typed character in its input code page, and the program shows and
// stores text in the ANSI code page: the character in the ANSI code page, '?' where it has none
// there. A no-op when the two code pages are the same.
CHAR typed_character_in_ansi(CHAR character, UINT input_code_page, UINT ansi_code_page);
