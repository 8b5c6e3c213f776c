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

// a to z made A to Z, every other byte as it is: names and keywords that match in any case.
std::string asciiUpper(std::string_view text);

}  // namespace domira::exchange
