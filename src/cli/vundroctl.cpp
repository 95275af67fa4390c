// vundroctl: checks definition files, dumps profile files, lists HID interfaces.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vundroctl <command> [arguments]\n"
               "commands:\n"
               "  version              print the program version\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string cmd = argv[1];
  if (cmd == "version") {
    std::printf("vundroctl 1.0.0\n");
    return 0;
  }
  return Usage();
}
