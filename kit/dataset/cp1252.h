// Windows-1252, the single-byte character set of the stored text. Every byte decodes to one
// UTF-16 unit (the five unassigned bytes to the C1 controls of the same value, so that every
// byte survives a round trip); a unit that the set cannot hold encodes to -1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kit::cp1252 {

char16_t toUnicode(unsigned char byte) noexcept;
int fromUnicode(char16_t unit) noexcept;
std::u16string decode(std::string_view bytes);
// Units that the set cannot hold are replaced by `replacement`.
std::string encode(std::u16string_view text, char replacement = '?');
// Upper and lower case within the set, one byte for one (for example "à" <-> "À", "ÿ" <-> "Ÿ").
unsigned char toUpper(unsigned char byte) noexcept;
unsigned char toLower(unsigned char byte) noexcept;

// What converting UTF-8 text to the set met. Positions count bytes of the converted text; npos
// when there was none.
struct Utf8Conversion {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t size = 0;      // bytes of converted text
    std::size_t unmapped = 0;  // characters that the set cannot hold, written as the replacement
    std::size_t firstUnmapped = npos;
    std::size_t invalid = 0;  // bytes that begin no valid UTF-8 sequence, kept as they are
    std::size_t firstInvalid = npos;
};
// Converts UTF-8 text to the set in place: the result is never longer than the text. A byte that
// is not part of a valid sequence (overlong forms, surrogates and code points past U+10FFFF
// included) is kept as the byte it is, that is read as a character of the set, since text that
// is not UTF-8 is most likely this set's own.
Utf8Conversion fromUtf8InPlace(char *text, std::size_t size, char replacement = '?') noexcept;

}  // namespace kit::cp1252
