// Finding a built-in character set by its code page number or by its name.
#include "console/terminal/charset_tables.h"

namespace {

// Searches the built-in tables in order and returns a pointer to the first match, or nullptr.
// Names are compared in place, with no normalised copies.
char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A byte outside ASCII counts as neither, so name comparison skips it like punctuation.
bool is_letter_or_digit(char c) {
    c = folded(c);
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool charset_names_match(const char* a, const char* b) {
    for (;;) {
        while (*a != '\0' && !is_letter_or_digit(*a))
            ++a;
        while (*b != '\0' && !is_letter_or_digit(*b))
            ++b;
        // Names match only if both end together: "CP125" against "CP1250" stops at '\0' and '0'.
        if (*a == '\0' || *b == '\0') return *a == *b;
        if (folded(*a) != folded(*b)) return false;
        ++a;
        ++b;
    }
}

const charset_table* charset_table_of_code_page(uint32_t code_page) {
    // Sets that are no code page carry 0, so 0 must not reach the search.
    if (code_page == 0) return nullptr;
    for (int32_t i = 0; i < CHARSET_TABLE_COUNT; ++i) {
        if (CHARSET_TABLES[i].code_page == code_page) return &CHARSET_TABLES[i];
    }
    return nullptr;
}

const charset_table* charset_table_of_name(const char* name) {
    if (name == nullptr) return nullptr;
    for (int32_t i = 0; i < CHARSET_TABLE_COUNT; ++i) {
        if (charset_names_match(CHARSET_TABLES[i].name, name)) return &CHARSET_TABLES[i];
    }
    return nullptr;
}
