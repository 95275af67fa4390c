// The start-up benchmark's reference: the least a program of our dialog framework does to show
// a skinned window. One dialog of the main window's template, sized to the main skin image of
// the program folder it runs from, painting that image and nothing else.
#include <windows.h>
#include <gdiplus.h>

#include <string>

#include "controls/skin.h"
#include "platform/win32/framework.h"

namespace vundro {
namespace {

constexpr const wchar_t* kTitle = L"Vundro Bench Empty Dialog";

std::wstring ExeDir() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path);
  return dir.substr(0, dir.find_last_of(L'\\') + 1);
}

class CEmptyDlg : public CDialog {
 public:
  CEmptyDlg() : CDialog(kIddMain) {}

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetWindowTextW(m_hWnd, kTitle);
    m_background = LoadImageFile(ExeDir() + L"skins\\" + MainSkinFile(0));
    const int width = static_cast<int>(m_background->GetWidth());
    const int height = static_cast<int>(m_background->GetHeight());
    MoveWindow(m_hWnd, (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width,
               height, TRUE);
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    return TRUE;
  }
  BOOL OnEraseBkgnd(HDC) override { return TRUE; }
  void OnPaint() override {
    PaintWindow(m_hWnd, [this](HDC dc) {
      RECT client{};
      GetClientRect(m_hWnd, &client);
      BufferedPaint paint(dc, client.right, client.bottom);
      if (!paint.IsReady()) return;
      DrawImageStretched(paint.GetGraphics(), m_background.get(), 0, 0, static_cast<float>(client.right),
                         static_cast<float>(client.bottom));
      paint.CopyToTarget();
    });
  }

 private:
  SkinImagePtr m_background;
};

class CEmptyApp : public CApp {
 protected:
  BOOL InitInstance() override {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return FALSE;
    {
      CEmptyDlg dialog;
      m_pMainWnd = &dialog;
      dialog.DoModal();
      m_pMainWnd = nullptr;
    }
    Gdiplus::GdiplusShutdown(token);
    return FALSE;
  }
};

}  // namespace
}  // namespace vundro

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  vundro::CEmptyApp app;
  return app.Run(instance);
}
