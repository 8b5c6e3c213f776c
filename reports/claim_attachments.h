// Where the claim report finds each record's photos and receipts: the attachment store
// of the data directory.
#pragma once

#include <filesystem>

#include "reports/claim_report.h"

namespace domira {

ClaimAttachments claimAttachmentsOf(const std::filesystem::path& dataDirectory);

}  // namespace domira
