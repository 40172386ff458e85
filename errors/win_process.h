// The process half of the platform seam: the standard handles, the report channel's file
// functions, the unhandled-fault filter and the process exit, under their Windows names.
//
// On Windows this is the system's own header. Elsewhere the declarations are ours, with the
// documented semantics of those functions; errors/process_posix.cpp implements them.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = unsigned int;
using BOOL = int;
using CHAR = char;
using SHORT = int16_t;
using WCHAR = char16_t;
using HANDLE = void*;
using LPDWORD = DWORD*;
using LPCSTR = const char*;
using LPCVOID = const void*;
using LPVOID = void*;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

// A handle is never null here: std handles are their file descriptor plus one.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

inline constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

inline constexpr DWORD FILE_TYPE_UNKNOWN = 0x0000;
inline constexpr DWORD FILE_TYPE_DISK = 0x0001;
inline constexpr DWORD FILE_TYPE_CHAR = 0x0002;
inline constexpr DWORD FILE_TYPE_PIPE = 0x0003;

// Returns the handle of a standard device, or INVALID_HANDLE_VALUE for an unknown one.
HANDLE GetStdHandle(DWORD std_handle);

// FILE_TYPE_CHAR for a terminal or other character device, FILE_TYPE_DISK for a regular file,
// FILE_TYPE_PIPE for a pipe or socket, FILE_TYPE_UNKNOWN for anything else or a bad handle.
DWORD GetFileType(HANDLE file);

// Writes the bytes in order; *written receives how many went out. FALSE on failure.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD written, LPVOID overlapped);

[[noreturn]] void ExitProcess(UINT exit_code);

// The standard handles of this layer are the file descriptor plus one, so no valid handle is
// null. The console backends find the descriptor behind a handle with this.
inline int posix_fd_of_handle(HANDLE handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1;
}

#endif
