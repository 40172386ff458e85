/*
 * Runs x87 instructions on the machine's own unit and returns each result with the exception flags
 * it raised. Operands are packed into memory images; every sequence starts and ends with fninit,
 * so nothing on the register stack passes from one call to the next. The shared state is
 * x87_oracle_control_word, read at each operation: a test that changes it changes the later calls
 * until it is set back. Off x86, the same functions return value-initialised results.
 */
#include "tests/numtext/x87_oracle.h"

#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#define X87_ORACLE 1
#else
#define X87_ORACLE 0
#endif

// An x86 target can still give false: where long double is the 53-bit double or a 113-bit quad,
// the instructions are compiled in but the formats differ.
bool x87_oracle_available() {
    return X87_ORACLE && std::numeric_limits<long double>::digits == 64;
}

#if X87_ORACLE

namespace {

const uint16_t ROUNDING_CONTROL = 0x0C00;  // both bits set: toward zero

// The ten bytes of an extended value in the hardware's own memory format.
struct alignas(16) x87_bytes {
    uint8_t bytes[16];
};

// The significand fills bytes 0 to 7 and the sign with the exponent bytes 8 and 9, both
// little-endian. For 1.0, significand 0x8000000000000000 and sign_exponent 0x3FFF, byte 7 is 80
// and bytes 8 and 9 are FF 3F.
x87_bytes to_hardware(extended x) {
    x87_bytes result{};
    std::memcpy(result.bytes, &x.significand, 8);
    std::memcpy(result.bytes + 8, &x.sign_exponent, 2);
    return result;
}

extended from_hardware(const x87_bytes& x) {
    extended result;
    std::memcpy(&result.significand, x.bytes, 8);
    std::memcpy(&result.sign_exponent, x.bytes + 8, 2);
    return result;
}

// The oracle's control word with rounding toward zero, for the integer part.
uint16_t toward_zero() {
    // Precision and exception masks stay as the test set them: 0x137F becomes 0x1F7F.
    return static_cast<uint16_t>(x87_oracle_control_word | ROUNDING_CONTROL);
}

// st(0) = a, st(1) = b; `instruction` leaves the result in st(0). Every sequence reads the
// status word and clears the flags before its next waiting instruction, so that an unmasked
// exception is seen but never faults, and ends with the unit reinitialised: a store whose
// exception is unmasked does not pop the register stack.
#define X87_BINARY(name, instruction)                                                             \
    x87_value name(extended a, extended b) {                                                      \
        const x87_bytes x = to_hardware(a), y = to_hardware(b);                                   \
        x87_bytes r{};                                                                            \
        uint16_t status;                                                                          \
        __asm__ volatile("fninit\n\tfldcw %[cw]\n\tfldt %[y]\n\tfldt %[x]\n\t" instruction        \
                         "\n\tfnstsw %[sw]\n\tfnclex\n\tfstpt %[r]\n\tfstp %%st(0)\n\tfninit\n\t" \
                         : [r] "=m"(r), [sw] "=m"(status)                                         \
                         : [x] "m"(x), [y] "m"(y), [cw] "m"(x87_oracle_control_word)              \
                         : "memory");                                                             \
        return {from_hardware(r), static_cast<uint16_t>(status & 0x3F)};                          \
    }

}  // namespace

uint16_t x87_oracle_control_word = X87_ORACLE_ALL_MASKED;

// The macro pushes b first and a second, so fsub and fdiv compute a - b and a / b: with a = 6 and
// b = 3 the quotient is 2. The doubled percent signs yield single ones in the assembler text.
X87_BINARY(x87_add, "fadd %%st(1), %%st")
X87_BINARY(x87_subtract, "fsub %%st(1), %%st")
X87_BINARY(x87_multiply, "fmul %%st(1), %%st")
X87_BINARY(x87_divide, "fdiv %%st(1), %%st")

