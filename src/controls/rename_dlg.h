#pragma once
// The dialog that renames a profile: the message dialog's look with the question above an edit
// field, OK and Cancel. A name the check refuses is not taken: the dialog says why and stays.
#include <functional>
#include <string>

#include "controls/msg_dlg.h"

namespace vundro {

inline constexpr const wchar_t* kRenameWindowTitle = L"VundroRenameTopWindow";

class CRenameDlg : public CMsgDlg {
 public:
  // check: what is wrong with a name, empty when it is good.
  using CheckFn = std::function<std::wstring(const std::wstring& name)>;
  CRenameDlg(CWnd* parent, const ControlLook& look, std::wstring question, std::wstring name, CheckFn check);

  // The name typed, once the dialog ended with OK.
  const std::wstring& Name() const { return m_strName; }

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  // Room for the message, however many lines it wraps to.
  void FitMessage();
  HWND m_hEdit = nullptr;
  std::wstring m_strQuestion;
  std::wstring m_strName;
  CheckFn m_check;
};

// Runs the dialog; the new name, or nothing when the user cancelled.
bool AskProfileName(CWnd* parent, const ControlLook& look, const std::wstring& question, const std::wstring& name,
                    const CRenameDlg::CheckFn& check, std::wstring* result);

}  // namespace vundro
