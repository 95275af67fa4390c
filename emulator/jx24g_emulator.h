#pragma once
// The device side of the JX 2.4 GHz mouse: a JX mouse of variant 5 (8-byte command report,
// 520-byte data report with ID 0x08) that answers on product 0x002E over its cable or on
// 0x002F through its receiver. Through the receiver the mouse may be out of reach: the receiver
// still answers, reports the link down to the online query and cannot pass a settings block
// on. The wired mouse is always linked.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "jx_mouse_emulator.h"

namespace vundro::emu {

constexpr uint16_t kJx24gEmulatedVid = 0x258A;
constexpr uint16_t kJx24gEmulatedWiredPid = 0x002E;
constexpr uint16_t kJx24gEmulatedReceiverPid = 0x002F;

class Jx24gEmulator : public JxMouseEmulator {
 public:
  // setup.variant is taken as 5; setup.deviceCode is what the device code query answers.
  Jx24gEmulator(uint16_t vid, uint16_t pid, std::string name, JxMouseSetup setup);

  bool ThroughReceiver() const { return pid() == kJx24gEmulatedReceiverPid; }
  // Switches the mouse behind the receiver off (true) or on; state.offline holds it.
  void SetOffline(bool offline);
  // What the online query answers (a1, a2) instead of what the link gives; nothing: the link.
  void SetLinkAnswer(std::optional<std::pair<uint8_t, uint8_t>> answer);
  // Every command answer becomes junk: another report ID and bytes that mean nothing.
  void SetJunkAnswers(bool junk);
  // Online queries received.
  int OnlineChecks() const;

  bool OnSetFeature(int interfaceIndex, const uint8_t* data, size_t length) override;
  bool OnGetFeature(int interfaceIndex, uint8_t* data, size_t length) override;
  std::string DescribeState() const override;
  const char* Family() const override { return "JX 2.4 GHz mouse"; }

 protected:
  // The cable addresses the first block, the receiver the second.
  int ShownBlockLocked() const override { return ThroughReceiver() ? 1 : 0; }

 private:
  bool LinkedLocked() const { return !ThroughReceiver() || !state.offline; }

  // Guarded by the system lock: hooks run with it, accessors take it.
  uint8_t lastCommand_ = 0;
  int onlineChecks_ = 0;
  std::optional<std::pair<uint8_t, uint8_t>> linkAnswer_;
  bool junk_ = false;
};

}  // namespace vundro::emu
