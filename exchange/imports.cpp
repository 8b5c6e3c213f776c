#include "exchange/imports.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "exchange/failure.h"
#include "exchange/output_file.h"
#include "exchange/csv.h"
#include "exchange/registers.h"
#include "exchange/text_codec.h"
#include "exchange/exports.h"
#include "screens/field_text.h"
#include "pc/word_wrap.h"
#include "data/field_rules.h"
#include "data/layouts.h"

namespace domira::exchange {

// Spreadsheets often begin a UTF-8 file with a byte order mark; it is no part of the text.
std::string_view withoutByteOrderMark(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::string shownValue(std::string_view value) {
  constexpr size_t kShown = 40;
  std::string shown(value.substr(0, kShown));
  std::replace(shown.begin(), shown.end(), '\n', ' ');
  return "'" + shown + (value.size() > kShown ? "...'" : "'");
}

// The rules of data/field_rules.h, which the forms check too, in their words.
std::string formCheck(const RecordBuffer& record) {
  for (const FieldRule& rule : kFieldRules) {
    if (rule.field.file != record.def().id || keepsRule(rule, record)) continue;
    const Column column = columnsOf(record.def())[rule.field.index];
    const std::string value = columnValue(record, column);
    return column.name + (value.empty() ? std::string(": blank") : " " + shownValue(value)) + ", but " +
           std::string(rule.words);
  }
  return {};
}

namespace {
std::string fitText(RecordBuffer& record, FieldRef field, std::string_view utf8, FitNote* note);
std::string fitMemo(RecordBuffer& record, std::string_view utf8, FitNote* note);
}  // namespace

std::string storeValue(RecordBuffer& record, const Column& column, std::string_view value, bool fit, FitNote* note) {
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  std::string why = storeColumnValue(record, column, value);
  if (why.empty() || !fit) return why;
  // Too long: cut (a memo wrapped at words first). Every other fault stays.
  if (column.form == ValueForm::Text) {
    const FieldRef field{record.def().id, static_cast<uint8_t>(column.fieldIndex)};
    std::string cp437;
    if (!utf8ToCp437Checked(value, cp437).empty()) return why;
    return fitText(record, field, value, note);
  }
  if (column.form == ValueForm::Memo) return fitMemo(record, value, note);
  return why;
}

// ---- The framework ----

namespace {

// The faults listed one by one; beyond this many only their number is said.
constexpr size_t kListedFaults = 50;
// How often the import asks whether it should stop.
constexpr long kPollEvery = 256;

constexpr std::string_view kNotUtf8 = "not UTF-8 text";

// A memo's text as lines of its width, broken at blanks, each line feed starting a line.
// `kept` is how many characters of `text` the lines hold when they are more than `lines`
// (else the text's size).
std::vector<std::string> wrappedLines(std::string_view text, size_t width, size_t lines, size_t& kept) {
  std::vector<std::string> out;
  kept = text.size();
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view paragraph = text.substr(at, end - at);
    std::vector<std::string> pieces = wrapWords(paragraph, width);
    if (pieces.empty()) pieces.emplace_back();
    size_t p = 0;
    for (std::string& piece : pieces) {
      const size_t start = std::min(paragraph.find(piece, p), paragraph.size());
      if (out.size() == lines) {
        kept = at + start;
        return out;
      }
      p = start + piece.size();
      out.push_back(std::move(piece));
    }
    at = end + 1;
  }
  return out;
}

std::string memoOf(const std::vector<std::string>& lines) {
  std::string memo;
  for (size_t i = 0; i < static_cast<size_t>(kMemoLines); ++i) {
    std::string line = i < lines.size() ? lines[i] : std::string();
    line.resize(kMemoLineWidth, ' ');
    memo += line;
  }
  return memo;
}

// The memo's lines in use (up to the last that is not blank).
size_t memoLinesUsed(const std::string& memo) {
  size_t used = 0;
  for (size_t i = 0; i < static_cast<size_t>(kMemoLines); ++i)
    if (memo.substr(i * kMemoLineWidth, kMemoLineWidth).find_first_not_of(' ') != std::string::npos) used = i + 1;
  return used;
}

std::string fitText(RecordBuffer& record, FieldRef field, std::string_view utf8, FitNote* note) {
  std::string cp437;
  if (std::string why = utf8ToCp437Checked(utf8, cp437); !why.empty()) return why;
  const auto width = static_cast<size_t>(fieldDef(field).size);
  if (cp437.size() > width) {
    cp437.resize(width);
    if (note) note->cutAt = static_cast<int>(width);
  }
  record.setText(field, cp437);
  return {};
}

std::string fitMemo(RecordBuffer& record, std::string_view utf8, FitNote* note) {
  // Line by line, as the line feeds between them are no characters of a line.
  std::string cp437;
  for (size_t start = 0; start <= utf8.size();) {
    size_t end = utf8.find('\n', start);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view line = utf8.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string piece;
    if (std::string why = utf8ToCp437Checked(line, piece); !why.empty()) return why;
    if (start > 0) cp437 += '\n';
    cp437 += piece;
    start = end + 1;
  }
  size_t kept = 0;
  const auto lines = wrappedLines(cp437, kMemoLineWidth, kMemoLines, kept);
  if (kept < cp437.size() && note) note->cutAt = static_cast<int>(kept);
  record.setMemo(memoOf(lines));
  return {};
}

// The register's columns found by name, the last one found first tried first (the
// readers give them in the same order every time).
class ColumnsByName {
 public:
  explicit ColumnsByName(const FileDef& def) : columns_(columnsOf(def)) {}
  const std::vector<Column>& all() const { return columns_; }
  int find(std::string_view name) {
    for (size_t k = 0; k < columns_.size(); ++k) {
      const size_t i = (last_ + 1 + k) % columns_.size();
      if (columns_[i].name == name) return static_cast<int>(last_ = i);
    }
    return -1;
  }

 private:
  std::vector<Column> columns_;
  size_t last_ = 0;
};

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += between;
    text += part;
  }
  return text;
}

