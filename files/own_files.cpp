/*
 * Compares a name, whole and case-sensitively, with those derived from kFiles, once any ending a
 * kept original carries is cut off.
 */
#include "files/own_files.h"

#include "data/layouts.h"

namespace domira {

namespace {

bool isFileOfTheEight(std::string_view name) {
  for (const FileDef& def : kFiles) {
    if (name == def.diskName) return true;
    for (const char* extension : {".DAT.new", ".K01", ".JNL"})
      if (name == siblingName(def, extension)) return true;
    if (def.hasMemo && name == siblingName(def, ".MEM")) return true;
  }
  return false;
}

}  // namespace

bool isOwnFileName(std::string_view name) {
  constexpr std::string_view kKept = ".damaged-";
  // "ITEMS.DAT.damaged-1" is judged as "ITEMS.DAT"; what follows the mark is not looked at.
  if (const size_t kept = name.find(kKept); kept != std::string_view::npos) name = name.substr(0, kept);
  return isFileOfTheEight(name);
}

}  // namespace domira
