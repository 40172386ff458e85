// The conversion and the layout against a second reading of their steps that runs on the
// processor's own 80-bit extended arithmetic: over many random values and tokens, the same
// characters and the same bits. Where long double is no 80-bit x87 value, the test is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "test_number_support.h"
#include "tests/numtext/random_number_text.h"

namespace {

// The significand width tells the x87 format, with 64 bits, from a long double that is a plain
// double with 53. It is a constant and not a condition around the tests, so on other targets both
// tests still build and report themselves as skipped.
constexpr bool HARDWARE_EXTENDED =
#if defined(__x86_64__) || defined(__i386__)
    std::numeric_limits<long double>::digits == 64;
#else
    false;
#endif

// The value takes ten bytes. The rest of a long double on x86 is padding, which is why both
// directions copy exactly 10 bytes and not sizeof.
long double hardware_of(extended x) {
    long double value = 0;
    uint8_t bytes[10];
    extended_to_bytes(x, bytes);
    std::memcpy(&value, bytes, 10);
    return value;
}

extended model_of(long double value) {
    uint8_t bytes[10];
    std::memcpy(bytes, &value, 10);
    return extended_from_bytes(bytes);
}

// --- the conversion, read once more on long double ---

struct hardware_parse {
    // When overflow is set, the other two fields mean nothing. Otherwise position is 0 for a
    // converted token, or the 1-based place of the first character that does not fit, with the
    // value +0.
    long double value;
    int32_t position;
    bool overflow;
};

bool digit_at(const std::string& s, size_t i) {
    return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

hardware_parse hardware_parse_real(const std::string& s) {
    size_t i = 0;
    long double v = 0.0L;
    long double sign = 1.0L;
    bool any = false;
    int64_t fraction = 0;
    if (i < s.size() && s[i] == '+') {
        ++i;
    } else if (i < s.size() && s[i] == '-') {
        sign = -1.0L;
        ++i;
    }
    for (; digit_at(s, i); ++i, any = true) {
        // Product and sum are separate operations, so each digit is rounded twice. Past 64 bits of
        // mantissa the result depends on exactly this order.
        long double times_ten = v * 10.0L;
        v = times_ten + static_cast<long double>(s[i] - '0');
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; digit_at(s, i); ++i, any = true, ++fraction) {
            long double times_ten = v * 10.0L;
            v = times_ten + static_cast<long double>(s[i] - '0');
        }
    }
    // A token without a digit is a misfit before any scaling: "." stops at i = 1 and gives
    // position 2, and an empty token gives 1.
    if (!any) return {0.0L, static_cast<int32_t>(i + 1), false};
    // The exponent as a number of any size: only whether it passes 10^6 matters here.
    int64_t e = 0;
    bool down = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && s[i] == '+') {
            ++i;
        } else if (i < s.size() && s[i] == '-') {
            down = true;
            ++i;
        }
        if (!digit_at(s, i)) return {0.0L, static_cast<int32_t>(i + 1), false};
        for (; digit_at(s, i); ++i)
            e = std::min<int64_t>(e * 10 + (s[i] - '0'), 1000000);
    }
    // Fraction digits were read as if they were integer digits, so they are paid back here.
    // "0.25e1" has v = 25, e = 1 and fraction = 2, so n = -1, which becomes one division by ten.
    // With a negative exponent both counts add up: "1.5e-2" divides by 10^3.
    int64_t n = down ? e + fraction : e - fraction;
    if (n < 0) {
        down = true;
        n = -n;
    }
    // The sign goes in before scaling, so a zero or a result that underflows keeps it: "-0" gives
    // -0.0.
    v = v * sign;
    const auto apply = [&](int64_t count) {
        long double p = 1.0L;
        for (int64_t k = 0; k < count; ++k) {
            p = p * 10.0L;
            // The power itself may overflow, whatever v is and in either direction. That is why
            // "0e9863" overflows although its mantissa is zero.
            if (std::isinf(p)) return false;
        }
        v = down ? v / p : v * p;
        return !std::isinf(v);
    };
    // 10^4932 is the largest finite power of ten in this format, so a larger exponent is applied
    // in two parts. The second part can reach 4932, which makes 4930 + 4932 = 9862 the largest n
    // whose powers can be built.
    if (n > 4930) {
        if (!apply(4930)) return {0.0L, 0, true};
        n -= 4930;
    }
    if (!apply(n)) return {0.0L, 0, true};
    // Leftover characters are looked at only after scaling, so "1e9999x" is an overflow and not a
    // misfit at position 7.
    if (i < s.size()) return {0.0L, static_cast<int32_t>(i + 1), false};
    return {v, 0, false};
}

// --- the layout, read once more on long double ---

