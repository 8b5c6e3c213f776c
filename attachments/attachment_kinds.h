// The kinds of file a record takes as an attachment: photos as phones make them (JPEG,
// PNG, HEIC) and receipts as a PDF or a photo. A file is taken only when its name and
// its first bytes agree on the kind, and only up to a size limit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace domira {

enum class AttachmentKind : uint8_t { Jpeg, Png, Heic, Pdf };

inline constexpr uint64_t kAttachmentLimit = 50ull << 20;  // 50 MB
// What the first bytes of a file must show; enough for every kind's signature.
inline constexpr size_t kKindProbeLength = 64;

// "JPEG", "PNG", "HEIC", "PDF": as the lists and the index show a kind.
std::string_view kindName(AttachmentKind kind);
std::optional<AttachmentKind> kindNamed(std::string_view name);
// The stored file's extension: "jpg", "png", "heic", "pdf".
std::string_view kindExtension(AttachmentKind kind);
// True for the kinds shown as a picture.
inline bool isPicture(AttachmentKind kind) { return kind != AttachmentKind::Pdf; }

// The kind a file name says (by its extension, in capitals or small letters).
std::optional<AttachmentKind> kindOfName(std::string_view fileName);
// The kind the first bytes of a file show.
std::optional<AttachmentKind> kindOfContent(std::span<const uint8_t> head);

// Why a file cannot be attached, or empty when it can: the kind its name says must be
// one taken and its content must be of that kind, its size within the limit.
std::string refusalOf(std::string_view fileName, std::span<const uint8_t> head, uint64_t size);

// "JPEG, PNG, HEIC or PDF (.jpg, .jpeg, .png, .heic, .heif, .pdf)": for messages.
std::string kindsTaken();
// "3.2 MB", "812 KB", "120 B".
std::string sizeText(uint64_t bytes);

}  // namespace domira
