// vundroctl definitions [program folder]: checks definition files without hardware.
#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/command.h"
#include "cli/definition_report.h"
#include "platform/system.h"

namespace vundro::cli {
namespace {

int Run(const std::vector<std::string>& args) {
  const std::string folder = args.empty() ? GetExeDir() : args[0];
  std::string json;
  if (ReportDefinitions(folder, json) != 0) {
    std::fprintf(stderr, "vundroctl: no such folder: %s\n", folder.c_str());
    return 1;
  }
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);  // the same bytes as the native tool
#endif
  std::fwrite(json.data(), 1, json.size(), stdout);
  return 0;
}

const CommandRegistrar kDefinitions("definitions",
                                    "[program folder]  read the Dev tree as the program does; JSON report", Run);

}  // namespace
}  // namespace vundro::cli
