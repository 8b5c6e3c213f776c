#include "shell/startup.h"

#include <string>

#include "context/program_context.h"
#include "screens/screen_services.h"
#include "files/file_status.h"
#include "screens/field_text.h"
#include "screens/stop_prompt.h"
#include "shell/sign_on.h"

namespace domira {

namespace {
constexpr int kStatusRow = 25;
constexpr int kNameFieldWidth = 64;

void showStatusLine(ProgramContext& ctx, std::string_view text) {
  showText(ctx, kStatusRow, 1, centred(text, kScreenCols));
}

// The stop prompt of a file that cannot be opened: shown again for as long as the user
// answers "continue", because the program never goes on without all its files.
[[noreturn]] void stopForever(ProgramContext& ctx, const std::string& message) {
  for (;;) stopPrompt(ctx, message);
}
}  // namespace

void DOMIRA(ProgramContext& ctx) {
  setColour(ctx, attr(colour::LightGrey, colour::Black));
  blankArea(ctx, {1, 1, kScreenRows, kScreenCols});
  G_OPENFILES(ctx);
  clearColour(ctx);
  SIGN_ON(ctx);
}

void G_OPENFILES(ProgramContext& ctx) {
  // A second copy of the program is turned away before it creates, opens or empties
  // anything.
  if (FileStatus s = ctx.directoryLock.take(ctx.dataDirectory); !s.ok()) stopForever(ctx, s.text);
  for (const FileDef& def : kFiles) G_OPENFILES2(ctx, def.id);
  // Before anything can be added: a record deleted just before a crash loses its
  // attachments, as its deletion would have done.
  for (const FileDef& def : kFiles)
    if (FileStatus s = forgetDeletedRecords(ctx.attachments, ctx.file(def.id)); !s.ok()) stopPrompt(ctx, s.text);
  blankArea(ctx, {1, 1, kScreenRows, kScreenCols});
}

void G_OPENFILES2(ProgramContext& ctx, FileId id) {
  RecordFile& file = ctx.file(id);
  std::string nameField = file.diskName();
  nameField.resize(kNameFieldWidth, ' ');
  const std::string name = field_text::trimRight(nameField);

  showStatusLine(ctx, "OPENING FILE: " + name);
  ctx.console.show(ctx.screen);
  try {
    file.open();
  } catch (const InvalidRecordDeclaration& layoutStop) {
    // A run-time stop: the program cannot go on with a file of another layout.
    stopForever(ctx, layoutStop.what());
  }
  if (file.errorText().empty()) return;

  switch (file.errorCode()) {
    case file_error::RebuildKeys:
      setColour(ctx, attr(colour::Black, colour::LightGrey));
      showStatusLine(ctx, "REBUILDING KEY FILES FOR " + name);
      ctx.console.show(ctx.screen);
      file.build();
      if (!file.errorText().empty())
        stopForever(ctx, "Cannot Build " + nameField + " - Error: " + file.errorText());
      setColour(ctx, attr(colour::LightGrey, colour::Black));
      blankArea(ctx, {kStatusRow, 1, 1, kScreenCols});
      // A repair that changed the data or memo file says so, and stays until answered.
      if (const std::string notice = file.repairNotice(); !notice.empty()) stopPrompt(ctx, notice);
      return;
    case file_error::FileNotFound:
      file.create();
      if (!file.errorText().empty())
        stopForever(ctx, "Cannot Create " + nameField + " - Error: " + file.errorText());
      return;
    case file_error::MemoNotFound:
      stopForever(ctx, "Cannot Open Memo File for " + nameField + file.errorText());
    default:
      stopForever(ctx, "Cannot Open " + nameField + " - Error: " + file.errorText());
  }
}

}  // namespace domira
