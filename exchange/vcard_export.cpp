#include "exchange/vcard_export.h"

#include <xxhash.h>

#include <cstdio>
#include <map>

#include "data/layouts.h"
#include "exchange/registers.h"
#include "exchange/vcard.h"
#include "screens/field_text.h"

namespace domira::exchange {

namespace {

// The value of one field of the address book, as the CSV export writes it.
std::string valueOf(const RecordBuffer& record, FieldRef field) {
  for (const Column& column : columnsOf(record.def()))
    if (column.fieldIndex == field.index) return columnValue(record, column);
  return {};
}

std::string memoOf(const RecordBuffer& record) { return columnValue(record, columnsOf(record.def()).back()); }

// A stored zip of nine digits, without the four zeros a five-digit zip is stored with.
std::string zipOf(const RecordBuffer& record) {
  const int64_t zip = record.number(ADD::ZIP);
  if (zip == 0) return {};
  char text[48];  // room for any 64-bit value, which the compiler cannot rule out
  if (zip % 10000 == 0) std::snprintf(text, sizeof text, "%05lld", static_cast<long long>(zip / 10000));
  else std::snprintf(text, sizeof text, "%05lld-%04lld", static_cast<long long>(zip / 10000), static_cast<long long>(zip % 10000));
  return text;
}

// The stored number as a tel: URI with the country code the picture's ten digits imply.
std::string telUri(const RecordBuffer& record) {
  const auto n = static_cast<long long>(record.number(ADD::PHONE));
  char text[32];
  std::snprintf(text, sizeof text, "tel:+1-%03lld-%03lld-%04lld", n / 10000000 % 1000, n / 10000 % 1000, n % 10000);
  return text;
}

std::string cardOf(const RecordBuffer& r, VcardVersion version, int occurrence) {
  const bool v4 = version == VcardVersion::V4;
  const std::string last = valueOf(r, ADD::LAST_NAME), first = valueOf(r, ADD::FIRST_NAME);
  const std::string full = first.empty() || last.empty() ? first + last : first + " " + last;
  std::string text = v4 ? "BEGIN:VCARD\r\nVERSION:4.0\r\n" : "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  text += vcardLine("UID:" + vcardUid(r, occurrence));
  text += vcardLine("FN:" + vcardEscaped(full));
  text += vcardLine("N:" + vcardEscaped(last) + ";" + vcardEscaped(first) + ";;;");
  if (const std::string spouse = vcardEscaped(valueOf(r, ADD::SPOUSE)); !spouse.empty()) {
    // 4.0 has RELATED; 3.0 readers (Apple's, Google's) know the spouse as a related name
    // with Apple's label. X-SPOUSE is for those that know neither, as khard does.
    if (v4) {
      text += vcardLine("RELATED;TYPE=spouse;VALUE=text:" + spouse);
    } else {
      text += vcardLine("item1.X-ABRELATEDNAMES:" + spouse);
      text += vcardLine("item1.X-ABLabel:_$!<Spouse>!$_");
    }
    text += vcardLine("X-SPOUSE:" + spouse);
  }
  const std::string street = valueOf(r, ADD::STREET), city = valueOf(r, ADD::CITY), state = valueOf(r, ADD::STATE);
  const std::string zip = zipOf(r);
  if (!(street + city + state + zip).empty())
    text += vcardLine(std::string(v4 ? "ADR;TYPE=home:;;" : "ADR;TYPE=HOME:;;") + vcardEscaped(street) + ";" +
                      vcardEscaped(city) + ";" + vcardEscaped(state) + ";" + zip + ";");
  // A 3.0 reader takes a TEL without a VALUE parameter as text, and some (abook) keep
  // only the types they know: HOME, not VOICE alone.
  if (r.number(ADD::PHONE) != 0)
    text += vcardLine(v4 ? "TEL;TYPE=home,voice;VALUE=uri:" + telUri(r) : "TEL;TYPE=HOME,VOICE:" + valueOf(r, ADD::PHONE));
  if (const std::string birth = valueOf(r, ADD::BIRTH_DATE); birth.size() == 10)
    text += vcardLine("BDAY:" + (v4 ? birth.substr(0, 4) + birth.substr(5, 2) + birth.substr(8, 2) : birth));
  if (const std::string note = memoOf(r); !note.empty()) text += vcardLine("NOTE:" + vcardEscaped(note));
  return text + "END:VCARD\r\n";
}

}  // namespace

std::optional<VcardVersion> vcardVersionNamed(std::string_view name) {
  if (name == "3.0") return VcardVersion::V3;
  if (name == "4.0") return VcardVersion::V4;
  return std::nullopt;
}

std::string vcardUid(const RecordBuffer& address, int occurrence) {
  std::string named = "DOMIRA address";
  named += '\0' + field_text::trimRight(address.text(ADD::LAST_NAME));
  named += '\0' + field_text::trimRight(address.text(ADD::FIRST_NAME));
  if (occurrence > 1) named += '\0' + std::to_string(occurrence);
  const XXH128_hash_t hash = XXH3_128bits(named.data(), named.size());
  // RFC 9562's layout: the version (8, vendor-defined) in the 13th hex digit, the variant
  // (binary 10) at the top of the 17th.
  const uint64_t high = (hash.high64 & ~0xF000ull) | 0x8000ull;
  const uint64_t low = (hash.low64 & ~(0xC000ull << 48)) | (0x8000ull << 48);
  char text[48];
  std::snprintf(text, sizeof text, "urn:uuid:%08llx-%04llx-%04llx-%04llx-%012llx", static_cast<unsigned long long>(high >> 32),
                static_cast<unsigned long long>(high >> 16 & 0xFFFF), static_cast<unsigned long long>(high & 0xFFFF),
                static_cast<unsigned long long>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}

std::string vcardsOf(CommandFile& addresses, VcardVersion version) {
  std::string text;
  std::map<std::string, int> seen;  // how many cards of each name so far
  forEveryRecord(addresses, [&](const RecordBuffer& r) {
    const int occurrence = ++seen[r.text(ADD::LAST_NAME) + '\0' + r.text(ADD::FIRST_NAME)];
    text += cardOf(r, version, occurrence);
  });
  return text;
}

}  // namespace domira::exchange
