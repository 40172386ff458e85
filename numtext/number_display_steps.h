// format_fixed's steps, once for the program and its test reference: the digits from one
// fixed sequence of rounded extended operations, then the notation and the field. Two of the
// steps have a shortcut in the program that the test reference takes step by step:
// `Shortcuts::quotients(m, ring)`, the chain m, m / 10, m / 100, ... while above
// ONE_LESS_TOLERANCE, the last QUOTIENT_RING_SIZE of it kept in `ring`, and its length;
// `Shortcuts::scaling_changes_nothing()`, true where scaling a tiny value further past the last
// decimal could change nothing more. Internal to numtext and its tests.
#pragma once

#include <algorithm>
#include <cstring>

#include "numtext/number_display.h"
#include "numtext/number_entry.h"

namespace number_display_steps {

inline constexpr extended ZERO = exact_integer(0);
inline constexpr extended ONE = exact_integer(1);
inline constexpr extended FIVE = exact_integer(5);
inline constexpr extended TEN = exact_integer(10);
inline constexpr extended HALF = {0x8000000000000000u, EXTENDED_EXPONENT_BIAS - 1};

// Text edits by 1-based position. Whatever would pass MAX_TEXT_LENGTH is dropped from the end.
inline void insert_chars(fixed_text& text, int32_t position, const char* chars, int32_t count) {
    const int32_t at = position - 1;
    const int32_t length = text.length;
    const int32_t kept_tail = std::max(0, std::min(length - at, MAX_TEXT_LENGTH - at - count));
    if (kept_tail > 0) std::memmove(text.chars + at + count, text.chars + at, kept_tail);
    const int32_t placed = std::min(count, MAX_TEXT_LENGTH - at);
    std::memcpy(text.chars + at, chars, placed);
    text.length = static_cast<uint8_t>(at + placed + kept_tail);
}

inline void append_chars(fixed_text& text, const char* chars, int32_t count) {
    insert_chars(text, text.length + 1, chars, count);
}

inline void append_char(fixed_text& text, char c) {
    if (text.length < MAX_TEXT_LENGTH) text.chars[text.length++] = c;
}

inline void remove_char(fixed_text& text, int32_t position) {
    std::memmove(text.chars + position - 1, text.chars + position, text.length - position);
    --text.length;
}

// REQUIRES: 0 <= count. One insertion of zeros takes at most ZERO_RUN.
inline void insert_zeros(fixed_text& text, int32_t position, int32_t count) {
    insert_chars(text, position, ZERO_RUN, std::min(count, ZERO_RUN_LENGTH));
}

// The digit character, or "0" with a carry into the place before it when the digit is ten.
inline void put_digit(fixed_text& text, int32_t digit) {
    if (digit == 10) {
        append_char(text, '0');
        carry_up(text, text.length - 1);
    } else {
        append_char(text, static_cast<char>('0' + digit));
    }
}

inline void set_text(fixed_text& text, const char* chars) {
    text.length = 0;
    append_chars(text, chars, static_cast<int32_t>(std::strlen(chars)));
}

inline void append_exponent(fixed_text& text, int32_t e) {
    append_char(text, 'E');
    append_char(text, e >= 0 ? '+' : '-');
    uint32_t magnitude = e >= 0 ? static_cast<uint32_t>(e) : 0u - static_cast<uint32_t>(e);
    char digits[10];
    int32_t count = 0;
    while (magnitude != 0 || count < EXPONENT_DIGITS) {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    while (count > 0)
        append_char(text, digits[--count]);
}

// Lays out the digit text of a finite value (the sign place, then the digits, the spare zero
// gone unless a carry reached it) and tells the decimal exponent of its first digit.
struct digit_layout {
    int32_t exponent;
    bool negative;
};

template <typename Shortcuts>
digit_layout lay_out_digits(fixed_text& text, extended value, int32_t decimals) {
    const bool negative = sign_bit(value);
    extended m = magnitude(value);
    int32_t budget = SIGNIFICANT_DIGITS;
    int32_t e = 0;
    set_text(text, " 0");

    // Only the highest quotients give digits; the ring keeps the last QUOTIENT_RING_SIZE.
    extended quotients[QUOTIENT_RING_SIZE];
    const int32_t places = Shortcuts::quotients(m, quotients);
    // R_j, counted from the last recorded quotient down; REQUIRES: 1 <= j <= min(places, 18).
    const auto quotient = [&](int32_t j) { return quotients[(places - j) % QUOTIENT_RING_SIZE]; };

    if (places >= 1) {
        e = places - 1;
        extended carried = ZERO;
        for (int32_t j = 1; j <= places && budget > 0; ++j) {
            const extended r = quotient(j);
            const int32_t digit = trunc_to_int(r - carried);
            --budget;
            put_digit(text, digit);
            carried = int_part(r) * TEN;
        }
        if (places > SIGNIFICANT_DIGITS) {
            // The 16th digit rounds the 15th half up; the places behind it play no part.
            if (int_part(quotient(SIGNIFICANT_DIGITS + 1) - carried) >= FIVE)
                carry_up(text, text.length);
            budget = -1;
        }
    }
    if (m > ONE_LESS_TOLERANCE) m = frac_part(m);

    if (budget > decimals) budget = decimals;
    if (text.length == 2 && m != ZERO) {
        // Each scaling step costs a decimal, so the digits still end at the last decimal.
        while (m < TENTH_LESS_TOLERANCE) {
            if (budget < 0 && Shortcuts::scaling_changes_nothing()) break;
            m = m * TEN;
            --e;
            --budget;
        }
        --e;
    }
    if (budget >= 0) {
        // 10^budget by multiplications of 1 by ten, all of them exact (budget <= 15).
        uint64_t power = 1;
        for (int32_t i = 0; i < budget; ++i)
            power *= 10;
        const extended half_step = HALF / exact_integer(power);
        m = DIGIT_TOLERANCE * m + m;
        if (m >= half_step) m = m + half_step;
        if (int_part(m) == ONE) {
            carry_up(text, text.length);
            m = frac_part(m);
        }
        for (int32_t i = 0; i < budget; ++i) {
            if (m >= ONE) m = frac_part(m);
            m = m * TEN;
            put_digit(text, trunc_to_int(m));
        }
    }

    if (text.chars[1] == '0') {
        remove_char(text, 2);
    } else {
        ++e;  // a carry reached the spare zero, which stays as the first digit
    }
    if (negative) text.chars[0] = '-';
    return {e, negative};
}

inline void to_exponent_notation(fixed_text& text, int32_t e) {
    insert_chars(text, 3, ".", 1);
    append_exponent(text, e);
}

inline void to_fixed_notation(fixed_text& text, int32_t e, bool negative, int32_t decimals) {
    int32_t s = 3;
    if (!negative) {
        remove_char(text, 1);
        s = 2;
    }
    int32_t point = s;
    if (e >= 0) {
        if (text.length < e + s + decimals - 1)
            insert_zeros(text, text.length + 1, e + s + decimals - text.length);
        point = e + s;
        insert_chars(text, point, ".", 1);
    } else {
        insert_zeros(text, s - 1, -e);
        insert_chars(text, point, ".", 1);
    }
    const int32_t cut = decimals > 0 ? point + decimals : point - 1;
    if (cut < text.length) text.length = static_cast<uint8_t>(cut);
}

template <typename Shortcuts>
fixed_text format_fixed_with(extended value, int32_t width, int32_t decimals) {
    fixed_text text;
    if (exponent_field(value) == EXTENDED_EXPONENT_ALL_ONES) {
        // Told from the bits alone, before any arithmetic; the integer bit is not looked at.
        if ((value.significand << 1) != 0) {
            set_text(text, "Nan");
        } else {
            set_text(text, sign_bit(value) ? "-Inf" : "+Inf");
        }
    } else {
        decimals = std::clamp(decimals, 0, SIGNIFICANT_DIGITS);
        const digit_layout layout = lay_out_digits<Shortcuts>(text, value, decimals);
        if (layout.exponent > FIXED_EXPONENT_LIMIT) {
            to_exponent_notation(text, layout.exponent);
        } else {
            to_fixed_notation(text, layout.exponent, layout.negative, decimals);
        }
    }

    const int32_t field = std::min(width, MAX_TEXT_LENGTH);
    if (text.length < field) {
        const int32_t blanks = field - text.length;
        std::memmove(text.chars + blanks, text.chars, text.length);
        std::memset(text.chars, ' ', blanks);
        text.length = static_cast<uint8_t>(field);
    }
    return text;
}

}  // namespace number_display_steps