namespace {

x87_comparison compare_with(extended a, extended b, bool quiet) {
    const x87_bytes x = to_hardware(a), y = to_hardware(b);
    uint8_t below, zero, parity;
    uint16_t status;
    if (quiet) {
        __asm__ volatile(
            "fninit\n\tfldcw %[cw]\n\tfldt %[y]\n\tfldt %[x]\n\tfucomi %%st(1), %%st\n\t"
            "setb %[below]\n\tsete %[zero]\n\tsetp %[parity]\n\t"
            "fnstsw %[sw]\n\tfnclex\n\tfstp %%st(0)\n\tfstp %%st(0)\n\tfninit\n\t"
            : [below] "=r"(below), [zero] "=r"(zero), [parity] "=r"(parity), [sw] "=m"(status)
            : [x] "m"(x), [y] "m"(y), [cw] "m"(x87_oracle_control_word)
            : "memory", "cc");
    } else {
        // fcomi differs from fucomi in raising invalid for quiet NaNs too. Both write CF, ZF and
        // PF, which the set instructions save as bytes; the two pops then drop both operands.
        __asm__ volatile(
            "fninit\n\tfldcw %[cw]\n\tfldt %[y]\n\tfldt %[x]\n\tfcomi %%st(1), %%st\n\t"
            "setb %[below]\n\tsete %[zero]\n\tsetp %[parity]\n\t"
            "fnstsw %[sw]\n\tfnclex\n\tfstp %%st(0)\n\tfstp %%st(0)\n\tfninit\n\t"
            : [below] "=r"(below), [zero] "=r"(zero), [parity] "=r"(parity), [sw] "=m"(status)
            : [x] "m"(x), [y] "m"(y), [cw] "m"(x87_oracle_control_word)
            : "memory", "cc");
    }
    // Parity must be tested first: an unordered result sets all three flags and would otherwise
    // pass for equal. For 1 against 2 just CF is set, giving less. When invalid is unmasked, a NaN
    // leaves the processor flags unwritten, so the order then means nothing and the status flags
    // alone count.
    const x87_order order = parity  ? x87_order::unordered
                            : zero  ? x87_order::equal
                            : below ? x87_order::less
                                    : x87_order::greater;
    return {order, static_cast<uint16_t>(status & 0x3F)};
}

}  // namespace

x87_comparison x87_compare(extended a, extended b) {
    return compare_with(a, b, false);
}
x87_comparison x87_compare_quiet(extended a, extended b) {
    return compare_with(a, b, true);
}

x87_value x87_int_part(extended x) {
    const x87_bytes in = to_hardware(x);
    const uint16_t chop = toward_zero();
    x87_bytes r{};
    uint16_t status;
    // frndint rounds st(0) in place as the control word says: -2.75 becomes -2 and raises the
    // precision flag, while 3 stays 3 and raises none.
    __asm__ volatile(
        "fninit\n\tfldcw %[cw]\n\tfldt %[x]\n\tfrndint\n\t"
        "fnstsw %[sw]\n\tfnclex\n\tfstpt %[r]\n\tfninit\n\t"
        : [r] "=m"(r), [sw] "=m"(status)
        : [x] "m"(in), [cw] "m"(chop)
        : "memory");
    return {from_hardware(r), static_cast<uint16_t>(status & 0x3F)};
}

