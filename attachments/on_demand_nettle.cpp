// libnettle's SHA-256, which only attaching and checking attachments call, loaded the
// first time it is called rather than at every start. Each function the program calls is
// defined here under its own name and hands the call to the library's own; one used
// and not defined here fails the link ("undefined reference").
#include <nettle/sha2.h>

#include "pc/program_module.h"

namespace {

// By the name its Debian package installs it under.
constexpr const char* kNettle = "libnettle.so.8";

}  // namespace

void nettle_sha256_init(sha256_ctx* ctx) {
  static const auto function = domira::libraryFunction<decltype(&nettle_sha256_init)>(kNettle, "nettle_sha256_init");
  function(ctx);
}

void nettle_sha256_update(sha256_ctx* ctx, size_t length, const uint8_t* data) {
  static const auto function =
      domira::libraryFunction<decltype(&nettle_sha256_update)>(kNettle, "nettle_sha256_update");
  function(ctx, length, data);
}

void nettle_sha256_digest(sha256_ctx* ctx, size_t length, uint8_t* digest) {
  static const auto function =
      domira::libraryFunction<decltype(&nettle_sha256_digest)>(kNettle, "nettle_sha256_digest");
  function(ctx, length, digest);
}
