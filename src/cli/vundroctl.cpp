// vundroctl: checks definition files, dumps profile files, lists HID interfaces.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"
#include "platform/system.h"

namespace vundro::cli {

// A function-local static, so registrars such as kVersion below can add to it during static
// initialisation without depending on the order in which files are initialised.
std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

namespace {

// Sorts a copy by name, so Commands() keeps its registration order. Returns 2, the status for a
// wrong call.
int Usage() {
  std::fprintf(stderr, "usage: vundroctl <command> [arguments]\ncommands:\n");
  auto cmds = Commands();
  std::sort(cmds.begin(), cmds.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
  for (const auto& c : cmds) std::fprintf(stderr, "  %-12s %s\n", c.name.c_str(), c.usage.c_str());
  return 2;
}

const CommandRegistrar kVersion("version", "print the program version", [](const std::vector<std::string>&) {
  std::printf("vundroctl %s\n", VUNDRO_VERSION);
  return 0;
});

}  // namespace
}  // namespace vundro::cli

int main(int argc, char** argv) {
  using namespace vundro::cli;
  // Done before any command runs, so every library loaded later comes from the system folder.
  vundro::LoadLibrariesFromSystemFolderOnly();
  if (argc < 2) return Usage();
  const std::string name = argv[1];
  for (const auto& c : Commands())
    if (c.name == name) return c.run(std::vector<std::string>(argv + 2, argv + argc));
  // Named first: the usage alone does not say what was wrong.
  std::fprintf(stderr, "vundroctl: unknown command '%s'\n", name.c_str());
  return Usage();
}
