// The developers' notice box: formatted, cut to what its 260-character buffer holds.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui.h"

namespace vundro {
namespace {

// Concatenates n copies, here of multi-byte characters.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each é is two UTF-8 bytes but one UTF-16 unit, so 300 of them are cut to 259. Each clef is two
// units, so 129 of them fill 258; a 130th would need units 259 and 260 and is dropped whole.
TEST(ShowInfoBox, FormatsAndCutsTo259Characters) {
  const std::string e = "\xC3\xA9";             // one UTF-16 unit
  const std::string clef = "\xF0\x9D\x84\x9E";  // two units: never cut in half
  struct Case {
    std::string text;
    std::string shown;
  } const cases[] = {
      {"short", "short"},
      {std::string(259, 'a'), std::string(259, 'a')},
      {std::string(300, 'a'), std::string(259, 'a')},
      {Repeat(e, 300), Repeat(e, 259)},
      {Repeat(clef, 130), Repeat(clef, 129)},
  };
  for (const Case& c : cases) {
    RecordingUi ui;
    ScopedUi scoped(ui);
    // The text goes in through %s, so it is shown as it is and not read as a format.
    ShowInfoBox("%s", c.text.c_str());
    const auto calls = ui.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, c.shown);
    EXPECT_EQ(calls[0].caption, "Info");
    EXPECT_EQ(calls[0].style, kMbOk | kMbIconInformation);
    EXPECT_EQ(calls[0].window, 0u);
  }
  RecordingUi ui;
  ScopedUi scoped(ui);
  // Formatting follows printf: %04x of 0x3389 gives 3389.
  ShowInfoBox("Sensor %04x is not supported", 0x3389);
  EXPECT_EQ(ui.Boxes(), std::vector<std::string>{"Sensor 3389 is not supported"});
}

}  // namespace
}  // namespace vundro
