// The parts of the program kept in shared libraries of their own (the PDF library, the
// picture library), each loaded the first time it is needed, so that the start, --version
// and every command that does not need one loads none of it, nor the libraries it brings;
// and in the same way the libraries of the system that only some commands call.
//
// A module is looked for beside the program (the build tree), then where `cmake --install`
// puts it (LIBDIR/domira beside BINDIR/domira), then by its name alone (a test that links
// it has it loaded already). It stays loaded for the process, as a library the program
// linked would.
#pragma once

#include <stdexcept>

namespace domira {

// The module is not where the program was installed, or cannot be loaded; the text says
// where it was looked for and why it failed.
struct ModuleMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The address of `entry`, the function the module `fileName` exports; `what` names the
// module in the message ("PDF library"). Throws ModuleMissing.
void* moduleEntry(const char* fileName, const char* entry, const char* what);

// The one object a module gives, from its entry `const Interface* entry()`.
template <class Interface>
const Interface& moduleObject(const char* fileName, const char* entry, const char* what) {
  using Entry = const Interface* (*)();
  return *reinterpret_cast<Entry>(moduleEntry(fileName, entry, what))();
}

// A function of a library of the system that few runs need (libarchive, libnettle, the
// terminal database), by the name its Debian package installs the library under
// ("libnettle.so.8"): the library is loaded the first time, then stays. Throws
// ModuleMissing when the library or the function is not there.
void* libraryFunction(const char* library, const char* name);

template <class Function>
Function libraryFunction(const char* library, const char* name) {
  return reinterpret_cast<Function>(libraryFunction(library, name));
}

}  // namespace domira
