/*
 * Adds the receiver link to the JX mouse emulator. The feature hooks defer to the base class
 * first. They then refuse settings blocks while the mouse is out of reach, count online queries,
 * and rewrite the command answer with the link state, a set link answer or junk. The setters take
 * the system lock, because the hooks run under it.
 */
#include "jx24g_emulator.h"

#include "platform/text.h"

namespace vundro::emu {
namespace {

constexpr uint8_t kOnlineCommand = 0x80;

// The variant is forced before the base constructor runs, because that constructor sizes the
// command report by it.
JxMouseSetup AsVariant5(JxMouseSetup setup) {
  setup.variant = 5;
  return setup;
}

}  // namespace

Jx24gEmulator::Jx24gEmulator(uint16_t vid, uint16_t pid, std::string name, JxMouseSetup setup)
    : JxMouseEmulator(vid, pid, std::move(name), AsVariant5(setup)) {}

void Jx24gEmulator::SetOffline(bool offline) {
  Locked([&] { state.offline = offline; });
}

void Jx24gEmulator::SetLinkAnswer(std::optional<std::pair<uint8_t, uint8_t>> answer) {
  Locked([&] { linkAnswer_ = answer; });
}

void Jx24gEmulator::SetJunkAnswers(bool junk) {
  Locked([&] { junk_ = junk; });
}

int Jx24gEmulator::OnlineChecks() const {
  return Locked([&] { return onlineChecks_; });
}

bool Jx24gEmulator::OnSetFeature(int interfaceIndex, const uint8_t* data, size_t length) {
  // A block for a mouse the receiver cannot reach goes nowhere.
  if (interfaceIndex == kJxDataInterface && !LinkedLocked()) return false;
  // The base validates first, so lastCommand_ and the online count change only for reports it
  // accepted.
  if (!JxMouseEmulator::OnSetFeature(interfaceIndex, data, length)) return false;
  if (interfaceIndex == kJxCommandInterface) {
    lastCommand_ = data[1];
    if (lastCommand_ == kOnlineCommand) ++onlineChecks_;
  }
  return true;
}

bool Jx24gEmulator::OnGetFeature(int interfaceIndex, uint8_t* data, size_t length) {
  if (!JxMouseEmulator::OnGetFeature(interfaceIndex, data, length)) return false;
  if (interfaceIndex != kJxCommandInterface) return true;
  if (junk_) {
    // Junk overwrites every byte, including the report ID at data[0].
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(0xE7 ^ (i * 0x3B));
    return true;
  }
  if (lastCommand_ == kOnlineCommand) {
    const bool linked = LinkedLocked();
    // Without a set answer, the pair is 1,1 when linked and 0,0 when the receiver's mouse is
    // offline.
    const auto answer = linkAnswer_.value_or(std::pair<uint8_t, uint8_t>(linked, linked));
    data[2] = answer.first;
    data[3] = answer.second;
  }
  return true;
}

std::string Jx24gEmulator::DescribeState() const {
  const std::string base = DescribeBlocks();
  const bool dark = ShowsDark();
  return Locked([&] {
    const char* link = !ThroughReceiver() ? "wired"
                       : state.offline    ? "receiver, mouse offline"
                                          : "receiver, mouse online";
    return Format("%s, %s, %d online checks%s", link, base.c_str(), onlineChecks_, dark ? ", dark" : "");
  });
}

}  // namespace vundro::emu
