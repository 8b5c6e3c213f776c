// Text between the record files' code page 437 and the UTF-8 of the files that commands
// read and write.
#pragma once

#include <string>
#include <string_view>

namespace domira::exchange {

std::string cp437ToUtf8Text(std::string_view cp437);

// Converts UTF-8 to code page 437 into `cp437`. Returns why it cannot (bytes that are not
// UTF-8, a character the code page does not have, a control character), or an empty text.
std::string utf8ToCp437Checked(std::string_view utf8, std::string& cp437);

// Appends a code point as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

// The single-byte character sets that files from older programs come in.
enum class SingleByte { Latin1, Windows1252 };
// Text in one of them as UTF-8. Windows-1252's five undefined bytes stay the C1 controls
// of Latin-1, which the check of a field then refuses.
std::string singleByteToUtf8(std::string_view text, SingleByte set);

// a to z made A to Z, every other byte as it is: names and keywords that match in any case.
std::string asciiUpper(std::string_view text);

}  // namespace domira::exchange