std::string hardware_format_fixed(long double value, int width, int f) {
    const uint8_t tolerance_bytes[10] = {0x5B, 0x48, 0x4D, 0x0C, 0x00,
                                         0x00, 0x00, 0x80, 0xCB, 0x3F};
    long double tolerance;
    std::memcpy(&tolerance, tolerance_bytes, 10);
    const long double one_less = 1.0L - tolerance;
    const long double tenth_less = 0.1L - tolerance;

    uint8_t bytes[10];
    std::memcpy(bytes, &value, 10);
    const unsigned exponent_field = (bytes[9] & 0x7F) << 8 | bytes[8];
    const bool sign = (bytes[9] & 0x80) != 0;
    std::string t;
    if (exponent_field == 0x7FFF) {
        uint64_t significand;
        std::memcpy(&significand, bytes, 8);
        // The shift drops the integer bit, so only the 63 fraction bits tell a NaN from an
        // infinity. A NaN is shown without its sign.
        t = (significand << 1) != 0 ? "Nan" : sign ? "-Inf" : "+Inf";
    } else {
        const bool negative = sign;
        long double m = std::fabs(value);
        if (f > 15) f = 15;
        if (f < 0) f = 0;
        int p = 15;
        int e = 0;
        // The first character is the sign place and the second a spare zero. A carry out of the
        // leading digit ends in that zero and so never reaches the sign.
        t = " 0";
        // t[pos - 1] is position pos.
        const auto carry = [&](size_t pos) {
            ++t[pos - 1];
            while (t[pos - 1] > '9') {
                t[pos - 1] = '0';
                --pos;
                ++t[pos - 1];
            }
        };
        // For 12 this holds 12 and 1.2, since 0.12 is no longer above the threshold. The size is
        // the number of integer digits, and the digits are taken from the last quotient back to
        // the first.
        std::vector<long double> q;  // every quotient, first (m itself) to last
        for (long double x = m; x > one_less; x = x / 10.0L)
            q.push_back(x);
        const int n = static_cast<int>(q.size());
        if (n >= 1) {
            e = n - 1;
            long double c = 0.0L;
            for (int j = 1; j <= n && p > 0; ++j) {
                const long double r = q[n - j];
                const long double diff = r - c;
                const int digit = static_cast<int>(diff);
                --p;
                // Rounding in the quotients can make a difference reach ten. It is then written as
                // 0 with one carried into the digit before it.
                if (digit == 10) {
                    t += '0';
                    carry(t.size() - 1);
                } else {
                    t += static_cast<char>('0' + digit);
                }
                // The integer part so far, moved up one place, is what the next quotient must lose
                // to leave a single digit: for 12, c becomes 10 and 12 - 10 gives 2.
                c = std::trunc(r) * 10.0L;
            }
            // Only 15 digits are shown, so the 16th decides the rounding. 1234567890123456.7 has
            // 16 integer digits: the difference is 6, and the last shown digit goes from 5 to 6.
            // The -1 then keeps the fraction steps below from running.
            if (n > 15) {
                const long double diff = q[n - 16] - c;
                if (std::trunc(diff) >= 5.0L) carry(t.size());
                p = -1;
            }
        }
        if (m > one_less) m = m - std::trunc(m);
        if (p > f) p = f;
        // With no integer digits, leading zeros of the fraction are skipped, and each uses up one
        // decimal. For 0.05 with two decimals one step gives m = 0.5 and p = 1, and e ends at -2.
        if (t.size() == 2 && m != 0.0L) {
            while (m < tenth_less) {
                long double scaled = m * 10.0L;
                m = scaled;
                --e;
                --p;
            }
            --e;
        }
        if (p >= 0) {
            long double power = 1.0L;
            for (int k = 0; k < p; ++k)
                power *= 10.0L;
            // Half a unit of the last place shown. The tolerance is added to m before the
            // comparison, so a value just below halfway, such as the double nearest to 0.145,
            // still rounds up.
            const long double h = 0.5L / power;
            const long double product = tolerance * m;
            m = product + m;
            if (m >= h) m = m + h;
            // Rounding filled the fraction up to one. For 0.995 the spare zero turns into 1 and
            // the remaining digits come out as 0, giving 1.00.
            if (std::trunc(m) == 1.0L) {
                carry(t.size());
                m = m - std::trunc(m);
            }
            for (int k = 0; k < p; ++k) {
                if (m >= 1.0L) m = m - std::trunc(m);
                long double scaled = m * 10.0L;
                m = scaled;
                const int digit = static_cast<int>(m);
                if (digit == 10) {
                    t += '0';
                    carry(t.size() - 1);
                } else {
                    t += static_cast<char>('0' + digit);
                }
            }
        }
        // An untouched spare zero goes away. If a carry reached it, it is now a real leading
        // digit, so the exponent grows by one.
        if (t[1] == '0') {
            t.erase(1, 1);
        } else {
            ++e;
        }
        if (negative) t[0] = '-';
        if (e > 35) {
            // The sign place is still in the text here, so a positive value in this form keeps a
            // leading blank, even at width 0.
            t.insert(2, 1, '.');
            const std::string digits = std::to_string(e < 0 ? -e : e);
            t += e >= 0 ? "E+" : "E-";
            t += std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
        } else {
            size_t s = 3;
            if (!negative) {
                t.erase(0, 1);
                s = 2;
            }
            size_t point;
            if (e >= 0) {
                const size_t wanted = static_cast<size_t>(e) + s + static_cast<size_t>(f);
                // Integer places beyond the 15 digits, and missing decimals, are filled with
                // zeros. One zero more than needed may be added, and the cut below removes it.
                // Zero with two decimals goes from "00" to "0000", then "0.000", then "0.00".
                if (t.size() < wanted - 1) t.append(wanted - t.size(), '0');
                point = static_cast<size_t>(e) + s;
            } else {
                // At most 15 decimals survive the cut below, so 40 zeros are enough however small
                // the value is.
                t.insert(s - 2, static_cast<size_t>(std::min(-e, 40)), '0');
                point = s;
            }
            t.insert(point - 1, 1, '.');
            // With no decimals the cut also takes the point. The minimum matters because resize
            // would otherwise lengthen the text with null characters.
            t.resize(std::min(t.size(), f > 0 ? point + static_cast<size_t>(f) : point - 1));
        }
    }
    const size_t field = static_cast<size_t>(std::clamp(width, 0, 255));
    if (t.size() < field) t.insert(0, field - t.size(), ' ');
    return t;
}

