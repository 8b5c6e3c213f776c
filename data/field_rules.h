// What a field may hold beyond its kind, its width and its picture: one table, which the
// forms check as a field is completed and import checks for every record, so that both
// refuse the same values and say why in the same words.
#pragma once

#include <array>
#include <string_view>

#include "data/layouts.h"
#include "data/record_buffer.h"

namespace domira {

struct FieldRule {
  enum class Test : uint8_t {
    NotBlank,  // not all blanks
    OneOf,     // one of `choices`, each blank-padded to the field's width
  };
  FieldRef field;
  Test test;
  std::string_view words;  // what the rule asks, as a reason: "every item is in a room"
  std::array<std::string_view, 3> choices{};
};

inline constexpr FieldRule kFieldRules[] = {
    {ITM::ROOM, FieldRule::Test::NotBlank, "every item is in a room"},
    // The form's menu stores one of its two items; a blank one is a record saved before
    // the menu was reached.
    {VAL::INSURED, FieldRule::Test::OneOf, "a valuable is insured YES or NO", {"YES", "NO ", "   "}},
};

// The rule of `field`, or null when it has none.
constexpr const FieldRule* ruleOf(FieldRef field) {
  for (const FieldRule& rule : kFieldRules)
    if (rule.field == field) return &rule;
  return nullptr;
}

// Whether the record's field keeps its rule.
inline bool keepsRule(const FieldRule& rule, const RecordBuffer& record) {
  const std::string value = record.text(rule.field);
  switch (rule.test) {
    case FieldRule::Test::NotBlank: return value.find_first_not_of(' ') != std::string::npos;
    case FieldRule::Test::OneOf:
      for (const std::string_view choice : rule.choices)
        if (!choice.empty() && value == choice) return true;
      return false;
  }
  return true;
}

}  // namespace domira
