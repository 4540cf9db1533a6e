/*
 * Tests the single-byte Windows-1252 conversions: byte to character and back, encoding a UTF-16
 * string with '?' for characters the set lacks, one-byte case changes, and in-place conversion of
 * UTF-8 text that reports counts and first positions of unmapped and invalid input.
 */
#include "kit/dataset/cp1252.h"

#include <gtest/gtest.h>

namespace cp = kit::cp1252;

// The first-position fields hold npos whenever their count is zero, as every case below with a
// count of 0 shows.
constexpr std::size_t npos = cp::Utf8Conversion::npos;

TEST(Cp1252, EveryByteSurvivesARoundTrip)
{
    // Each of the 256 bytes must map to a character that maps back to the same byte.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(cp::fromUnicode(cp::toUnicode(static_cast<unsigned char>(b))), b) << b;
}

TEST(Cp1252, TheSpecialRangeAndUnmappedCharacters)
{
    EXPECT_EQ(cp::toUnicode(0x80), u'\u20AC');
    EXPECT_EQ(cp::fromUnicode(u'\u2019'), 0x92);
    EXPECT_EQ(cp::fromUnicode(u'\u0100'), -1);  // Ā has no byte
    // encode puts '?' wherever fromUnicode would give -1, here for the last character.
    EXPECT_EQ(cp::encode(u"caff\u00E8 \u4E2D"), "caff\xE8 ?");
}

TEST(Cp1252, CaseChangesOneByteForOne)
{
    const struct {
        unsigned char lower, upper;
    } pairs[] = {{'a', 'A'}, {0xE0, 0xC0}, {0xF2, 0xD2}, {0x9A, 0x8A}, {0xFF, 0x9F}};
    for (auto p : pairs) {
        EXPECT_EQ(cp::toUpper(p.lower), p.upper);
        EXPECT_EQ(cp::toLower(p.upper), p.lower);
    }
    EXPECT_EQ(cp::toUpper(0xDF), 0xDF) << "sharp s has no one-byte capital";
    EXPECT_EQ(cp::toUpper(0xF7), 0xF7) << "division sign is no letter";
    EXPECT_EQ(cp::toUpper('1'), '1');
}

// Valid sequences become their byte (or the replacement); every byte of an invalid one is kept as
// it stands, and the next byte starts afresh.
TEST(Cp1252, Utf8IsConvertedInPlace)
{
    const struct {
        const char *name;
        std::string utf8;
        std::string expected;
        std::size_t unmapped, firstUnmapped, invalid, firstInvalid;
    } cases[] = {
        {"ASCII stays", "ditta\tA", "ditta\tA", 0, npos, 0, npos},
        {"two- and three-byte letters", "\xC3\xA0\xE2\x82\xAC\xC5\xA1", "\xE0\x80\x9A", 0, npos, 0,
         npos},
        {"C1 controls that the set keeps, and one it lacks", "\xC2\x81\xC2\x80", "\x81?", 1, 1, 0,
         npos},
        {"outside the set, four bytes included", "a\xCE\xA9\xF0\x9F\x98\x80", "a??", 2, 1, 0, npos},
        {"a sequence cut by the end", "ab\xE2\x82", "ab\xE2\x82", 0, npos, 2, 2},
        {"overlong, surrogate, past U+10FFFF", "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80",
         "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80", 0, npos, 9, 0},
        {"a Windows-1252 letter among UTF-8", "caff\xE8 \xC3\xA8", "caff\xE8 \xE8", 0, npos, 1, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.utf8;
        // The text shrinks as multi-byte sequences become one byte, so only the first r.size bytes
        // are compared; in the C1 case firstUnmapped is 1, its place in the converted text, though
        // that sequence starts at input byte 2.
        const auto r = cp::fromUtf8InPlace(text.data(), text.size());
        EXPECT_EQ(text.substr(0, r.size), c.expected);
        EXPECT_EQ(r.unmapped, c.unmapped);
        EXPECT_EQ(r.firstUnmapped, c.firstUnmapped);
        EXPECT_EQ(r.invalid, c.invalid);
        EXPECT_EQ(r.firstInvalid, c.firstInvalid);
    }
}
