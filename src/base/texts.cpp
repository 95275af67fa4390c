/*
 * Defines every language text variable and fills them from an XML language file. BuildEntries
 * pairs each key with the address of its variable, and TextEntries keeps that list after the first
 * call. LoadTexts walks the list and gives each variable the character data found under the
 * top-level "config" element. Numbered keys come from AddNumbered, which builds them from a
 * pattern and a first number. Until LoadTexts runs every text is empty, and VersionLabel reads
 * tc_version and gVar.Ver anew at each call.
 */
#include "base/texts.h"

#include "base/config.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace vundro {

// Each variable's name is also its key in the file, because BuildEntries turns the identifier into
// the key string, so renaming a variable changes the key it reads.
std::string tc_title, tc_mutex, tc_config, tc_exit, tc_version, tc_web, tc_restore, tc_ok, tc_cancel, tc_apply,
    tc_protitle, tc_tips2, tc_macro, tc_macro_stop, tc_macro_start, tc_macro_list, tc_macro_key_list, tc_macro_auto,
    tc_macro_loop, tc_macro_loop1, tc_macro_loop2, tc_macro_loop3;
std::array<std::string, 25> tc_macro_msg;
std::string tc_click, tc_menu, tc_middle, tc_forward, tc_back, tc_scrollup, tc_scrolldown, tc_dclick, tc_mac_def,
    tc_key_off, tc_combokey, tc_media, tc_snipe, tc_reportsw, tc_three, tc_rgb, tc_rgbsw, tc_stroke, tc_mdsw, tc_titlt1,
    tc_titlt2, tc_dpi, tc_dpiadd, tc_dpisub, tc_dpiloop, tc_customkey, tc_hz, tc_fire, tc_fire1, tc_fire2, tc_fire3,
    tc_PL, tc_stop, tc_pre_media, tc_next_media, tc_vol_up, tc_vol_dw, tc_mute, tc_kbmedia_stop, tc_kbmedia_search,
    tc_kbmedia_mail, tc_kbmedia_main, tc_kbmedia_explore, tc_kbmedia_cal, tc_kbmedia_refresh, tc_kbmedia_favor,
    tc_kbmedia_msel;
std::array<std::string, 30> tc_msg;
std::array<std::string, 5> tc_direct;
std::array<std::string, 21> tc_ms;
std::array<std::string, 7> tc_kb;
std::array<std::string, 40> tc_led;
std::array<std::string, 15> tc_adv_str;
std::array<std::string, 4> tc_hw;
std::string tc_brightness, tc_speed, tc_fixline, tc_debounce;
std::array<std::string, 5> tc_sys_str;
std::string tc_apply_failed, tc_custom_colour;
std::string tc_no_device_start;
std::string tc_tray_resume, tc_tray_arrival, tc_tray_autostart, tc_tray_failed;
std::string tc_tray_lights_out, tc_tray_lights_on, tc_tray_dark_screen, tc_tray_dark_lock, tc_tray_dark_sleep,
    tc_tray_dark_shutdown;
std::string tc_tray_rename, tc_tray_by_program, tc_tray_rule_for, tc_rename_prompt, tc_rename_empty, tc_rename_long,
    tc_rename_bad;
std::string tc_tray_language;
std::string tc_start_closing, tc_start_starting, tc_start_tool_busy, tc_start_no_window, tc_shutdown_reason;

// Only the first "%s" is replaced, and value goes in as it is, so a "%s" inside value is not
// expanded again; "Rule for %s" with "app.exe" gives "Rule for app.exe", and a text without "%s"
// comes back unchanged.
std::string FillText(const std::string& text, const std::string& value) {
  const size_t at = text.find("%s");
  if (at == std::string::npos) return text;
  return text.substr(0, at) + value + text.substr(at + 2);
}

