#pragma once
// Reads small definition files written into a temporary program folder.
#include <gtest/gtest.h>

#include <stdexcept>

#include <string>
#include <vector>

#include "base/config.h"
#include "catalogue/catalogue.h"
#include "catalogue/sensors.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "test_support.h"

namespace vundro::test {

class DefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildSensorTables();
    gVar.OnlyShow.clear();
  }
  void TearDown() override { gVar.OnlyShow.clear(); }

  // A file in the temporary folder, named with the platform's separator.
  std::string WriteFile(const std::string& name, const std::string& body) {
    dir.Write(name, body);
    std::string path = dir.Dir() + name;
    for (char& c : path)
      if (c == '/') c = kPathSep;
    return path;
  }
  // Reads one file with the reader and returns the definition it appended, or null.
  const DeviceDefinition* Read(DefinitionReader reader, const std::string& body, const std::string& name = "d.ini") {
    const int before = list.GetCount();
    reader(WriteFile(name, body), list);
    return list.GetCount() > before ? list.GetTail() : nullptr;
  }
  const MouseCaps& ReadMouse(const std::string& body) {
    const DeviceDefinition* d = Read(ReadMouseIni, body);
    if (!d) throw std::runtime_error("no definition");
    return d->pCaps->mouse;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const DeviceDefinition* d : list.Items()) names.push_back(d->Name);
    return names;
  }

  TempDir dir;
  RecordingUi ui;
  ScopedUi scopedUi{ui};
  CSupportDevList list;
};

}  // namespace vundro::test
