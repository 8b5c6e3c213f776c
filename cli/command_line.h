// The command line of the program: the data directory option, --help and --version, and
// the commands of the table. With no command it runs the full-screen program.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace domira::cli {

// The data directory, made when it is named but missing; throws when it cannot be.
using DataDirectory = std::function<std::filesystem::path()>;
// Runs the full-screen program; returns the exit code. It asks for the data directory
// only once it knows the terminal can show the program, so that a refusal makes nothing.
using FullScreenProgram = std::function<int(const DataDirectory& dataDirectory)>;

// Parses the arguments (without the program name) and does what they ask; returns the
// exit code. `dataFromEnvironment` is the value of DOMIRA_DATA (null when unset).
int runCommandLine(const std::vector<std::string>& arguments, const char* dataFromEnvironment,
                   const FullScreenProgram& fullScreen, std::FILE* out, std::FILE* err);

// The usage that --help prints.
std::string usageText();

}  // namespace domira::cli