x87_value x87_frac_part(extended x) {
    const x87_bytes in = to_hardware(x);
    const uint16_t chop = toward_zero();
    x87_bytes r{};
    // One status word per step. x is duplicated, the copy in st(0) is rounded, and fsubr takes it
    // from the original in st(1): for -2.75 that is -2.75 - (-2) = -0.75.
    uint16_t whole_status, status;
    // The integer part is rounded toward zero, the subtraction to nearest. An unmasked
    // exception of the first step would fault at the second, which then does not count.
    __asm__ volatile(
        "fninit\n\tfldcw %[chop]\n\tfldt %[x]\n\tfld %%st(0)\n\tfrndint\n\t"
        "fnstsw %[whole]\n\tfnclex\n\t"
        "fldcw %[near]\n\tfsubr %%st(1), %%st\n\t"
        "fnstsw %[sw]\n\tfnclex\n\tfstpt %[r]\n\tfstp %%st(0)\n\tfninit\n\t"
        : [r] "=m"(r), [whole] "=m"(whole_status), [sw] "=m"(status)
        : [x] "m"(in), [chop] "m"(chop), [near] "m"(x87_oracle_control_word)
        : "memory");
    // Mask bits and status flags share the low six positions, and a clear mask bit means unmasked.
    // For 2.5 the first step raises precision, 0x20: under 0x137F nothing is unmasked and the
    // flags of both steps are merged; under 0x135F the result is 0x20 and the first step's flags
    // stand alone.
    const uint16_t unmasked = whole_status & ~x87_oracle_control_word & 0x3F;
    const uint16_t flags = unmasked != 0 ? whole_status : (whole_status | status);
    return {from_hardware(r), static_cast<uint16_t>(flags & 0x3F)};
}

x87_int x87_trunc_to_int(extended x) {
    const x87_bytes in = to_hardware(x);
    const uint16_t chop = toward_zero();
    // An unmasked invalid operation stores nothing, so this 0 is what the caller gets; the "+m"
    // constraint keeps the compiler from dropping it. With invalid masked, NaN or a value beyond
    // int32, such as 3e9, stores INT32_MIN.
    int32_t r = 0;
    uint16_t status;
    __asm__ volatile(
        "fninit\n\tfldcw %[cw]\n\tfldt %[x]\n\tfistpl %[r]\n\tfnstsw %[sw]\n\tfninit\n\t"
        : [r] "+m"(r), [sw] "=m"(status)
        : [x] "m"(in), [cw] "m"(chop)
        : "memory");
    return {r, static_cast<uint16_t>(status & 0x3F)};
}

x87_value x87_load_double(uint64_t bits) {
    x87_bytes r{};
    uint16_t status;
    __asm__ volatile(
        "fninit\n\tfldcw %[cw]\n\tfldl %[d]\n\tfnstsw %[sw]\n\tfnclex\n\tfstpt %[r]\n\tfninit\n\t"
        : [r] "=m"(r), [sw] "=m"(status)
        : [d] "m"(bits), [cw] "m"(x87_oracle_control_word)
        : "memory");
    return {from_hardware(r), static_cast<uint16_t>(status & 0x3F)};
}

x87_double x87_store_double(extended x, uint64_t destination) {
    const x87_bytes in = to_hardware(x);
    // The store narrows to 53 bits under the oracle's own rounding: 1 + 2^-60 becomes
    // 0x3FF0000000000000 with the precision flag. "+m" makes the old bits an input, so they
    // survive when the instruction does not store.
    uint64_t r = destination;
    uint16_t status;
    __asm__ volatile(
        "fninit\n\tfldcw %[cw]\n\tfldt %[x]\n\tfstpl %[r]\n\tfnstsw %[sw]\n\tfninit\n\t"
        : [r] "+m"(r), [sw] "=m"(status)
        : [x] "m"(in), [cw] "m"(x87_oracle_control_word)
        : "memory");
    return {r, static_cast<uint16_t>(status & 0x3F)};
}

#else

uint16_t x87_oracle_control_word = X87_ORACLE_ALL_MASKED;

// Never called: the tests skip where x87_oracle_available() is false.
x87_value x87_add(extended, extended) {
    return {};
}
x87_value x87_subtract(extended, extended) {
    return {};
}
x87_value x87_multiply(extended, extended) {
    return {};
}
x87_value x87_divide(extended, extended) {
    return {};
}
x87_comparison x87_compare(extended, extended) {
    return {};
}
x87_comparison x87_compare_quiet(extended, extended) {
    return {};
}
x87_value x87_int_part(extended) {
    return {};
}
x87_value x87_frac_part(extended) {
    return {};
}
x87_int x87_trunc_to_int(extended) {
    return {};
}
x87_value x87_load_double(uint64_t) {
    return {};
}
x87_double x87_store_double(extended, uint64_t) {
    return {};
}

#endif
