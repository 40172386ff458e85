// Internal to errors/. A text channel on a standard handle, with its own 256-byte buffer and
// CR LF as line end. Used for the run-time error report only.
#pragma once

#include <cstdint>
#include <string_view>

#include "errors/win_process.h"

inline constexpr int32_t STD_OUTPUT_BUFFER_SIZE = 256;

struct text_channel {
    HANDLE handle;
    bool char_device;  // written out at every line end; otherwise when full and at the end
    uint8_t buffer[STD_OUTPUT_BUFFER_SIZE];
    int32_t count;
};

void open_text_channel(text_channel& channel, HANDLE handle);

// Each of these does nothing while an I/O result is pending. A failed or short write sets the
// pending I/O result to WRITE_FAULT and drops what was buffered.
void channel_write(text_channel& channel, std::string_view text);
void channel_end_line(text_channel& channel);
void channel_flush(text_channel& channel);
