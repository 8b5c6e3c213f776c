// The Attachments window: the photos and receipts of the record at the bar of the item,
// valuable or paper list, or in its form, opened by F4. It lists them (name, kind, size,
// date added); Ins attaches a file by its typed path (Tab completes the path), Del
// removes one after the usual confirmation, Enter views it.
#pragma once

#include "attachments/attachment_store.h"
#include "data/fields.h"

namespace domira {

class ProgramContext;

// For the file's current record; a beep and nothing more when it has none.
void SHOW_ATTACHMENTS(ProgramContext& ctx, FileId file);
void SHOW_ITEM_ATTACHMENTS(ProgramContext& ctx);
void SHOW_VALUABLE_ATTACHMENTS(ProgramContext& ctx);
void SHOW_PAPER_ATTACHMENTS(ProgramContext& ctx);

// Enter on an attachment: the photo in a window, as the terminal can show it, or what
// can be said of a PDF; the desktop's viewer offered when a display is present.
void VIEW_ATTACHMENT(ProgramContext& ctx, const Attachment& attachment);

}  // namespace domira
