#pragma once
// The language texts: one variable per key of text.xml, filled once by LoadTexts at start-up
// and read everywhere afterwards. A missing key gives an empty text; tc_hz falls back to "Hz".
// Numbered keys go into arrays whose element k holds the k-th number of the key's range
// (tc_msg1 in tc_msg[0], tc_led0 in tc_led[0]).
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vundro {

class XmlDocument;

extern std::string tc_title, tc_mutex, tc_config, tc_exit, tc_version, tc_web, tc_restore, tc_ok, tc_cancel, tc_apply,
    tc_protitle, tc_tips2, tc_macro, tc_macro_stop, tc_macro_start, tc_macro_list, tc_macro_key_list, tc_macro_auto,
    tc_macro_loop, tc_macro_loop1, tc_macro_loop2, tc_macro_loop3;
extern std::array<std::string, 25> tc_macro_msg;  // tc_macro_msg1 .. tc_macro_msg25
extern std::string tc_click, tc_menu, tc_middle, tc_forward, tc_back, tc_scrollup, tc_scrolldown, tc_dclick, tc_mac_def,
    tc_key_off, tc_combokey, tc_media, tc_snipe, tc_reportsw, tc_three, tc_rgb, tc_rgbsw, tc_stroke, tc_mdsw, tc_titlt1,
    tc_titlt2, tc_dpi, tc_dpiadd, tc_dpisub, tc_dpiloop, tc_customkey, tc_hz, tc_fire, tc_fire1, tc_fire2, tc_fire3,
    tc_PL, tc_stop, tc_pre_media, tc_next_media, tc_vol_up, tc_vol_dw, tc_mute, tc_kbmedia_stop, tc_kbmedia_search,
    tc_kbmedia_mail, tc_kbmedia_main, tc_kbmedia_explore, tc_kbmedia_cal, tc_kbmedia_refresh, tc_kbmedia_favor,
    tc_kbmedia_msel;
extern std::array<std::string, 30> tc_msg;  // tc_msg1 .. tc_msg30
// The text of information message number (tc_msg1 is number 1).
inline const std::string& Msg(int number) { return tc_msg[static_cast<size_t>(number - 1)]; }
extern std::array<std::string, 5> tc_direct;    // tc_direct1 .. tc_direct5
extern std::array<std::string, 21> tc_ms;       // tc_ms1 .. tc_ms21
extern std::array<std::string, 7> tc_kb;        // tc_kb1 .. tc_kb7
extern std::array<std::string, 40> tc_led;      // tc_led0 .. tc_led39
extern std::array<std::string, 15> tc_adv_str;  // tc_adv_str1 .. tc_adv_str15
extern std::array<std::string, 4> tc_hw;        // tc_hw1 .. tc_hw4
extern std::string tc_brightness, tc_speed, tc_fixline, tc_debounce;
extern std::array<std::string, 5> tc_sys_str;  // tc_sys_str1 .. tc_sys_str5
// The apply failure ("{devices}" stands for the names), and the custom colour choice.
extern std::string tc_apply_failed, tc_custom_colour;
// No device at start, when the program ends.
extern std::string tc_no_device_start;
// The tray menu's switches: restore after sleep, apply on plug-in, start with Windows.
extern std::string tc_tray_resume, tc_tray_arrival, tc_tray_autostart, tc_tray_failed;
// Lights out: by hand (out and on again) and the switches for the screen, the lock, sleep and
// shut-down.
extern std::string tc_tray_lights_out, tc_tray_lights_on, tc_tray_dark_screen, tc_tray_dark_lock, tc_tray_dark_sleep,
    tc_tray_dark_shutdown;
// Profiles: renaming one (the tray entry, the dialog's question and its refusals), switching by
// the program in front, and a rule for the program in front (%s: its file name).
extern std::string tc_tray_rename, tc_tray_by_program, tc_tray_rule_for, tc_rename_prompt, tc_rename_empty,
    tc_rename_long, tc_rename_bad;
// The tray menu's language list.
extern std::string tc_tray_language;
// Start failures (%s: the title, or the error number) and why shut-down waits.
extern std::string tc_start_closing, tc_start_starting, tc_start_tool_busy, tc_start_no_window, tc_shutdown_reason;
// The text, or the English one when the language file lacks it.
inline std::string TextOr(const std::string& text, const char* english) { return text.empty() ? english : text; }
// The text with its "%s" replaced by value (texts are never used as format strings).
std::string FillText(const std::string& text, const std::string& value);

// Loads text.xml and fills every text variable; a file that cannot be loaded leaves them all
// empty (tc_hz "Hz"). Nothing is shown or logged for a missing or broken file.
void LoadTexts(const std::string& path);
// The window's version label: tc_version of the language in force and the configured Ver, at
// most 49 characters; empty without a Ver.
std::string VersionLabel();

// The character data of the first child named `key` of the top-level element named `parent`;
// empty when either is missing.
std::string GetText(const XmlDocument& doc, std::string_view parent, std::string_view key);

// Every text key in reading order with its variable, for whoever needs to walk them all.
struct TextEntry {
  std::string key;
  std::string* text;
};
const std::vector<TextEntry>& TextEntries();

}  // namespace vundro
