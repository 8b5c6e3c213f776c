#include "reports/claim_attachments.h"

namespace domira {

// Records have no attachments until the attachment store is part of the program.
ClaimAttachments claimAttachmentsOf(const std::filesystem::path&) {
  return [](FileId, uint32_t) { return std::vector<ClaimAttachment>{}; };
}

}  // namespace domira
