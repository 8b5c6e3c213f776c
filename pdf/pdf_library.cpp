#include "pdf/pdf_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "pdf/pdf_renderer.h"

namespace domira {
namespace {

constexpr const char* kLibraryName = "libdomira-pdf.so";

std::filesystem::path programFolder() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

const PdfLibrary& load() {
  std::vector<std::string> places;
  if (const std::filesystem::path folder = programFolder(); !folder.empty()) {
    places.push_back(folder / kLibraryName);
    places.push_back(folder / DOMIRA_PDF_LIBRARY_FROM_PROGRAM / kLibraryName);
  }
  places.push_back(kLibraryName);
  std::string why;
  for (const std::string& place : places) {
    const bool path = place.find('/') != std::string::npos;
    if (path && ::access(place.c_str(), F_OK) != 0) continue;
    void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      if (const char* error = ::dlerror(); error && (path || why.empty())) why = error;
      continue;
    }
    if (auto entry = reinterpret_cast<PdfLibraryEntry>(::dlsym(handle, kPdfLibraryEntry))) return *entry();
    why = place + " is not DOMIRA's PDF library";
    ::dlclose(handle);
  }
  std::string looked;
  for (const std::string& place : places) looked += (looked.empty() ? "" : ", ") + place;
  throw PdfLibraryMissing("the PDF library cannot be loaded (looked for " + looked + (why.empty() ? "" : ": " + why) +
                          ")");
}

}  // namespace

const PdfLibrary& pdfLibrary() {
  // Loaded once and never unloaded; a failed load is tried again at the next PDF.
  static const PdfLibrary* const library = &load();
  return *library;
}

std::unique_ptr<PdfRenderer> makePdfRenderer(const Paper& paper, PdfSink sink, const std::string& title) {
  return pdfLibrary().renderer(paper, std::move(sink), title);
}

std::array<uint32_t, 256> printerFontGlyphs() { return pdfLibrary().printerFontGlyphs(); }

}  // namespace domira
