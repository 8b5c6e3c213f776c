#include "pc/program_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace domira {
namespace {

// Beside the program, and where `cmake --install` puts the modules from there.
std::vector<std::filesystem::path> moduleFolders() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path folder = program.parent_path();
  return {folder, (folder / DOMIRA_MODULES_FROM_PROGRAM).lexically_normal()};
}

}  // namespace

void* moduleEntry(const char* fileName, const char* entry, const char* what) {
  const std::vector<std::filesystem::path> folders = moduleFolders();
  std::vector<std::string> places;
  for (const std::filesystem::path& folder : folders) places.push_back(folder / fileName);
  places.push_back(fileName);  // on the library path, or loaded already
  std::string why;             // of a module found that cannot be loaded
  for (const std::string& place : places) {
    const bool path = place.find('/') != std::string::npos;
    if (path && ::access(place.c_str(), F_OK) != 0) continue;
    void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      // By name alone, not found is all it would say.
      if (const char* error = ::dlerror(); error && path && why.empty()) why = error;
      continue;
    }
    if (void* symbol = ::dlsym(handle, entry)) return symbol;
    if (why.empty()) why = place + " is not DOMIRA's " + what;
    ::dlclose(handle);
  }
  if (!why.empty()) throw ModuleMissing("the " + std::string(what) + " cannot be loaded: " + why);
  const std::string missing = "the " + std::string(what) + " is not installed: " + fileName;
  if (folders.size() < 2) throw ModuleMissing(missing + " is not found");
  throw ModuleMissing(missing + " is in neither " + folders[0].string() + " nor " + folders[1].string());
}

void* libraryFunction(const char* library, const char* name) {
  // Loaded already, this finds it again: the loader counts the loads, and it is never
  // unloaded.
  void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = ::dlerror();
    throw ModuleMissing(std::string(library) + " cannot be loaded" + (error ? std::string(": ") + error : ""));
  }
  if (void* function = ::dlsym(handle, name)) return function;
  throw ModuleMissing(std::string(library) + " has no " + name);
}

}  // namespace domira