// One record of the input fitted to the register: its buffer, why it cannot be taken, and
// what the report says of it.
class Fitter {
 public:
  Fitter(const FileDef& def, const ImportOptions& options)
      : def_(def), columns_(def), options_(options), record_(def) {}

  const std::vector<Column>& columns() const { return columns_.all(); }
  const RecordBuffer& record() const { return record_; }
  // Why the record cannot be taken (without fit: the import is refused; with it, the
  // record is skipped).
  const std::vector<ImportFault>& faults() const { return faults_; }
  // The report's parts for the record; empty when there is nothing to say.
  const std::vector<std::string>& said() const { return said_; }
  // Labels of what no field took, when not fitting (for the summary).
  const std::vector<std::string>& ignored() const { return ignored_; }
  std::string name(const SourceRecord& source) const;

  // False when the record cannot be taken.
  bool fit(const SourceRecord& source) {
    record_.clearBlank();
    faults_.assign(source.faults.begin(), source.faults.end());
    said_.clear();
    ignored_.clear();
    cuts_.clear();
    extras_.assign(source.extras.begin(), source.extras.end());
    const size_t count = columns_.all().size();
    taken_.assign(count, false);
    failed_.assign(count, -1);
    whyFailed_.resize(count);
    for (size_t k = 0; k < source.values.size(); ++k) {
      const SourceValue& v = source.values[k];
      const int found = columns_.find(v.column);
      if (found < 0) {
        faults_.push_back({source.line, "no column " + v.column + " in " + std::string(def_.diskName)});
        continue;
      }
      const auto c = static_cast<size_t>(found);
      const Column& column = columns_.all()[c];
      const std::string label = v.label.empty() ? column.name : v.label;
      if (taken_[c]) {
        if (!v.value.empty()) extras_.emplace_back(label, v.value);
        continue;
      }
      FitNote note;
      std::string why = storeValue(record_, column, v.value, options_.fit, &note);
      if (why.empty()) {
        taken_[c] = true;
        if (failed_[c] >= 0) {
          // An earlier value for the column did not fit; this one did.
          const SourceValue& earlier = source.values[static_cast<size_t>(failed_[c])];
          extras_.emplace_back(earlier.label.empty() ? column.name : earlier.label, earlier.value);
          failed_[c] = -1;
        }
        if (note.cutAt >= 0) cuts_.push_back(label + " cut at " + std::to_string(note.cutAt) + " characters");
      } else if (failed_[c] < 0) {
        failed_[c] = static_cast<int>(k);
        whyFailed_[c] = std::move(why);
      } else if (!v.value.empty()) {
        extras_.emplace_back(label, v.value);
      }
    }
    for (size_t c = 0; c < count; ++c) {
      if (failed_[c] < 0) continue;
      const SourceValue& v = source.values[static_cast<size_t>(failed_[c])];
      const Column& column = columns_.all()[c];
      if (options_.fit) {
        extras_.emplace_back(v.label.empty() ? column.name : v.label, v.value);
        continue;
      }
      std::string why = whyFailed_[c];
      if (why == kNotUtf8 && options_.encoding.empty())
        why += " (for a file in Windows-1252 or Latin-1, name it with --encoding windows-1252 or --encoding latin1)";
      faults_.push_back({source.line, v.label.empty() || v.label == column.name
                                          ? column.name + " " + shownValue(v.value) + ": " + why
                                          : v.label + " " + shownValue(v.value) + ": " + column.name + " " + why});
    }
    if (faults_.empty()) {
      if (std::string why = formCheck(record_); !why.empty()) faults_.push_back({source.line, why});
      else if (!def_.key.keepsBlank() && record_.keyIsBlank()) faults_.push_back({source.line, blankKey()});
    }
    if (!faults_.empty()) {
      if (options_.fit) {
        std::vector<std::string> whys;
        for (const ImportFault& f : faults_) whys.push_back(f.what);
        said_.push_back("skipped: " + joined(whys, "; "));
      }
      return false;
    }
    placeExtras();
    said_.insert(said_.end(), cuts_.begin(), cuts_.end());
    said_.insert(said_.end(), source.remarks.begin(), source.remarks.end());
    return true;
  }

