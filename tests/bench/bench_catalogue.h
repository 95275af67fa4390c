#pragma once
// Catalogues of any size for the benchmarks: copies of the shipped models of all four families
// under new VIDs, PIDs and names. The JX keyboard is left out: its driver opens nothing, so
// every copy of it would count as an attached device.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vundro::bench {

struct ShippedModel {
  std::string family;  // ms, kb, fan, headset
  std::string name;    // folder and file name
  std::string text;
};

inline std::vector<ShippedModel> ReadShippedModels(const std::filesystem::path& devDir) {
  std::vector<ShippedModel> models;
  for (const char* family : {"ms", "kb", "fan", "headset"}) {
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(devDir / family))
      if (entry.is_directory()) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
      const std::string name = folder.filename().string();
      std::ifstream in(folder / (name + ".ini"), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.empty() || text.find("DevFlag=") == std::string::npos) continue;
      // JX keyboards carry a DevFlag below 65536.
      const size_t flag = text.find("\nDevFlag=");
      if (family == std::string("kb") && std::strtol(text.c_str() + flag + 9, nullptr, 10) < 65536) continue;
      models.push_back({family, name, text});
    }
  }
  return models;
}

// The model's text with DevNo's VID and PID and the Name replaced.
inline std::string CopyOfModel(const ShippedModel& model, int index) {
  std::istringstream in(model.text);
  std::string out, line;
  char id[32];
  // PID 0 would be an unassigned identity: the PIDs count from 1.
  std::snprintf(id, sizeof id, "7B%02X,%04X", ((index + 1) >> 16) & 0xFF, (index + 1) & 0xFFFF);
  while (std::getline(in, line)) {
    if (line.rfind("DevNo=", 0) == 0) {
      const size_t second = line.find(',', line.find(',') + 1);
      line = "DevNo=" + std::string(id) + (second == std::string::npos ? "" : line.substr(second));
    } else if (line.rfind("Name=", 0) == 0) {
      line = "Name=Bench " + model.name + " " + std::to_string(index);
    }
    out += line + "\n";
  }
  return out;
}

// Writes count definitions below programDir/Dev/<family>/B<index>/B<index>.ini, cycling through
// the models; an icon beside each when one is given.
inline void WriteBenchDefinitions(const std::filesystem::path& programDir, const std::vector<ShippedModel>& models,
                                  int count, const std::string& iconBytes = {}) {
  for (int i = 0; i < count; ++i) {
    const ShippedModel& model = models[static_cast<size_t>(i) % models.size()];
    const std::string name = "B" + std::to_string(100000 + i);
    const auto folder = programDir / "Dev" / model.family / name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (name + ".ini"), std::ios::binary) << CopyOfModel(model, i);
    if (!iconBytes.empty()) std::ofstream(folder / "icon.png", std::ios::binary) << iconBytes;
  }
}

}  // namespace vundro::bench
