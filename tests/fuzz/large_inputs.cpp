// The huge hand-made inputs: a 200 MB cfg.ini and a definition with one 5 MB line. Each is
// written to the folder given, then loaded by the program's own reader in a child process;
// the time and the child's peak memory are printed. Fails when a load does not end within its
// time bound, goes over its memory bound, or does not give the expected values.
//   large_inputs <scratch folder>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/globals.h"
#include "catalogue/catalogue.h"
#include "catalogue/sensors.h"
#include "fuzz_support.h"

using namespace vundro;

namespace {

constexpr size_t kMB = 1024 * 1024;

// Runs the load in a child; true when it exits 0 within the bounds.
bool Measure(const char* what, int maxSeconds, long maxPeakMB, const std::function<bool()>& load) {
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    alarm(static_cast<unsigned>(maxSeconds));  // a hang ends the child
    std::_Exit(load() ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return false;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peakMB = usage.ru_maxrss / 1024;
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && peakMB <= maxPeakMB;
  std::printf("%-44s %7.2f s  peak %5ld MB  %s\n", what, seconds, peakMB,
              ok ? "ok" : (WIFSIGNALED(status) ? "KILLED" : "FAILED"));
  return ok;
}

// Writes a file in a child, so that the memory the writing takes is not counted to the loads
// (a forked child starts with its parent's pages).
void Generate(const std::function<void()>& write) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    write();
    std::_Exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: large_inputs <scratch folder>\n");
    return 2;
  }
  const std::filesystem::path root = std::filesystem::absolute(argv[1]);
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "cfg");
  OverrideUserFolders(root.string(), root.string());
  bool ok = true;

  // cfg.ini of 200 MB: the keys the program needs at the start, 200 MB of other keys and one key
  // at the very end. A file that large is not read: every key takes its default (and the
  // missing appdir is reported).
  Generate([&] {
    std::ofstream f(root / "cfg" / "cfg.ini", std::ios::binary);
    f << "[OPT]\r\nTitle=Vundro Sync\r\nappdir=VundroSync\r\n";
    std::string line;
    for (size_t n = 0, written = 0; written < 200 * kMB; ++n) {
      line = "Filler" + std::to_string(n) + "=" + std::string(90, 'x') + "\r\n";
      f << line;
      written += line.size();
    }
    f << "FontSize=17\r\n";
  });
  ok &= Measure("cfg.ini of 200 MB", 20, 512, [&] {
    pfnLog = fuzz::LogNothing;
    RecordingUi ui;
    ScopedUi useUi(ui);
    gszExeDir = (root / "cfg").string() + "/";
    ReadConfig();
    return gVar.pszTitle.empty() && gVar.FontSize == 14 && ui.Boxes() == std::vector<std::string>{"APPDATA=NULL"};
  });

  // A mouse definition whose LedOpt1 line is 5 MB long, and whose name follows it.
  Generate([&] {
    const auto dir = root / "prog" / "Dev" / "ms" / "Big";
    std::filesystem::create_directories(dir);
    std::ofstream f(dir / "Big.ini", std::ios::binary);
    f << "[OPT]\r\nDevNo=3A2D,5014,0,0,0,0,0,0\r\nDevFlag=2\r\nLedOpt1=";
    std::string chunk;
    for (int i = 0; i < 1000; ++i) chunk += "1F,";
    for (size_t written = 0; written < 5 * kMB; written += chunk.size()) f << chunk;
    f << "\r\nName=Big\r\n";
  });
  ok &= Measure("definition with one 5 MB line", 60, 1024, [&] {
    pfnLog = fuzz::LogNothing;
    BuildSensorTables();
    RecordingUi ui;
    ScopedUi useUi(ui);
    CSupportDevList list;
    ScanDefinitions((root / "prog").string() + "/", list);
    const bool read = list.GetCount() == 1 && list.GetTail()->Name == "Big";
    list.RemoveAll();
    return read;
  });

  std::filesystem::remove_all(root);
  return ok ? 0 : 1;
}
