// Fuzz target: the one-pass formatted-input cursor (drawlet/scan.h) against
// the C library's sscanf, which it must match exactly (the drawing's bytes
// depend on every float it reads).
//
// Input: a count byte, that many operation bytes, then the text (up to the
// first zero byte). Each operation is done twice, by the cursor and by
// sscanf on the text still unread, and the two must agree on success, on the
// value read and on the number of characters consumed.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "drawlet/scan.h"
#include "fuzz/fuzz_support.h"

namespace {

// The sscanf pattern of each operation, with %n last.
const char* const patterns[] = { "%f%n", "%u%n", "%1x%n", "%2x%n", " %n", "%%%n", ",%n", "%1[+-]%n" };
constexpr unsigned operation_count = sizeof patterns / sizeof patterns[0];

std::uint32_t bits_of(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Runs operation `op` with sscanf on `text`: true when every directive before
// %n matched; the value read goes to `value`, the characters consumed to `consumed`.
bool library_read(unsigned op, const char* text, std::uint32_t* value, std::size_t* consumed)
{
    int n = -1;
    float real = 0;
    unsigned int integer = 0;
    char one[2] = {};
    switch (op) {
    case 0:
        (void)std::sscanf(text, patterns[op], &real, &n);
        *value = bits_of(real);
        break;
    case 1:
    case 2:
    case 3:
        (void)std::sscanf(text, patterns[op], &integer, &n);
        *value = integer;
        break;
    case 7:
        (void)std::sscanf(text, patterns[op], one, &n);
        *value = static_cast<unsigned char>(one[0]);
        break;
    default:
        (void)std::sscanf(text, patterns[op], &n);
        *value = 0;
        break;
    }
    if (n < 0)
        return false;
    *consumed = static_cast<std::size_t>(n);
    return true;
}

// The same operation with the cursor.
bool cursor_read(unsigned op, drawlet_scanner& scanner, std::uint32_t* value)
{
    float real = 0;
    std::uint32_t integer = 0;
    char one = 0;
    bool ok = true;
    *value = 0;
    switch (op) {
    case 0:
        ok = scanner.real(&real);
        *value = bits_of(real);
        break;
    case 1:
        ok = scanner.unsigned_decimal(&integer);
        *value = integer;
        break;
    case 2:
    case 3:
        ok = scanner.hex(op - 1, &integer);
        *value = integer;
        break;
    case 4:
        scanner.skip_space();
        break;
    case 5:
        ok = scanner.percent();
        break;
    case 6:
        ok = scanner.literal(',');
        break;
    case 7:
        ok = scanner.one_of("+-", &one);
        *value = static_cast<unsigned char>(one);
        break;
    }
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input input(data, size);
    const unsigned steps = input.byte() % 32 + 1;
    const std::string_view operations = input.take(steps);
    const std::string text(input.rest()); // c_str() stops at the first zero byte

    drawlet_scanner scanner(text.c_str());
    for (char op_byte : operations) {
        const unsigned op = static_cast<unsigned char>(op_byte) % operation_count;
        const char* before = scanner.position();

        std::uint32_t expected = 0;
        std::size_t consumed = 0;
        const bool library_ok = library_read(op, before, &expected, &consumed);

        std::uint32_t got = 0;
        const bool cursor_ok = cursor_read(op, scanner, &got);
        if (cursor_ok != library_ok || (cursor_ok && got != expected)
            || static_cast<std::size_t>(scanner.position() - before) != (cursor_ok ? consumed : 0)) {
            std::fprintf(stderr,
                "scan mismatch: pattern \"%s\" on \"%s\": sscanf %s value 0x%x n=%zu, cursor %s value 0x%x "
                "n=%zu\n",
                patterns[op], before, library_ok ? "ok" : "fails", expected, consumed,
                cursor_ok ? "ok" : "fails", got, static_cast<std::size_t>(scanner.position() - before));
            std::abort();
        }
    }
    return 0;
}
