#pragma once
// vundroctl commands register themselves here, one file per command.
#include <functional>
#include <string>
#include <vector>

namespace vundro::cli {

// A command gets its own arguments (without the program and command names) and returns the exit status.
using CommandFn = std::function<int(const std::vector<std::string>& args)>;

struct Command {
  std::string name;
  std::string usage;  // one line: arguments and what it does
  CommandFn run;
};

std::vector<Command>& Commands();

struct CommandRegistrar {
  CommandRegistrar(std::string name, std::string usage, CommandFn run) {
    Commands().push_back({std::move(name), std::move(usage), std::move(run)});
  }
};

}  // namespace vundro::cli