namespace {

// Appends N entries, pairing element k with the key Format builds from pattern and first + k; with
// "tc_msg%d" and first 1, tc_msg[0] gets tc_msg1 and tc_msg[29] gets tc_msg30.
template <size_t N>
void AddNumbered(std::vector<TextEntry>& out, const char* pattern, int first, std::array<std::string, N>& texts) {
  for (size_t k = 0; k < N; ++k) out.push_back({Format(pattern, first + static_cast<int>(k)), &texts[k]});
}

// The entries point at namespace-scope variables, so the pointers stay valid for the program's
// life; the order of pushes is the reading order TextEntries hands out.
std::vector<TextEntry> BuildEntries() {
  std::vector<TextEntry> e;
// The comma operator below only chains several pushes into one statement; each push still runs in
// order from left to right.
#define VUNDRO_TEXT(name) e.push_back({#name, &(name)})
  VUNDRO_TEXT(tc_title), VUNDRO_TEXT(tc_mutex), VUNDRO_TEXT(tc_config), VUNDRO_TEXT(tc_exit);
  VUNDRO_TEXT(tc_version), VUNDRO_TEXT(tc_web), VUNDRO_TEXT(tc_restore), VUNDRO_TEXT(tc_ok);
  VUNDRO_TEXT(tc_cancel), VUNDRO_TEXT(tc_apply), VUNDRO_TEXT(tc_protitle), VUNDRO_TEXT(tc_tips2);
  VUNDRO_TEXT(tc_macro), VUNDRO_TEXT(tc_macro_stop), VUNDRO_TEXT(tc_macro_start), VUNDRO_TEXT(tc_macro_list);
  VUNDRO_TEXT(tc_macro_key_list), VUNDRO_TEXT(tc_macro_auto), VUNDRO_TEXT(tc_macro_loop);
  VUNDRO_TEXT(tc_macro_loop1), VUNDRO_TEXT(tc_macro_loop2), VUNDRO_TEXT(tc_macro_loop3);
  AddNumbered(e, "tc_macro_msg%d", 1, tc_macro_msg);
  VUNDRO_TEXT(tc_click), VUNDRO_TEXT(tc_menu), VUNDRO_TEXT(tc_middle), VUNDRO_TEXT(tc_forward);
  VUNDRO_TEXT(tc_back), VUNDRO_TEXT(tc_scrollup), VUNDRO_TEXT(tc_scrolldown), VUNDRO_TEXT(tc_dclick);
  VUNDRO_TEXT(tc_mac_def), VUNDRO_TEXT(tc_key_off), VUNDRO_TEXT(tc_combokey), VUNDRO_TEXT(tc_media);
  VUNDRO_TEXT(tc_snipe), VUNDRO_TEXT(tc_reportsw), VUNDRO_TEXT(tc_three), VUNDRO_TEXT(tc_rgb);
  VUNDRO_TEXT(tc_rgbsw), VUNDRO_TEXT(tc_stroke), VUNDRO_TEXT(tc_mdsw), VUNDRO_TEXT(tc_titlt1);
  VUNDRO_TEXT(tc_titlt2), VUNDRO_TEXT(tc_dpi), VUNDRO_TEXT(tc_dpiadd), VUNDRO_TEXT(tc_dpisub);
  VUNDRO_TEXT(tc_dpiloop), VUNDRO_TEXT(tc_customkey), VUNDRO_TEXT(tc_hz), VUNDRO_TEXT(tc_fire);
  VUNDRO_TEXT(tc_fire1), VUNDRO_TEXT(tc_fire2), VUNDRO_TEXT(tc_fire3), VUNDRO_TEXT(tc_PL);
  VUNDRO_TEXT(tc_stop), VUNDRO_TEXT(tc_pre_media), VUNDRO_TEXT(tc_next_media), VUNDRO_TEXT(tc_vol_up);
  VUNDRO_TEXT(tc_vol_dw), VUNDRO_TEXT(tc_mute), VUNDRO_TEXT(tc_kbmedia_stop), VUNDRO_TEXT(tc_kbmedia_search);
  VUNDRO_TEXT(tc_kbmedia_mail), VUNDRO_TEXT(tc_kbmedia_main), VUNDRO_TEXT(tc_kbmedia_explore);
  VUNDRO_TEXT(tc_kbmedia_cal), VUNDRO_TEXT(tc_kbmedia_refresh), VUNDRO_TEXT(tc_kbmedia_favor);
  VUNDRO_TEXT(tc_kbmedia_msel);
  AddNumbered(e, "tc_msg%d", 1, tc_msg);
  AddNumbered(e, "tc_direct%d", 1, tc_direct);
  AddNumbered(e, "tc_ms%d", 1, tc_ms);
  AddNumbered(e, "tc_kb%d", 1, tc_kb);
  // tc_led alone starts counting at 0, so tc_led[0] holds tc_led0 and tc_led[39] holds tc_led39.
  AddNumbered(e, "tc_led%d", 0, tc_led);
  AddNumbered(e, "tc_adv_str%d", 1, tc_adv_str);
  AddNumbered(e, "tc_hw%d", 1, tc_hw);
  VUNDRO_TEXT(tc_brightness), VUNDRO_TEXT(tc_speed), VUNDRO_TEXT(tc_fixline), VUNDRO_TEXT(tc_debounce);
  AddNumbered(e, "tc_sys_str%d", 1, tc_sys_str);
  VUNDRO_TEXT(tc_apply_failed), VUNDRO_TEXT(tc_custom_colour), VUNDRO_TEXT(tc_no_device_start);
  VUNDRO_TEXT(tc_tray_resume), VUNDRO_TEXT(tc_tray_arrival), VUNDRO_TEXT(tc_tray_autostart);
  VUNDRO_TEXT(tc_tray_failed);
  VUNDRO_TEXT(tc_tray_lights_out), VUNDRO_TEXT(tc_tray_lights_on), VUNDRO_TEXT(tc_tray_dark_screen);
  VUNDRO_TEXT(tc_tray_dark_lock), VUNDRO_TEXT(tc_tray_dark_sleep), VUNDRO_TEXT(tc_tray_dark_shutdown);
  VUNDRO_TEXT(tc_tray_rename), VUNDRO_TEXT(tc_tray_by_program), VUNDRO_TEXT(tc_tray_rule_for);
  VUNDRO_TEXT(tc_rename_prompt), VUNDRO_TEXT(tc_rename_empty), VUNDRO_TEXT(tc_rename_long), VUNDRO_TEXT(tc_rename_bad);
  VUNDRO_TEXT(tc_tray_language);
  VUNDRO_TEXT(tc_start_closing), VUNDRO_TEXT(tc_start_starting), VUNDRO_TEXT(tc_start_tool_busy),
      VUNDRO_TEXT(tc_start_no_window);
  VUNDRO_TEXT(tc_shutdown_reason);
#undef VUNDRO_TEXT
  return e;
}

}  // namespace

