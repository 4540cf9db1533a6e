/*
 * Converts between Windows-1252 bytes and UTF-16 units or UTF-8 text, and changes case within the
 * set. Only bytes 0x80..0x9F need the table, since every other byte equals its Unicode unit.
 * toUnicode and fromUnicode are the primitives that decode, encode and fromUtf8InPlace build on.
 * fromUtf8InPlace reads each sequence with decodeUtf8 and writes one byte back over the same
 * buffer.
 */
#include "cp1252.h"

namespace kit::cp1252 {

namespace {

// Bytes 0x80..0x9F; the others decode to the unit of the same value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char16_t toUnicode(unsigned char byte) noexcept
{
    // Only the 32 bytes 0x80..0x9F index the table, at byte - 0x80; for example 0x85 reads
    // kHigh[5].
    return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : char16_t(byte);
}

int fromUnicode(char16_t unit) noexcept
{
    // Units below 0x80 and in 0xA0..0xFF are their own byte. Any other unit, those in 0x80..0x9F
    // included, is found only by searching the table: index i gives byte 0x80 + i, and a miss
    // gives -1.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return unit;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == unit)
            return 0x80 + i;
    return -1;
}

std::u16string decode(std::string_view bytes)
{
    std::u16string out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = toUnicode(static_cast<unsigned char>(bytes[i]));
    return out;
}

std::string encode(std::u16string_view text, char replacement)
{
    // Each UTF-16 unit is encoded on its own, so the output has exactly one byte per unit, and a
    // character written as a surrogate pair becomes two replacement bytes.
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int b = fromUnicode(text[i]);
        out[i] = b < 0 ? replacement : static_cast<char>(b);
    }
    return out;
}

unsigned char toUpper(unsigned char b) noexcept
{
    if (b >= 'a' && b <= 'z')
        return b - 32;
    // Small letters at 0xE0..0xFE move down by 32, for example 0xE9 to 0xC9. The capital of 0xFF
    // lies in 0x80..0x9F, so 0xFF goes through the switch instead.
    if (b >= 0xE0 && b != 0xF7 && b != 0xFF)  // à..þ except ÷
        return b - 32;
    switch (b) {
    case 0x9A:
        return 0x8A;  // š
    case 0x9C:
        return 0x8C;  // œ
    case 0x9E:
        return 0x8E;  // ž
    case 0xFF:
        return 0x9F;  // ÿ
    default:
        return b;
    }
}

unsigned char toLower(unsigned char b) noexcept
{
    if (b >= 'A' && b <= 'Z')
        return b + 32;
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7)  // À..Þ except ×
        return b + 32;
    switch (b) {
    case 0x8A:
        return 0x9A;
    case 0x8C:
        return 0x9C;
    case 0x8E:
        return 0x9E;
    case 0x9F:
        return 0xFF;
    default:
        return b;
    }
}

namespace {

bool isTail(unsigned char b) noexcept
{
    return (b & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at p (at most `left` bytes available) and its code point;
// 0 when the bytes there begin no valid sequence.
int decodeUtf8(const unsigned char *p, std::size_t left, char32_t &cp) noexcept
{
    const unsigned char b = p[0];
    int length;
    // Lead bytes 0xC0, 0xC1, 0xF5 and above, and stray tails fall to the last branch. For the
    // other lead bytes, narrowing the second byte's range rejects overlong forms, surrogates and
    // values past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0;  // no overlong forms
        else if (b == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The length is checked before p[1] is read, so a sequence cut off by the end of the text
    // counts as invalid and nothing past the end is read.
    if (left < static_cast<std::size_t>(length) || p[1] < lo || p[1] > hi)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isTail(p[i]))
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    return length;
}

}  // namespace

Utf8Conversion fromUtf8InPlace(char *text, std::size_t size, char replacement) noexcept
{
    Utf8Conversion result;
    auto *in = reinterpret_cast<unsigned char *>(text);
    const unsigned char *end = in + size;
    unsigned char *out = in;
    // Writing in place works because out never passes in: ASCII is copied one byte for one, and
    // every valid sequence of two to four bytes yields one byte. For example, C3 A9 decodes to
    // U+00E9, which becomes byte 0xE9.
    while (in < end) {
        if (*in < 0x80) {
            *out++ = *in++;
            continue;
        }
        const std::size_t at =
            static_cast<std::size_t>(out - reinterpret_cast<unsigned char *>(text));
        char32_t cp = 0;
        const int length = decodeUtf8(in, static_cast<std::size_t>(end - in), cp);
        if (length == 0) {
            if (result.invalid++ == 0)
                result.firstInvalid = at;
            *out++ = *in++;
            continue;
        }
        // Code points past U+FFFF cannot fit a char16_t and are never in the set.
        const int byte = cp <= 0xFFFF ? fromUnicode(static_cast<char16_t>(cp)) : -1;
        if (byte < 0) {
            if (result.unmapped++ == 0)
                result.firstUnmapped = at;
            *out++ = static_cast<unsigned char>(replacement);
        } else {
            *out++ = static_cast<unsigned char>(byte);
        }
        in += length;
    }
    result.size = static_cast<std::size_t>(out - reinterpret_cast<unsigned char *>(text));
    return result;
}

}  // namespace kit::cp1252
