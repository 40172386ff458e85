/*
 * Gathers text in a channel's buffer and hands it to WriteFile in blocks, while the shared
 * pending_io_result stops all further output once a write has failed.
 */
#include "errors/std_output.h"

#include "errors/runtime.h"

void open_text_channel(text_channel& channel, HANDLE handle) {
    channel.handle = handle;
    channel.char_device = GetFileType(handle) == FILE_TYPE_CHAR;
    channel.count = 0;
}

void channel_flush(text_channel& channel) {
    if (pending_io_result != 0) return;
    if (channel.count == 0) return;
    DWORD length = static_cast<DWORD>(channel.count);
    DWORD written = 0;
    BOOL ok = WriteFile(channel.handle, channel.buffer, length, &written, nullptr);
    // Reset even after a failed write, so no later flush sends these bytes again.
    channel.count = 0;
    if (!ok || written != length) pending_io_result = WRITE_FAULT;
}

void channel_write(text_channel& channel, std::string_view text) {
    for (char c : text) {
        if (pending_io_result != 0) return;
        // Making room before the store keeps count within 256: 300 bytes into an empty channel
        // send 256 and leave 44 buffered.
        if (channel.count == STD_OUTPUT_BUFFER_SIZE) channel_flush(channel);
        if (pending_io_result != 0) return;
        channel.buffer[channel.count++] = static_cast<uint8_t>(c);
    }
}

void channel_end_line(text_channel& channel) {
    channel_write(channel, "\r\n");
    if (channel.char_device) channel_flush(channel);
}
