/*
 * Adapts the attachment store to the callback the claim report calls for each record; a file that
 * takes no attachments gives an empty list.
 */
#include "reports/claim_attachments.h"

#include "attachments/attachment_store.h"

namespace domira {

ClaimAttachments claimAttachmentsOf(AttachmentStore& store) {
  return [&store](FileId file, uint32_t place) {
    std::vector<ClaimAttachment> attached;
    if (!takesAttachments(file)) return attached;
    for (const Attachment& a : store.of(file, place))
      attached.push_back({store.bytesPath(a), a.name, a.kind == AttachmentKind::Pdf});
    return attached;
  };
}

}  // namespace domira
