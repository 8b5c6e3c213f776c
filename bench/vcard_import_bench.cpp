// `domira import vcard` of 100,000 cards beside `domira import csv addresses` of the same
// records, each into a fresh directory: the cost of reading vCards (unfolding, unescaping,
// each card's properties) over reading CSV, with the checking and the adding the same.
// The cards are what `export vcard` writes of the records, the CSV what `export csv`
// writes of them. Usage: vcard_import_bench [--quick]   (--quick: 10,000 cards)
#include <filesystem>
#include <fstream>
#include <string>

#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;

const fs::path kWork = fs::temp_directory_path() / "domira-vcard-import-bench";

// An address book of `count` people, every field filled, as CSV to import once.
std::string addressesCsv(long count) {
  std::string text = "LAST_NAME,FIRST_NAME,SPOUSE,STREET,CITY,STATE,ZIP,PHONE,BIRTH_DATE,NOTES\r\n";
  char row[256];
  for (long i = 0; i < count; ++i) {
    const long n = (i * 7919) % count;  // out of key order, as a household adds them
    std::snprintf(row, sizeof row,
                  "M\u00fcller%06ld,Anna,Jo,%ld Elm Street,Springfield,IL,62701,(217)555-%04ld,19%02ld-%02ld-%02ld,"
                  "\"met at the fair, %ld\nsends a card\"\r\n",
                  n, n % 9999 + 1, n % 10000, n % 100, n % 12 + 1, n % 28 + 1, n);
    text += row;
  }
  return text;
}

// Runs the program with `argv`, its output into `output` ("": /dev/null).
void runOnce(const std::vector<std::string>& argv, const std::string& output = "/dev/null") {
  bench::runProgram(argv, bench::Redirect{"/dev/null", output});
}

bench::Measure importInto(const char* format, const fs::path& input) {
  const fs::path dir = kWork / "data";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<std::string> argv{DOMIRA_PROGRAM, "-d", dir, "import", format};
  if (std::string(format) == "csv") argv.push_back("addresses");
  argv.push_back(input);
  return bench::runProgram(argv);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const long count = quick ? 10000 : 100000;
  fs::remove_all(kWork);
  fs::create_directories(kWork / "seed");
  std::ofstream(kWork / "seed.csv", std::ios::binary) << addressesCsv(count);
  runOnce({DOMIRA_PROGRAM, "-d", kWork / "seed", "import", "csv", "addresses", kWork / "seed.csv"});
  runOnce({DOMIRA_PROGRAM, "-d", kWork / "seed", "export", "csv", "addresses"}, kWork / "addresses.csv");
  runOnce({DOMIRA_PROGRAM, "-d", kWork / "seed", "export", "vcard"}, kWork / "addresses.vcf");

  bench::printHeader();
  const bench::Figures f = bench::compare([&] { return importInto("vcard", kWork / "addresses.vcf"); },
                                          [&] { return importInto("csv", kWork / "addresses.csv"); });
  bench::printRow("`import vcard`", quick ? "10k" : "100k", f, "`import csv addresses` of the same records",
                  "<= 3.0 (the cards are 2.8 times the bytes)");
  fs::remove_all(kWork);
  return 0;
}
