/*
 * Tells the kind of a file twice, by the extension of its name and by the signature in its first
 * bytes, and refuses the file when the two differ. refusalOf brings the parts together: it judges
 * the name first, then the size, then the content, and an empty answer means the file is accepted.
 * The functions keep no state; they read constant tables, which must be extended together when a
 * kind is added.
 */
#include "attachments/attachment_kinds.h"

#include <algorithm>
#include <cstring>

namespace domira {

namespace {
struct KindInfo {
  AttachmentKind kind;
  std::string_view name, extension;
};
// Indexed by the enum's value in kindName and kindExtension, so the rows must stand in the order
// of AttachmentKind.
constexpr KindInfo kKinds[] = {
    {AttachmentKind::Jpeg, "JPEG", "jpg"},
    {AttachmentKind::Png, "PNG", "png"},
    {AttachmentKind::Heic, "HEIC", "heic"},
    {AttachmentKind::Pdf, "PDF", "pdf"},
};
struct Extension {
  std::string_view text;
  AttachmentKind kind;
};
constexpr Extension kExtensions[] = {
    {"jpg", AttachmentKind::Jpeg},  {"jpeg", AttachmentKind::Jpeg}, {"png", AttachmentKind::Png},
    {"heic", AttachmentKind::Heic}, {"heif", AttachmentKind::Heic}, {"pdf", AttachmentKind::Pdf},
};
// The brands of an ISO media file that hold a HEIF still image or sequence.
constexpr std::string_view kHeifBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};

bool startsWith(std::span<const uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}
}  // namespace

std::string_view kindName(AttachmentKind kind) { return kKinds[static_cast<size_t>(kind)].name; }
std::string_view kindExtension(AttachmentKind kind) { return kKinds[static_cast<size_t>(kind)].extension; }

std::optional<AttachmentKind> kindNamed(std::string_view name) {
  for (const KindInfo& k : kKinds)
    if (k.name == name) return k.kind;
  return std::nullopt;
}

std::optional<AttachmentKind> kindOfName(std::string_view fileName) {
  // The last dot counts: "tv.old.JPG" gives "jpg". A name that ends in a dot gives an empty
  // extension, which matches nothing.
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(fileName.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const Extension& e : kExtensions)
    if (e.text == ext) return e.kind;
  return std::nullopt;
}

std::optional<AttachmentKind> kindOfContent(std::span<const uint8_t> head) {
  if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return AttachmentKind::Jpeg;
  if (startsWith(head, "\x89PNG\r\n\x1a\n")) return AttachmentKind::Png;
  if (startsWith(head, "%PDF-")) return AttachmentKind::Pdf;
  // An ISO media file begins with its "ftyp" box: the major brand, a version, then the
  // compatible brands up to the box's end.
  if (head.size() >= 16 && std::memcmp(head.data() + 4, "ftyp", 4) == 0) {
    // The box's length is the big-endian number in its first four bytes, cut to what was read.
    // With a length of 24 the loop looks at offsets 8, 16 and 20, stepping over the version at 12;
    // a length under 12 gives no brand at all.
    const size_t box = std::min<size_t>(head.size(), uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 |
                                                         uint32_t(head[2]) << 8 | head[3]);
    for (size_t at = 8; at + 4 <= box; at += at == 8 ? 8 : 4) {
      const std::string_view brand(reinterpret_cast<const char*>(head.data() + at), 4);
      if (std::find(std::begin(kHeifBrands), std::end(kHeifBrands), brand) != std::end(kHeifBrands))
        return AttachmentKind::Heic;
    }
  }
  return std::nullopt;
}

std::string kindsTaken() { return "JPEG, PNG, HEIC or PDF (.jpg, .jpeg, .png, .heic, .heif, .pdf)"; }

std::string sizeText(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  if (bytes < (1u << 20)) return std::to_string((bytes + 512) / 1024) + " KB";
  // Tenths of a megabyte, rounded to the nearest: 1,572,864 bytes give 15, shown as "1.5 MB".
  const uint64_t tenths = (bytes * 10 + (1u << 19)) / (1u << 20);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

std::string refusalOf(std::string_view fileName, std::span<const uint8_t> head, uint64_t size) {
  const std::optional<AttachmentKind> named = kindOfName(fileName);
  if (!named) return "not a kind of file that can be attached: only " + kindsTaken();
  // A file one byte over the limit also shows as "50.0 MB", so the exact count of bytes is needed
  // to tell it from the limit.
  if (size > kAttachmentLimit)
    return "too large to attach: " + sizeText(size) + " (" + std::to_string(size) + " bytes), the limit is " +
           sizeText(kAttachmentLimit);
  const std::optional<AttachmentKind> found = kindOfContent(head);
  // Content of no known kind is an empty optional, which also differs from the named kind and is
  // refused.
  if (found != named)
    return "not a " + std::string(kindName(*named)) + " file" +
           (found ? " (it is a " + std::string(kindName(*found)) + " file)" : std::string()) +
           ": its content is not what its name says";
  return {};
}

}  // namespace domira
