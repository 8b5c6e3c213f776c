// A command of the command line (`domira export ...`, `domira check`, ...). Each command is
// one file in this folder that makes its Command, named once in the table of
// command_table.cpp; the command line parses its arguments, takes the directory lock and
// runs it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "exchange/failure.h"
#include "pc/output_place.h"

namespace CLI {
class App;
}

namespace domira::cli {

// Exit codes of every command.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// What a command works with once its arguments are parsed and the data directory is locked.
struct CommandRun {
  std::filesystem::path dataDirectory;
  std::FILE* out;  // the command's result, unless it writes to a file it was given
  std::FILE* err;  // messages, each written as "domira: ..."
  OwnFiles own;    // the directory's own files, which no output may land on
};

using exchange::CommandFailed;
using exchange::message;

// Wrong usage found after the parse (a register that does not exist, ...): exit 2.
struct WrongUsage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One line of the usage that --help prints.
struct UsageLine {
  std::string_view synopsis;  // such as "backup FILE"
  std::string_view summary;   // what it does, briefly
};

class Command {
 public:
  virtual ~Command() = default;
  // The word that names the command on the command line.
  virtual std::string_view name() const = 0;
  // Its lines of the usage, and notes printed under the list of commands (may be empty).
  virtual std::span<const UsageLine> usage() const = 0;
  virtual std::string_view notes() const { return {}; }
  // Declares the command's arguments and options on its own subcommand, bound to members
  // that run() reads.
  virtual void declare(CLI::App& command) = 0;
  // Runs the command with the directory lock held; returns the exit code (or throws
  // CommandFailed / WrongUsage).
  virtual int run(const CommandRun& run) = 0;
};

}  // namespace domira::cli