 private:
  std::string blankKey() const {
    std::vector<std::string> names;
    for (int i = 0; i < def_.key.componentCount; ++i) names.push_back(columns_.all()[def_.key.components[i]].name);
    return joined(names, " and ") + " blank: the record would never be listed (no list, report or total shows it)";
  }

  // What no field took: into the notes while room remains (with fit), else left out.
  void placeExtras() {
    if (extras_.empty()) return;
    if (!options_.fit) {
      for (const auto& [label, value] : extras_) ignored_.push_back(label);
      return;
    }
    std::vector<std::string> inNotes, leftOut;
    if (def_.hasMemo) {
      std::string memo = record_.memo();
      const size_t free = static_cast<size_t>(kMemoLines) - memoLinesUsed(memo);
      std::string placed;  // "EMAIL jane@x.org; ORG Acme", code page 437
      for (const auto& [label, value] : extras_) {
        std::string cp437;
        std::string candidate = placed + (placed.empty() ? "" : "; ") + label + " ";
        if (!utf8ToCp437Checked(value, cp437).empty()) {
          leftOut.push_back(label);
          continue;
        }
        candidate += cp437;
        size_t kept = 0;
        if (free > 0 && wrappedLines(candidate, kMemoLineWidth, free, kept).size() <= free && kept == candidate.size()) {
          placed = std::move(candidate);
          inNotes.push_back(label);
        } else {
          leftOut.push_back(label);
        }
      }
      if (!placed.empty()) {
        size_t kept = 0;
        std::vector<std::string> lines;
        const size_t used = memoLinesUsed(memo);
        for (size_t i = 0; i < used; ++i) lines.push_back(memo.substr(i * kMemoLineWidth, kMemoLineWidth));
        for (std::string& line : wrappedLines(placed, kMemoLineWidth, free, kept)) lines.push_back(std::move(line));
        record_.setMemo(memoOf(lines));
      }
    } else {
      for (const auto& [label, value] : extras_) leftOut.push_back(label);
    }
    if (!leftOut.empty()) said_.push_back(joined(leftOut, ", ") + " left out");
    if (!inNotes.empty()) said_.push_back(joined(inNotes, ", ") + " put in the notes");
  }

  const FileDef& def_;
  ColumnsByName columns_;
  const ImportOptions& options_;
  RecordBuffer record_;
  std::vector<ImportFault> faults_;
  std::vector<std::string> said_, ignored_, cuts_;
  std::vector<std::pair<std::string, std::string>> extras_;
  std::vector<bool> taken_;
  std::vector<int> failed_;  // the first value of each column that did not fit, -1 for none
  std::vector<std::string> whyFailed_;
};

