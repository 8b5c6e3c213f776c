// Text shown in messages: what a terminal would act on is escaped, the rest shown as it is.
#include <gtest/gtest.h>

#include "pc/shown_text.h"

namespace domira {
namespace {

TEST(ShownText, WhatATerminalWouldActOnIsEscapedAndNothingIsCut) {
  using namespace std::string_literals;
  const struct {
    std::string text, shown;
  } cases[] = {
      {"LAMP 12", "LAMP 12"},
      {"A\x1b]0;PWNED\x07\x1b[2J", "A\\x1b]0;PWNED\\x07\\x1b[2J"},  // a new title, a cleared screen
      {"one\0two"s, "one\\x00two"},                               // a NUL ends nothing
      {"tab\tline\r\n", "tab\\x09line\\x0d\\x0a"},
      {"del\x7f", "del\\x7f"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},                // a C1 control in UTF-8: CSI
      {"\x9b" "2J", "\\x9b2J"},                         // and as a bare byte
      {"caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x8f\xa0", "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x8f\xa0"},  // letters, box, emoji
      {"\xc3", "\\xc3"},                                // a sequence cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                       // an overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},              // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(shownText(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace domira
