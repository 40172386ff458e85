// The process half of the platform seam: the standard handles, the report channel's file
// functions, the unhandled-fault filter and the process exit, under their Windows names.
//
// On Windows this is the system's own header. Elsewhere the declarations are ours, with the
// documented semantics of those functions; errors/process_posix.cpp, errors/fd_handles.cpp and
// errors/fault_signals_posix.cpp implement them on POSIX, errors/process_web.cpp in the web page.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstddef>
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

using ULONG_PTR = uintptr_t;
using PULONG_PTR = ULONG_PTR*;
using PVOID = void*;

// The lowest and the highest-plus-one address of the calling thread's stack.
void GetCurrentThreadStackLimits(PULONG_PTR low_limit, PULONG_PTR high_limit);

// System codes of the faults that reach the unhandled-fault filter; macros, as the system
// header has them, so that a header that defines some of them itself can tell.
#define STATUS_ACCESS_VIOLATION ((DWORD)0xC0000005)
#define STATUS_ILLEGAL_INSTRUCTION ((DWORD)0xC000001D)
#define STATUS_ARRAY_BOUNDS_EXCEEDED ((DWORD)0xC000008C)
#define STATUS_FLOAT_DENORMAL_OPERAND ((DWORD)0xC000008D)
#define STATUS_FLOAT_DIVIDE_BY_ZERO ((DWORD)0xC000008E)
#define STATUS_FLOAT_INEXACT_RESULT ((DWORD)0xC000008F)
#define STATUS_FLOAT_INVALID_OPERATION ((DWORD)0xC0000090)
#define STATUS_FLOAT_OVERFLOW ((DWORD)0xC0000091)
#define STATUS_FLOAT_STACK_CHECK ((DWORD)0xC0000092)
#define STATUS_FLOAT_UNDERFLOW ((DWORD)0xC0000093)
#define STATUS_INTEGER_DIVIDE_BY_ZERO ((DWORD)0xC0000094)
#define STATUS_INTEGER_OVERFLOW ((DWORD)0xC0000095)
#define STATUS_PRIVILEGED_INSTRUCTION ((DWORD)0xC0000096)
#define STATUS_STACK_OVERFLOW ((DWORD)0xC00000FD)
#define STATUS_CONTROL_C_EXIT ((DWORD)0xC000013A)

inline constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    PVOID ExceptionAddress;
    DWORD NumberParameters;
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};
using PEXCEPTION_RECORD = EXCEPTION_RECORD*;

// Only the registers the fault handling reads: the faulting instruction, the stack and the
// frame pointer, under the names of the processor's own context record (errors/frame_record.h
// reads them). Where the system has no such record for the processor, the names are the
// processor's own, and Frame is the frame the back-trace starts from.
struct CONTEXT {
#if defined(__wasm__)
    uint32_t Pc;  // a byte offset into the .wasm file
    uint32_t Sp;  // the stack pointer in linear memory
    uint32_t Fp;
#elif defined(__x86_64__)
    uint64_t Rip;
    uint64_t Rsp;
    uint64_t Rbp;
#elif defined(__i386__)
    uint32_t Eip;
    uint32_t Esp;
    uint32_t Ebp;
#elif defined(__aarch64__)
    uint64_t Pc;
    uint64_t Sp;
    uint64_t Fp;
#elif defined(__s390x__)
    uint64_t Psw;        // the instruction address of the program status word
    uint64_t R15;        // the stack pointer
    uint64_t BackChain;  // the word at the stack pointer: the frame (0 when not readable)
#elif defined(__arm__) || defined(__riscv)
    uintptr_t Pc;
    uintptr_t Sp;
    uintptr_t Frame;  // the frame current at the fault: fp (r11, s0) or its caller's
#elif defined(__powerpc64__)
    uint64_t Iar;   // the instruction address register
    uint64_t Gpr1;  // the stack pointer, which is the frame
#elif defined(__mips__)
    uintptr_t Fir;    // the faulting instruction
    uintptr_t IntSp;  // the stack pointer
    uintptr_t Frame;  // the frame current at the fault: $fp or its caller's
#else
#error "CONTEXT: unsupported processor"
#endif
};
using PCONTEXT = CONTEXT*;

struct EXCEPTION_POINTERS {
    PEXCEPTION_RECORD ExceptionRecord;
    PCONTEXT ContextRecord;
};
using PEXCEPTION_POINTERS = EXCEPTION_POINTERS*;

// What a filter answers: the fault is not ours, run the handler, or resume the faulting code.
inline constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
inline constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
inline constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;

using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS* exception_info);

// Installs the process-wide filter of faults that nothing else handles and returns the one it
// replaces; null removes it. Here the faults are the signals SIGFPE, SIGSEGV, SIGBUS and SIGILL
// (on an alternate stack, so that a stack overflow still reaches the filter); a filter that
// answers EXCEPTION_CONTINUE_SEARCH gets the system's default end of the process. Installing a
// filter also makes a write to a closed pipe an error of the write instead of a signal.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// The standard handles of this layer are the file descriptor plus one, so no valid handle is
// null. The console backends find the descriptor behind a handle with this.
inline int posix_fd_of_handle(HANDLE handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1;
}

// Writes every byte to a file descriptor, in order, again after an interrupted or partial
// write, until all are out or a write fails; returns how many went out. A file left
// non-blocking is waited for until it takes the bytes. Async-signal-safe. The
// one write loop of the program: WriteFile, the report channel and the real terminal's output
// all go through it.
size_t posix_write_all(int fd, const void* bytes, size_t count);

// Calls `take` with each signal whose default action on this system ends the process, but the
// program's own faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL), which the fault filter takes, and
// SIGKILL and SIGSTOP, which nothing can: each system's list is in its own file
// (errors/system_linux.cpp, ...). The terminal host gives the terminal back before any of them
// ends the process.
void posix_for_each_fatal_signal(void (*take)(int signal_number));

#if defined(__EMSCRIPTEN__)
// In the web page, standard output is the page's terminal widget: this hands it the bytes, as
// a write to a terminal would. The page defines it (console/web/web_host.js).
extern "C" void haromszog_web_write(const uint8_t* bytes, int32_t count);
#endif

#endif
