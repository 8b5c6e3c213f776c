// Where the claim report finds each record's photos and receipts: the attachment store.
#pragma once

#include "reports/claim_report.h"

namespace domira {

class AttachmentStore;

// The attachments of a record as the report draws them; the store must outlive it.
ClaimAttachments claimAttachmentsOf(AttachmentStore& store);

}  // namespace domira
