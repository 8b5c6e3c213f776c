// The CSV reader over any text, for every register: rows split as RFC 4180 has them and
// then read as an import reads them, every value stored. A fault is a refusal with a
// line, never a crash.
#include "data/layouts.h"
#include "exchange/csv.h"
#include "exchange/csv_import.h"
#include "exchange/imports.h"
#include "exchange/registers.h"
#include "fuzz_target.h"

using namespace domira;
using namespace domira::exchange;

std::vector<std::string> fuzzSeeds() {
  return {
      std::string(1, '\0') + "ROOM,ITEM,VALUE,MODEL,SERIAL,DOP\r\nDEN,TELEVISION,300,X1,'007,12/05\r\n"
                             "KITCHEN,\"TOASTER, RED\",25,,,\r\n",
      std::string(1, '\2') + "ITEM,INSURED,VALUE,LOCATION,COMMENTS\r\nRING,Y,1500,SAFE,\"line one\nline two\"\r\n",
      std::string(1, '\6') + "LAST_NAME,FIRST_NAME,SPOUSE,STREET,CITY,STATE,ZIP,PHONE,BIRTH,NOTES\r\n"
                             "Doe,Jane,John,12 Main St,Portland,OR,97201,(503)555-0100,1934-01-20,\"a\"\"b\"\r\n",
      std::string(1, '\1') + "ROOM\n\"never closed\n",
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const FileDef& def = kFiles[data[0] % kFileCount];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  CsvReader rows(text, 1 << 16);
  for (int guard = 0; guard < 1 << 16; ++guard) {
    const auto row = rows.next();
    if (!row) break;
    for (const std::string& cell : row->cells) (void)unguardedCell(cell);
  }
  // The import's reader (encodings, separators, blank lines) and every value stored as
  // the import stores it, fitted and not.
  ImportOptions options;
  options.ignoreUnknown = data[0] & 0x80;
  CsvSource source(def, CsvSource::InMemory{}, std::string(text), options);
  const std::vector<Column> columns = columnsOf(def);
  RecordBuffer record(def);
  SourceRecord row;
  for (int guard = 0; guard < 1 << 16 && source.next(row); ++guard) {
    record.clearBlank();
    for (const SourceValue& v : row.values)
      for (const Column& column : columns)
        if (column.name == v.column) {
          (void)storeValue(record, column, v.value, false);
          (void)storeValue(record, column, v.value, true);
        }
  }
  (void)source.takeFaults();
  return 0;
}