std::string Fitter::name(const SourceRecord& source) const {
  if (!source.name.empty()) return source.name;
  auto text = [&](FieldRef field) { return cp437ToUtf8Text(field_text::trimRight(record_.text(field))); };
  if (def_.id == FileId::Address) {
    std::string first = text(ADD::FIRST_NAME), last = text(ADD::LAST_NAME);
    return first.empty() ? last : last.empty() ? first : first + " " + last;
  }
  // The key's fields in the order of the record.
  std::vector<int> fields(def_.key.components, def_.key.components + def_.key.componentCount);
  std::sort(fields.begin(), fields.end());
  std::vector<std::string> parts;
  for (const int f : fields)
    if (std::string part = text(FieldRef{def_.id, static_cast<uint8_t>(f)}); !part.empty()) parts.push_back(part);
  return joined(parts, " / ");
}

// The first faults by line, and how many there were.
class FaultList {
 public:
  void add(const ImportFault& fault) {
    ++count_;
    if (kept_.size() < kListedFaults) kept_.push_back(fault);
  }
  void add(const std::vector<ImportFault>& faults) {
    for (const ImportFault& f : faults) add(f);
  }
  bool empty() const { return count_ == 0; }
  size_t count() const { return count_; }
  std::vector<ImportFault> listed() {
    std::stable_sort(kept_.begin(), kept_.end(), [](const ImportFault& a, const ImportFault& b) { return a.line < b.line; });
    return kept_;
  }

 private:
  std::vector<ImportFault> kept_;
  size_t count_ = 0;
};

// The key's columns by their header names, for the faults of keys given twice: "STATE
// 'Iowa', ABBREV 'IA'" and "STATE and ABBREV".
struct KeyWords {
  explicit KeyWords(const FileDef& def) : def(def), columns(columnsOf(def)) {
    std::string names;
    for (int i = 0; i < def.key.componentCount; ++i)
      names += (i ? " and " : "") + columns[def.key.components[i]].name;
    once = "; a " + names + " may be there only once" + (def.key.foldsCase() ? " (in capitals or not)" : "");
  }
  std::string values(const RecordBuffer& record) const {
    std::string shown;
    for (int i = 0; i < def.key.componentCount; ++i) {
      const Column& column = columns[def.key.components[i]];
      shown += (i ? ", " : "") + column.name + " " + shownValue(columnValue(record, column));
    }
    return shown;
  }
  const FileDef& def;
  std::vector<Column> columns;
  std::string once;
};

// Whether a record equal in every field is stored already, and (for a key that refuses
// duplicates) whether another record holds its key.
struct Stored {
  bool equal = false, keyHeld = false;
};
Stored storedAlready(CommandFile& f, const RecordBuffer& record) {
  RecordFile& file = f.file();
  Stored stored;
  const std::string key = record.keyValue();
  file.buffer() = record;
  file.setToKey(0);
  f.check("read");
  while (!file.eof()) {
    file.next();
    f.check("read");
    if (file.buffer().keyValue() != key) break;
    stored.keyHeld = true;
    if (file.buffer() == record) return stored.equal = true, stored;
  }
  return stored;
}

// The engine's batch: every record added as one transaction, or none; abandoned unless
// committed.
class ImportBatch {
 public:
  explicit ImportBatch(CommandFile& f) : f_(f) {
    f_.file().beginBatch();
    f_.check("write");
  }
  ~ImportBatch() {
    if (open_) abandon();
  }
  // "" or why the record was not added.
  std::string add(const RecordBuffer& record) {
    RecordFile& file = f_.file();
    file.buffer() = record;
    file.add();
    return file.errorCode() == file_error::None ? std::string() : file.errorText();
  }
  std::string commit() {
    RecordFile& file = f_.file();
    file.commitBatch();
    if (file.errorCode() != file_error::None) return file.errorText();
    open_ = false;
    return {};
  }
  // Takes back every record of the batch. Should that fail, the next open of the file
  // does: the text says why it could not be done now ("" when it was).
  std::string abandon() {
    open_ = false;
    RecordFile& file = f_.file();
    file.abandonBatch();
    return file.errorCode() == file_error::None ? std::string() : file.errorText();
  }

