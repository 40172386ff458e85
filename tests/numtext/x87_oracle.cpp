#include "tests/numtext/x87_oracle.h"

#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#define X87_ORACLE 1
#else
#define X87_ORACLE 0
#endif

bool x87_oracle_available() {
    return X87_ORACLE && std::numeric_limits<long double>::digits == 64;
}

#if X87_ORACLE

namespace {

// All exceptions masked, 64-bit precision, rounding to nearest; and the same toward zero.
const uint16_t MASKED_NEAREST = 0x137F;
const uint16_t MASKED_TOWARD_ZERO = 0x1F7F;

// The ten bytes of an extended value in the hardware's own memory format.
struct alignas(16) x87_bytes {
    uint8_t bytes[16];
};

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

// st(0) = a, st(1) = b; `instruction` leaves the result in st(0).
#define X87_BINARY(name, instruction)                                    \
    x87_value name(extended a, extended b) {                             \
        const x87_bytes x = to_hardware(a), y = to_hardware(b);          \
        x87_bytes r{};                                                   \
        uint16_t status;                                                 \
        __asm__ volatile(                                                \
            "fnclex\n\t"                                                 \
            "fldcw %[cw]\n\t"                                            \
            "fldt %[y]\n\t"                                              \
            "fldt %[x]\n\t" instruction                                  \
            "\n\t"                                                       \
            "fnstsw %[sw]\n\t"                                           \
            "fstpt %[r]\n\t"                                             \
            "fstp %%st(0)\n\t"                                           \
            : [r] "=m"(r), [sw] "=m"(status)                             \
            : [x] "m"(x), [y] "m"(y), [cw] "m"(MASKED_NEAREST)           \
            : "memory");                                                 \
        return {from_hardware(r), static_cast<uint16_t>(status & 0x3F)}; \
    }

}  // namespace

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
            "fnclex\n\tfldcw %[cw]\n\tfldt %[y]\n\tfldt %[x]\n\t"
            "fucomi %%st(1), %%st\n\t"
            "setb %[below]\n\tsete %[zero]\n\tsetp %[parity]\n\t"
            "fnstsw %[sw]\n\tfstp %%st(0)\n\tfstp %%st(0)\n\t"
            : [below] "=r"(below), [zero] "=r"(zero), [parity] "=r"(parity), [sw] "=m"(status)
            : [x] "m"(x), [y] "m"(y), [cw] "m"(MASKED_NEAREST)
            : "memory", "cc");
    } else {
        __asm__ volatile(
            "fnclex\n\tfldcw %[cw]\n\tfldt %[y]\n\tfldt %[x]\n\t"
            "fcomi %%st(1), %%st\n\t"
            "setb %[below]\n\tsete %[zero]\n\tsetp %[parity]\n\t"
            "fnstsw %[sw]\n\tfstp %%st(0)\n\tfstp %%st(0)\n\t"
            : [below] "=r"(below), [zero] "=r"(zero), [parity] "=r"(parity), [sw] "=m"(status)
            : [x] "m"(x), [y] "m"(y), [cw] "m"(MASKED_NEAREST)
            : "memory", "cc");
    }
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
    x87_bytes r{};
    uint16_t status;
    __asm__ volatile(
        "fnclex\n\tfldcw %[cw]\n\tfldt %[x]\n\tfrndint\n\t"
        "fnstsw %[sw]\n\tfstpt %[r]\n\t"
        : [r] "=m"(r), [sw] "=m"(status)
        : [x] "m"(in), [cw] "m"(MASKED_TOWARD_ZERO)
        : "memory");
    return {from_hardware(r), static_cast<uint16_t>(status & 0x3F)};
}

x87_value x87_frac_part(extended x) {
    const x87_bytes in = to_hardware(x);
    x87_bytes r{};
    uint16_t status;
    // The integer part is rounded toward zero, the subtraction to nearest.
    __asm__ volatile(
        "fnclex\n\tfldcw %[chop]\n\tfldt %[x]\n\tfld %%st(0)\n\tfrndint\n\t"
        "fldcw %[near]\n\tfsubr %%st(1), %%st\n\t"
        "fnstsw %[sw]\n\tfstpt %[r]\n\tfstp %%st(0)\n\t"
        : [r] "=m"(r), [sw] "=m"(status)
        : [x] "m"(in), [chop] "m"(MASKED_TOWARD_ZERO), [near] "m"(MASKED_NEAREST)
        : "memory");
    return {from_hardware(r), static_cast<uint16_t>(status & 0x3F)};
}

x87_int x87_trunc_to_int(extended x) {
    const x87_bytes in = to_hardware(x);
    int32_t r;
    uint16_t status;
    __asm__ volatile("fnclex\n\tfldcw %[cw]\n\tfldt %[x]\n\tfistpl %[r]\n\tfnstsw %[sw]\n\t"
                     : [r] "=m"(r), [sw] "=m"(status)
                     : [x] "m"(in), [cw] "m"(MASKED_TOWARD_ZERO)
                     : "memory");
    return {r, static_cast<uint16_t>(status & 0x3F)};
}

x87_value x87_load_double(uint64_t bits) {
    x87_bytes r{};
    uint16_t status;
    __asm__ volatile("fnclex\n\tfldcw %[cw]\n\tfldl %[d]\n\tfnstsw %[sw]\n\tfstpt %[r]\n\t"
                     : [r] "=m"(r), [sw] "=m"(status)
                     : [d] "m"(bits), [cw] "m"(MASKED_NEAREST)
                     : "memory");
    return {from_hardware(r), static_cast<uint16_t>(status & 0x3F)};
}

x87_double x87_store_double(extended x) {
    const x87_bytes in = to_hardware(x);
    uint64_t r;
    uint16_t status;
    __asm__ volatile("fnclex\n\tfldcw %[cw]\n\tfldt %[x]\n\tfstpl %[r]\n\tfnstsw %[sw]\n\t"
                     : [r] "=m"(r), [sw] "=m"(status)
                     : [x] "m"(in), [cw] "m"(MASKED_NEAREST)
                     : "memory");
    return {r, static_cast<uint16_t>(status & 0x3F)};
}

#else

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
x87_double x87_store_double(extended) {
    return {};
}

#endif
