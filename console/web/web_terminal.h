// The web page's host of the terminal engine (console/engine/terminal_engine.h): the console
// functions of console/win_console.h for the page's terminal widget, xterm.js, which draws
// UTF-8 and sends what xterm sends for the keys. It owns what the page gives (the widget's
// bytes, its size, the waits, console/web/web_host.h); the engine owns the screen buffer, the
// drawing and the keys, as under the POSIX host. Internal to the host's files.
//
// There are no terminal settings to change and give back and no signals: the widget echoes
// nothing itself and takes the keys one by one, and the page ends with the program. The host
// asks the widget nothing (it is known), sets the application keypad as on any terminal, and
// gives the keypad back with the last batch at the end.
#pragma once

#include <cstdint>

#include "console/engine/terminal_engine.h"
#include "console/win_console.h"

// Starts the host once: the engine at the widget's size, in the locale's character set (the
// page's locale, of a UTF-8 terminal). Every console function calls it first.
void web_terminal_start();
// Batch point: the engine's batch goes to the widget (none when nothing has changed).
void web_terminal_present();
// The end of the program: the last batch and the numeric keypad. Once.
void web_terminal_finish();