 private:
  CommandFile& f_;
  bool open_ = true;
};

struct Interrupted {};

}  // namespace

int runImport(const ImportRun& run, RecordSource& source, const ImportOptions& options) {
  const FileDef& def = run.def;
  const std::string where = run.inputName + ":";
  auto say = [&](long line, std::string_view text) {
    message(run.err, where + (line > 0 ? std::to_string(line) + ":" : "") + " " + std::string(text));
  };
  auto stopAsked = [&] { return run.interrupted && run.interrupted(); };
  Fitter fitter(def, options);
  const KeyWords keyWords(def);
  SourceRecord record;

  // The first pass: every record fitted and checked, nothing written.
  std::optional<CommandFile> file;
  // Nothing is changed before every record has been checked, not even what a run that
  // did not end normally left to mend.
  file.emplace(def, run.dataDirectory, CommandFile::Missing::Absent, run.err, run.io, CommandFile::Mending::Refused);
  const bool anyStored = file->present() && file->file().records() > 0;
  const bool unique = !def.key.allowsDuplicates();
  FaultList faults;
  std::vector<bool> skip;                 // by record, from 0: not added
  std::map<long, std::string> skipWhy;    // a skip the second pass cannot see for itself (with fit)
  struct KeySeen {
    uint64_t hash;
    uint32_t record;
  };
  std::vector<KeySeen> keysSeen;  // a key that refuses duplicates: each record's key, hashed
  size_t present = 0, fitSkipped = 0;
  std::map<std::string, size_t> ignored;
  try {
    while (source.next(record)) {
      const long n = static_cast<long>(skip.size());
      if (n % kPollEvery == kPollEvery - 1 && stopAsked()) throw Interrupted{};
      faults.add(source.takeFaults());
      if (!fitter.fit(record)) {
        skip.push_back(true);
        if (options.fit) ++fitSkipped;
        else faults.add(fitter.faults());
        continue;
      }
      const RecordBuffer& fitted = fitter.record();
      if (anyStored && (!fitted.keyIsBlank() || def.key.keepsBlank())) {
        const Stored stored = storedAlready(*file, fitted);
        if (stored.equal) {
          skip.push_back(true);
          ++present;
          continue;
        }
        if (unique && stored.keyHeld) {
          const std::string why = keyWords.values(fitted) + ": stored already" + keyWords.once;
          skip.push_back(true);
          if (options.fit) ++fitSkipped, skipWhy[n] = "skipped: " + why;
          else faults.add({record.line, why});
          continue;
        }
      }
      if (unique) keysSeen.push_back({std::hash<std::string>{}(fitted.keyValue()), static_cast<uint32_t>(n)});
      for (const std::string& label : fitter.ignored()) ++ignored[label];
      skip.push_back(false);
    }
    faults.add(source.takeFaults());

    // Keys given twice in the input: those whose hashes meet, compared whole in one more
    // pass over the few records concerned.
    std::sort(keysSeen.begin(), keysSeen.end(),
              [](const KeySeen& a, const KeySeen& b) { return a.hash != b.hash ? a.hash < b.hash : a.record < b.record; });
    std::set<uint32_t> suspects;
    for (size_t i = 1; i < keysSeen.size(); ++i)
      if (keysSeen[i].hash == keysSeen[i - 1].hash) suspects.insert({keysSeen[i - 1].record, keysSeen[i].record});
    keysSeen = {};
    if (!suspects.empty()) {
      if (!source.rewind()) throw CommandFailed(where + " changed while it was read; nothing was added");
      std::map<std::string, long> firstLine;
      for (long n = 0; source.next(record); ++n) {
        if (!suspects.contains(static_cast<uint32_t>(n)) || !fitter.fit(record)) continue;
        const auto [at, inserted] = firstLine.emplace(fitter.record().keyValue(), record.line);
        if (inserted) continue;
        const std::string why = keyWords.values(fitter.record()) + ": as on line " + std::to_string(at->second) + keyWords.once;
        skip[static_cast<size_t>(n)] = true;
        if (options.fit) ++fitSkipped, skipWhy[n] = "skipped: " + why;
        else faults.add({record.line, why});
      }
      source.takeFaults();
    }
  } catch (const Interrupted&) {
    message(run.err, "interrupted: nothing was added");
    return kImportFailed;
  }

  if (!faults.empty()) {
    for (const ImportFault& fault : faults.listed()) say(fault.line, fault.what);
    if (faults.count() > kListedFaults)
      say(0, std::to_string(faults.count() - kListedFaults) + " more faults not listed");
    say(0, "nothing imported (" + counted(faults.count(), "fault") + ")");
    if (!options.fit)
      say(0, "--fit takes every record it can: it cuts what is too long, puts what has no field into the notes, "
             "skips what still cannot be stored, and says so for each record");
    return kImportFailed;
  }

  // The second pass: the same records again, now added (or shown).
  const size_t toAdd = static_cast<size_t>(std::count(skip.begin(), skip.end(), false));
  const std::string what = counted(toAdd, "record") + " to " + std::string(registerName(def.id)) + " (" +
                           std::string(def.diskName) + ")";
  std::string besides;
  if (present > 0) besides += "; skipped " + std::to_string(present) + " already present";
  if (fitSkipped > 0) besides += "; skipped " + counted(fitSkipped, "record") + " that could not be taken";
  if (!ignored.empty()) {
    besides += "; ignored ";
    bool first = true;
    for (const auto& [label, count] : ignored) besides += (first ? "" : ", ") + label + " " + std::to_string(count), first = false;
  }
  if (!source.rewind()) throw CommandFailed(run.inputName + " changed while it was read; nothing was added");
  auto report = [&](long n, const SourceRecord& r) {
    if (const auto why = skipWhy.find(n); why != skipWhy.end()) return say(r.line, fitter.name(r) + ": " + why->second);
    if (!fitter.said().empty()) say(r.line, fitter.name(r) + ": " + joined(fitter.said(), "; "));
  };
  auto changed = [&] { return CommandFailed(run.inputName + " changed while it was read; nothing was added"); };

  if (options.dryRun) {
    std::string shown = csvHeader(def);
    long n = 0;
    for (; source.next(record); ++n) {
      if (static_cast<size_t>(n) >= skip.size()) throw changed();
      const bool taken = fitter.fit(record);
      if (!skip[static_cast<size_t>(n)] && !taken) throw changed();
      report(n, record);
      if (!skip[static_cast<size_t>(n)]) shown += csvRecord(fitter.record());
      if (shown.size() > 64 * 1024) writeResult(std::nullopt, run.out, shown), shown.clear();
    }
    if (static_cast<size_t>(n) != skip.size()) throw changed();
    writeResult(std::nullopt, run.out, shown + "would add " + what + besides + "; nothing written\n");
    return kImportDone;
  }

  if (!file->present()) {
    file.reset();
    file.emplace(def, run.dataDirectory, CommandFile::Missing::Create, run.err, run.io);
  }
  {
    ImportBatch batch(*file);
    long n = 0;
    for (; source.next(record); ++n) {
      if (n % kPollEvery == kPollEvery - 1 && stopAsked()) {
        const std::string why = batch.abandon();
        message(run.err, "interrupted: nothing was added" +
                             (why.empty() ? "" : " (" + why + "; the next start takes the additions back)"));
        return kImportFailed;
      }
      if (static_cast<size_t>(n) >= skip.size()) throw changed();
      const bool taken = fitter.fit(record);
      report(n, record);
      if (skip[static_cast<size_t>(n)]) continue;
      if (!taken) throw changed();
      if (std::string why = batch.add(fitter.record()); !why.empty()) {
        batch.abandon();
        throw CommandFailed("cannot add to " + std::string(def.diskName) + " (line " + std::to_string(record.line) +
                            ": " + why + "); nothing was added");
      }
    }
    if (static_cast<size_t>(n) != skip.size()) throw changed();
    if (std::string why = batch.commit(); !why.empty()) {
      batch.abandon();
      throw CommandFailed("cannot add to " + std::string(def.diskName) + " (" + why + "); nothing was added");
    }
  }
  writeResult(std::nullopt, run.out, "added " + what + besides + "\n");
  return kImportDone;
}

}  // namespace domira::exchange