constexpr int CASES = 60000;

TEST(Differential, FormatFixedGivesTheCharactersOfTheHardwareSteps) {
    if (!HARDWARE_EXTENDED) GTEST_SKIP() << "long double is no 80-bit x87 value here";
    random_source random(20261222);
    int mismatches = 0;
    for (int i = 0; i < CASES && mismatches < 10; ++i) {
        const long double value = random.value();
        // Both ranges cross the limits on purpose: widths below zero, and decimals on either side
        // of 0 to 15, so the clamping is compared as well.
        const int width = static_cast<int>(random.chance(80) ? 10 : random.between(-3, 60));
        const int decimals = static_cast<int>(random.chance(80) ? 2 : random.between(-2, 18));
        std::string text;
        const uint32_t fault =
            fault_of([&] { text = text_of(format_fixed(model_of(value), width, decimals)); });
        const std::string expected = hardware_format_fixed(value, width, decimals);
        if (fault != 0 || text != expected) {
            ++mismatches;
            ADD_FAILURE() << "value " << std::hexfloat << value << " width " << width
                          << " decimals " << decimals << ": \"" << text << "\" (fault " << fault
                          << "), hardware \"" << expected << '"';
        }
    }
}

TEST(Differential, ParseRealGivesTheBitsOfTheHardwareSteps) {
    if (!HARDWARE_EXTENDED) GTEST_SKIP() << "long double is no 80-bit x87 value here";
    random_source random(4930);
    int mismatches = 0;
    for (int i = 0; i < CASES && mismatches < 10; ++i) {
        const std::string token = random.token();
        const hardware_parse expected = hardware_parse_real(token);
        parse_result parsed{};
        double stored_value = 0;
        bool store_overflowed = false;
        const uint32_t fault = fault_of([&] {
            parsed = parse_text(token);
            store_double(parsed.value, stored_value);
            // This must be read inside the step, because fault_of resets the environment before it
            // returns.
            store_overflowed = fp_env.pending != 0;
        });
        // After an overflow only the fault code is compared, since parsed was never assigned.
        bool same = expected.overflow ? fault == STATUS_FLOAT_OVERFLOW
                                      : fault == 0 && parsed.position == expected.position &&
                                            same_bits(parsed.value, model_of(expected.value));
        // The store rounds once more, as the hardware's own conversion to double does.
        if (same && !expected.overflow) {
            const double hardware_double = static_cast<double>(expected.value);
            // A value beyond the double range is not stored by the model but leaves a fault
            // pending, so there is no number to compare. Otherwise bits are compared, which also
            // tells -0.0 from 0.0.
            same = std::isinf(hardware_double)
                       ? store_overflowed
                       : double_bits(stored_value) == double_bits(hardware_double);
        }
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << '"' << token << "\": position " << parsed.position << " fault "
                          << fault << " value " << std::hexfloat << hardware_of(parsed.value)
                          << "; hardware position " << expected.position << " overflow "
                          << expected.overflow << " value " << expected.value;
        }
    }
}

}  // namespace
