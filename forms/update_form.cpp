#include "forms/update_form.h"

#include <string>

#include "context/program_context.h"
#include "data/field_rules.h"
#include "screens/field_text.h"
#include "screens/screen.h"
#include "screens/screen_services.h"
#include "screens/stop_prompt.h"

namespace domira {

namespace {

inline constexpr int kMessageField = 1;
inline constexpr int kFirstDataField = 2;
inline constexpr int kMessageWidth = 30;

class UpdateForm {
 public:
  UpdateForm(ProgramContext& ctx, const FormDef& def, Screen& screen) : ctx_(ctx), def_(def), s_(screen) {}

  void run();

 private:
  enum class Outcome { Stay, Return };

  RecordFile& file() { return ctx_.file(def_.file); }
  RecordBuffer& record() { return ctx_.record(def_.file); }

  void centreMessage();
  void showMessage();
  void setMessage(std::string_view text);
  void setMessageByRequest();
  Outcome actOnField(int field, Key key);
  bool pickFromList(const FormPickList& pick);  // true when a record was chosen
  bool passesChecks(int field);
  Outcome write();
  void stayAt(int field);

  ProgramContext& ctx_;
  const FormDef& def_;
  Screen& s_;
};

void UpdateForm::centreMessage() {
  using namespace field_text;
  ctx_.MESSAGE = centred(trimLeft(trimRight(ctx_.MESSAGE)), kMessageWidth);
}

void UpdateForm::showMessage() {
  centreMessage();
  s_.displayVar(Var::message());
}

void UpdateForm::setMessage(std::string_view text) { ctx_.MESSAGE = field_text::padded(text, kMessageWidth); }

void UpdateForm::setMessageByRequest() {
  switch (ctx_.ACTION) {
    case action::Add: return setMessage("Record will be Added");
    case action::Change: return setMessage("Record will be Changed");
    case action::Delete: return setMessage("Press Enter to Delete");
    default: return;
  }
}

// Selecting the field just completed ends a completion pass; the form then goes on at
// `field`, waiting for keys.
void UpdateForm::stayAt(int field) {
  s_.selectCompleted();
  s_.select(field);
}

void UpdateForm::run() {
  int lastField = 0;
  Key lastKey = Key::None;
  for (;;) {
    // A pass that went back to an earlier field leaves the line as it is.
    const bool passWentBack = lastField > kMessageField && lastKey == Key::None && lastField > s_.selectedField();
    if (passWentBack)
      centreMessage();
    else
      showMessage();

    s_.clearAlerts();
    s_.alert(Key::CtrlEnter);
    s_.alert(Key::CtrlEsc);
    if (!def_.pickLists.empty()) s_.alert(Key::F1);
    if (def_.attachments && file().pointer() != 0 && ctx_.ACTION != action::Add) s_.alert(Key::F4);
    s_.ACCEPT();
    const int field = s_.completedField();
    const Key key = s_.lastKey();
    lastField = field;
    lastKey = key;
    if (key == Key::CtrlEsc) return;

    setMessageByRequest();
    if (key == Key::CtrlEnter && field != def_.confirmField) {
      s_.completeAll();
      continue;
    }
    if (actOnField(field, key) == Outcome::Return) return;
  }
}

UpdateForm::Outcome UpdateForm::actOnField(int field, Key key) {
  if (field == kMessageField) {
    if (key == Key::Esc) return Outcome::Return;
    // A deletion never visits the data fields.
    if (ctx_.ACTION == action::Delete) s_.select(def_.confirmField);
    return Outcome::Stay;
  }
  if (key == Key::F4 && def_.attachments) {
    // The window over the form; the form goes on in the field it was in.
    def_.attachments(ctx_);
    s_.select(field == def_.writeField ? def_.writeField - 1 : field);
    return Outcome::Stay;
  }
  if (field == def_.writeField) return write();
  if (field == def_.confirmField) {
    if (key == Key::Enter || key == Key::CtrlEnter) {
      s_.select(def_.writeField);
    } else {
      beep(ctx_);
      s_.select(def_.confirmField);
    }
    return Outcome::Stay;
  }
  if (key == Key::F1) {
    for (const FormPickList& pick : def_.pickLists) {
      if (pick.field != field) continue;
      if (!pickFromList(pick)) {
        s_.select(field);
        return Outcome::Stay;
      }
      break;
    }
  }
  passesChecks(field);
  return Outcome::Stay;
}

bool UpdateForm::pickFromList(const FormPickList& pick) {
  s_.copyFieldsToVariables();
  RecordFile& lookup = ctx_.file(pick.lookupField.file);
  // Positions the list on the typed value when a record holds it; a failed read leaves
  // the file without a current record, and the list opens at the value instead.
  lookup.getByNumber(0);
  lookup.buffer().setText(pick.lookupField, record().text(pick.formField));
  lookup.getByKey();

  const int16_t saved = ctx_.ACTION;
  ctx_.ACTION = action::Pick;
  pick.pickList(ctx_);
  const bool chosen = ctx_.ACTION == action::Done;
  if (chosen) {
    record().setText(pick.formField, lookup.buffer().text(pick.lookupField));
    s_.display(pick.field);
  }
  ctx_.ACTION = saved;
  return chosen;
}

bool UpdateForm::passesChecks(int field) {
  for (const FormCheck& check : def_.checks) {
    if (check.field != field) continue;
    const bool failed = check.test == FormCheck::Test::Rule ? !keepsRule(*ruleOf(check.subject), record())
                                                                : file().duplicate();
    if (!failed) continue;
    if (!check.message.empty()) setMessage(check.message);
    s_.select(field);
    beep(ctx_);
    return false;
  }
  return true;
}

UpdateForm::Outcome UpdateForm::write() {
  const int16_t request = ctx_.ACTION;
  const uint32_t place = file().pointer();
  switch (request) {
    case action::Add: file().add(); break;
    case action::Change: file().put(); break;
    case action::Delete: file().remove(); break;
    default: return Outcome::Return;
  }
  if (file().errorText().empty() && file().errorCode() == file_error::None) {
    // The deletion is durable; should its attachments fail to leave the index, they are
    // void all the same and dropped at the next start.
    if (request == action::Delete) ctx_.attachments.recordRemoved(def_.file, place);
    ctx_.ACTION = action::Done;
    return Outcome::Return;
  }
  const std::string error = file().errorText();
  if (file().errorCode() != file_error::DuplicateKey) {
    const std::string_view operation =
        request == action::Add ? def_.adding : request == action::Change ? def_.changing : def_.deleting;
    stopPrompt(ctx_, "Error: " + error + " " + std::string(operation));
  }
  // Nothing was written: the form stays open with the user's entries and says why, so
  // that the user can try again or leave.
  setMessage(error);
  stayAt(request == action::Delete ? def_.confirmField : kFirstDataField);
  showMessage();
  return Outcome::Stay;
}

}  // namespace

void runUpdateForm(ProgramContext& ctx, const FormDef& def) {
  Screen screen(ctx, def.screen);
  screen.hideCursor();
  screen.display();
  UpdateForm(ctx, def, screen).run();
}

}  // namespace domira
