// The vCard reader over any text: the content lines unfolded and split, then the cards
// read as an import reads them. A fault is a refusal with a line, never a crash.
#include "exchange/vcard.h"
#include "exchange/vcard_import.h"
#include "fuzz_target.h"

using namespace domira::exchange;

std::vector<std::string> fuzzSeeds() {
  return {
      "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Jane Doe\r\nN:Doe;Jane;;;\r\nTEL;TYPE=home:+1 503 555 0100\r\n"
      "ADR;TYPE=home:;Apt 4;12 Main St;Portland;OR;97201;USA\r\nBDAY:19340120\r\nNOTE:A line\\nand another\r\n"
      "RELATED;TYPE=spouse:John Doe\r\nEND:VCARD\r\n",
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN;CHARSET=UTF-8:M=C3=BCller;Anna\r\nFN:Anna M\r\n ueller\r\n"
      "item1.X-ABRELATEDNAMES:Karl\r\nitem1.X-ABLabel:_$!<Spouse>!$_\r\nEND:VCARD\r\n",
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=4D=C3=BC;Jo=\r\nhn\r\n"
      "TEL;CELL:555-0100\r\nEND:VCARD\r\n",
      "BEGIN:VCARD\r\nVERSION:4.0\r\nN:;;;;\r\nEMAIL:x@y.org\r\nEND:VCARD\r\nBEGIN:VCARD\r\n",
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const VcardLine& line : vcardLines(text)) {
    (void)vcardComponents(line.value);
    (void)vcardLine(vcardUnescaped(line.value));
  }
  VcardSource source(VcardSource::InMemory{}, std::string(text));
  for (SourceRecord record; source.next(record);) {
  }
  (void)source.takeFaults();
  return 0;
}
