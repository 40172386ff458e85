// What the decoder's state machine and its sequence interpreter share. Not for other users.
#pragma once

#include "console/terminal/key_decoder.h"
#include "console/terminal/us_key_layout.h"

// Queues an event. A held cursor report candidate is settled first: it is a reply when the
// event is another reply (kitty flags, device attributes), otherwise it was a key.
// REQUIRES: a free queue slot for the event and one for a held candidate.
void decoder_emit(decoder_state& d, const decoder_event& event);

// Queues a held cursor report candidate as the key it then was (F3 with a modifier).
void decoder_release_candidate(decoder_state& d);

// Queues a decoded key, with Alt added when an ESC came before it; the ESC prefix is used up.
void decoder_emit_key(decoder_state& d, decoder_event key);

// The key event for `key`: `mods` is the CSI modifier parameter (1 + bits, DECODER_ABSENT for
// none), `event_type` kitty's 1 press, 2 repeat, 3 release (DECODER_ABSENT: press), `text` the
// associated text's code point (DECODER_ABSENT: the character follows from key and state).
// Tracks the bare modifier keys. False when the event type is not one of those.
bool decoder_build_key(decoder_state& d, typed_key key, uint32_t mods, uint32_t event_type,
                       uint32_t text, decoder_event* out);

// A character with no key of its own (non-ASCII text): virtual-key code and scan code 0.
decoder_event decoder_character_event(const decoder_state& d, uint32_t code_point);

// The code page byte of a code point; DECODER_REPLACEMENT_CHAR when the code page lacks it.
uint8_t decoder_code_page_byte(const decoder_state& d, uint32_t code_point);

// The collected CSI or SS3 sequence ended with `final_byte`: queue what it means, or nothing.
void decoder_dispatch_csi(decoder_state& d, uint8_t final_byte);
void decoder_dispatch_ss3(decoder_state& d, uint8_t final_byte);