// Built on the first call and reused afterwards, so every caller walks the same entries with the
// same addresses.
const std::vector<TextEntry>& TextEntries() {
  static const std::vector<TextEntry> entries = BuildEntries();
  return entries;
}

// A child that exists with no text and a child that is missing both give an empty string, so
// callers cannot tell the two apart.
std::string GetText(const XmlDocument& doc, std::string_view parent, std::string_view key) {
  const XmlElement* top = doc.FindTopElement(parent);
  if (!top) return {};
  const XmlElement* child = top->FindChild(key);
  return child ? child->text : std::string();
}

void LoadTexts(const std::string& path) {
  XmlDocument doc;
  doc.Load(path);  // a document that does not load answers every key with an empty text
  // Every variable is assigned, so loading a second file replaces all texts, and any key the new
  // file lacks becomes empty.
  for (const TextEntry& entry : TextEntries()) *entry.text = GetText(doc, "config", entry.key);
  // This runs after the loop so that the fallback survives the empty answer the loop gives for a
  // missing key.
  if (tc_hz.empty()) tc_hz = "Hz";
}

// Joins the two with a space and cuts the result to 49 UTF-16 units; with tc_version "Version" and
// Ver "abc" it gives "Version abc".
std::string VersionLabel() {
  return gVar.Ver.empty() ? std::string() : TruncateUtf16Units(tc_version + " " + gVar.Ver, 49);
}

}  // namespace vundro
