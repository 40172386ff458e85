// Random tokens and values for the tests that compare the conversion and the layout with
// another reading of their steps: numbers of every shape, the edges of the exponent ranges
// and of the rounding boundaries, and a few misfits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

class random_source {
public:
    explicit random_source(uint64_t seed) : engine_(seed) {}
    int64_t between(int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(engine_);
    }
    bool chance(int percent) { return between(1, 100) <= percent; }
    uint64_t bits() { return engine_(); }

    std::string digits(int64_t count) {
        std::string s;
        for (int64_t i = 0; i < count; ++i)
            s += static_cast<char>('0' + between(0, 9));
        return s;
    }

    // Mostly well-formed numbers of every shape, some with a misfit somewhere.
    std::string token() {
        std::string s;
        if (chance(30)) s += chance(50) ? '-' : '+';
        s += digits(chance(5) ? between(20, 120) : between(0, 20));
        if (chance(60)) s += '.' + digits(chance(5) ? between(20, 100) : between(0, 20));
        if (chance(60)) {
            s += chance(50) ? 'e' : 'E';
            if (chance(50)) s += chance(50) ? '-' : '+';
            if (chance(5)) s += std::string(static_cast<size_t>(between(1, 60)), '0');
            int64_t e;
            switch (between(0, 5)) {
                case 0:
                    e = between(0, 30);
                    break;
                case 1:
                    e = between(300, 330);
                    break;
                case 2:
                    e = between(4900, 4960);
                    break;
                case 3:
                    e = between(9840, 9880);
                    break;
                default:
                    e = between(0, 5000);
                    break;
            }
            if (chance(3)) e = 0;
            s += chance(2) ? std::string(static_cast<size_t>(between(1, 30)), '9')
                           : std::to_string(e);
        }
        if (chance(10)) {
            static const char misfits[] = "+-.eEx,0 9d\x80\xff";
            const size_t at = static_cast<size_t>(between(0, static_cast<int64_t>(s.size())));
            s.insert(at, 1, misfits[between(0, sizeof misfits - 2)]);
        }
        if (s.size() > 255) s.resize(255);
        return s;
    }

    // Values of every kind that reach the layout: doubles near rounding boundaries and powers
    // of ten, sums and products formed in extended precision, and arbitrary encodings.
    long double value() {
        switch (between(0, 6)) {
            case 0: {  // a decimal with few places, as a double, nudged by a few units
                const int places = static_cast<int>(between(0, 6));
                long double x = static_cast<long double>(between(0, 100000000)) + 0.5L;
                for (int i = 0; i < places; ++i)
                    x /= 10.0L;
                double d = static_cast<double>(x);
                for (int64_t k = between(-3, 3); k != 0; k += k > 0 ? -1 : 1)
                    d = std::nextafter(d, k > 0 ? 1e300 : -1e300);
                return chance(20) ? -static_cast<long double>(d) : d;
            }
            case 1: {  // near a power of ten
                const long double power =
                    std::pow(10.0L, static_cast<long double>(between(-330, 330)));
                long double x = power;
                for (int64_t k = between(-5, 5); k != 0; k += k > 0 ? -1 : 1)
                    x = std::nextafter(x, k > 0 ? HUGE_VALL : 0.0L);
                return chance(50) ? static_cast<double>(x) : x;
            }
            case 2: {  // an arbitrary double
                const uint64_t b = bits();
                double d;
                std::memcpy(&d, &b, sizeof d);
                return d;
            }
            case 3: {  // perimeter and area as the dialogue forms them
                const long double a = static_cast<double>(between(1, 1000000) / 100.0L);
                const long double b = static_cast<double>(between(1, 1000000) / 1000.0L);
                const long double c = static_cast<double>(between(1, 1000000) / 10.0L);
                if (chance(50)) return (a + b) + c;
                long double product = a * b;
                return product / 2.0L;
            }
            case 4: {  // an arbitrary valid encoding, normal or subnormal
                uint8_t bytes[10];
                uint64_t significand = bits();
                uint16_t exponent = static_cast<uint16_t>(between(0, 0x7FFF));
                if (exponent != 0) significand |= 0x8000000000000000u;
                if (exponent == 0x7FFF && chance(50)) significand = 0x8000000000000000u;
                std::memcpy(bytes, &significand, 8);
                bytes[8] = static_cast<uint8_t>(exponent);
                bytes[9] = static_cast<uint8_t>(exponent >> 8 | (chance(50) ? 0x80 : 0));
                long double x;
                std::memcpy(&x, bytes, 10);
                return x;
            }
            case 5: {  // a moderate exponent, where fixed and exponent notation meet
                const long double x = static_cast<long double>(bits() >> 11) *
                                      std::pow(10.0L, static_cast<long double>(between(-60, 40)));
                return chance(30) ? -x : x;
            }
            default: {  // the 15th and 16th digit of long integers
                long double x = static_cast<long double>(bits() >> between(0, 12));
                if (chance(50)) x = static_cast<double>(x);
                return x;
            }
        }
    }

private:
    std::mt19937_64 engine_;
};
