// What a host of the terminal engine gives the seam's screen functions, which are the same for
// every host (console/engine/host_screen_functions.cpp): each host defines these three. Not
// part of the engine, which never calls a host; internal to the hosts' files.
#pragma once

// Starts the host once, if it has not started yet.
void engine_host_start();
// Standard output is the host's terminal, so that the screen functions may draw on it.
bool engine_host_output_is_terminal();
// Batch point: the engine's batch goes out now.
void engine_host_present();
