// attachments REGISTER [--where COLUMN=VALUE ...] [--json]
#include <CLI/CLI.hpp>

#include "attachments/attachment_store.h"
#include "cli/command.h"
#include "cli/record_selector.h"
#include "data/layouts.h"

namespace domira::cli {

namespace {

constexpr UsageLine kUsage[] = {
    {"attachments REGISTER [--where COL=VAL...] [--json]", "lists them"},
};

std::string jsonString(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + '"';
}

// run() first chooses the records, then builds the whole listing in one string and writes it at
// the end, so a failure while choosing leaves the standard output empty.
class AttachmentsCommand : public Command {
 public:
  std::string_view name() const override { return "attachments"; }
  std::span<const UsageLine> usage() const override { return kUsage; }
  std::string_view notes() const override {
    return "attachments: a line per attachment (record, name, kind, size, date added), tab\n"
           "between them; --json: an array of objects with those and the place and SHA-256.\n";
  }

  void declare(CLI::App& command) override {
    command.add_option("REGISTER", register_)->required();
    // Not required here: without a condition the listing covers the whole register.
    command.add_option("--where", wheres_, "COLUMN=VALUE")->allow_extra_args(false);
    command.add_flag("--json", json_);
  }

  int run(const CommandRun& run) override {
    const FileId id = attachedRegisterNamed(register_);
    const std::vector<Condition> conditions = wheres_.empty() ? std::vector<Condition>{} : conditionsOf(fileDef(id), wheres_);
    exchange::CommandFile records(fileDef(id), run.dataDirectory, exchange::CommandFile::Missing::Absent, run.err);
    AttachmentStore store(run.dataDirectory);
    if (FileStatus s = store.indexStatus(id); !s.ok()) throw CommandFailed(s.text);
    std::vector<SelectedRecord> chosen;
    if (!conditions.empty()) {
      chosen = selectRecords(records, conditions);
      // A condition that matches no record is an error, but a matching record without attachments
      // is not: it adds no lines, or leaves the JSON array empty.
      if (chosen.empty()) throw CommandFailed("no record of " + records.file().diskName() + " matches");
    } else if (records.present()) {
      // Every record with attachments, in the order of its place.
      for (const Attachment& a : store.all(id)) {
        // The store lists an attachment per entry, so a record with several would be chosen
        // repeatedly. Places 3, 3, 5 give two records; comparing with the last one is enough while
        // equal places are adjacent.
        if (!chosen.empty() && chosen.back().place == a.place) continue;
        records.file().getByNumber(a.place);
        // The buffer holds this record's key only after a read without error; otherwise the record
        // is left out.
        if (records.file().errorCode() == file_error::None) chosen.push_back({a.place, keyText(records.file().buffer())});
      }
    }
    std::string out = json_ ? "[" : "";
    bool first = true;
    for (const SelectedRecord& r : chosen)
      for (const Attachment& a : store.of(id, r.place)) {
        if (json_) {
          // The separator goes before each object, not after it, so no comma trails the last one.
          out += std::string(first ? "\n" : ",\n") + "  {\"record\": " + jsonString(r.key) +
                 ", \"place\": " + std::to_string(r.place) + ", \"name\": " + jsonString(a.name) +
                 ", \"kind\": " + jsonString(kindName(a.kind)) + ", \"size\": " + std::to_string(a.size) +
                 ", \"added\": " + jsonString(addedDate(a)) + ", \"sha256\": " + jsonString(a.sha256) + "}";
        } else {
          out += r.key + '\t' + a.name + '\t' + std::string(kindName(a.kind)) + '\t' + sizeText(a.size) + '\t' +
                 addedDate(a) + '\n';
        }
        first = false;
      }
    // With no object written the array closes on the same line as "[]"; otherwise the bracket gets
    // a line of its own.
    if (json_) out += first ? "]\n" : "\n]\n";
    // fwrite may only fill the buffer, so the flush is needed for a full disk or closed pipe to
    // show here and not after success has been returned.
    if (std::fwrite(out.data(), 1, out.size(), run.out) != out.size() || std::fflush(run.out) != 0)
      throw CommandFailed("cannot write the standard output");
    return kExitDone;
  }

 private:
  std::string register_;
  std::vector<std::string> wheres_;
  bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> makeAttachmentsCommand() { return std::make_unique<AttachmentsCommand>(); }

}  // namespace domira::cli
