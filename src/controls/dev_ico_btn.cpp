/*
 * Draws a device icon: a picture scaled into the area above a one-line name, with normal, hover
 * and selected images. The name is cut to fit, and a tooltip with the full name exists only while
 * it is cut. Painting goes to a buffered surface in this order: background, picture, name,
 * optional selection bar, focus mark and debug frame; the result is copied to the target at the
 * end. SetName and WM_SIZE keep the tooltip in step with the shown name. BeginHover and EndHover
 * keep m_bHovering, which DrawItem reads.
 */
#include "controls/dev_ico_btn.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/fit_text.h"

namespace vundro {

namespace gp = Gdiplus::DllExports;

// The selection bar lies along the bottom edge, inset from both sides.
constexpr int kSelectionMarkHeight = 2;
constexpr int kSelectionMarkInset = 4;

// The only tool of each icon's tooltip.
constexpr UINT_PTR kNameToolId = 1;

// Icons are left out of the Tab order.
void CDevIcoBtn::PreSubclassWindow() { RemoveWindowStyle(m_hWnd, WS_TABSTOP); }

void CDevIcoBtn::OnDestroy() {
  // A pop-up owned by the dialog: it would outlive the icon otherwise.
  if (m_hTooltip && IsWindow(m_hTooltip)) ::DestroyWindow(m_hTooltip);
  m_hTooltip = nullptr;
  Default();
}

LRESULT CDevIcoBtn::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The tooltip's area follows the icon, which the row moves and resizes.
  if (message == WM_SIZE && m_hTooltip) {
    // The base handles the size first, so UpdateTooltip measures the new client area.
    const LRESULT result = CButton::WindowProc(message, wParam, lParam);
    UpdateTooltip();
    return result;
  }
  return CButton::WindowProc(message, wParam, lParam);
}

void CDevIcoBtn::SetName(const std::wstring& name) {
  m_strName = name;
  // Before the window exists, the name is only stored.
  if (!m_hWnd) return;
  SetWindowTextW(m_hWnd, m_strName.c_str());
  UpdateTooltip();
  InvalidateRect(m_hWnd, nullptr, TRUE);
}

std::wstring CDevIcoBtn::ShownName(HDC dc) const {
  RECT client{};
  GetClientRect(m_hWnd, &client);
  const int width = client.right - client.left;
  // Measured with the font that DrawItem draws the name with, so the fit matches what is shown.
  // The old font is put back afterwards.
  HFONT font = m_pFont ? m_pFont : m_ownFont;
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  const std::wstring shown = FitDeviceName(m_strName, [&](const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx <= width;
  });
  if (old) SelectObject(dc, old);
  return shown;
}

// Uses a DC of its own, so it can be called outside painting; without a DC the name counts as not
// cut.
bool CDevIcoBtn::NameIsCut() const {
  if (!m_hWnd || m_strName.empty()) return false;
  HDC dc = GetDC(m_hWnd);
  if (!dc) return false;
  const bool cut = ShownName(dc) != m_strName;
  ReleaseDC(m_hWnd, dc);
  return cut;
}

void CDevIcoBtn::UpdateTooltip() {
  // A name that is not cut needs no tooltip, so an existing one is destroyed.
  if (!NameIsCut()) {
    if (m_hTooltip) ::DestroyWindow(m_hTooltip);
    m_hTooltip = nullptr;
    return;
  }
  // Common controls are registered once per process, before the first tooltip window.
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    return InitCommonControlsEx(&controls) != FALSE;
  }();
  (void)registered;
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_SUBCLASS;  // the tooltip watches the icon's mouse messages itself
  tool.hwnd = m_hWnd;
  tool.uId = kNameToolId;
  tool.lpszText = const_cast<wchar_t*>(m_strName.c_str());
  GetClientRect(m_hWnd, &tool.rect);
  // The first call creates the tooltip and adds the tool. Later calls move the tool's rectangle
  // and change its text.
  if (!m_hTooltip) {
    m_hTooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!m_hTooltip) return;
    SendMessageW(m_hTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  } else {
    SendMessageW(m_hTooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(m_hTooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

// The scale is the smallest of the 4K factor (1.0 otherwise), the fit to the width and the fit to
// the height above the name line. So apart from the 4K factor an image is never enlarged. Example:
// a 50-pixel-wide image in a 200-wide client at scale 1 is 50 wide at x 75, at the top. An empty
// image gives an empty rectangle.
RECT CDevIcoBtn::PictureRect(int clientWidth, int clientHeight, double imageWidth, double imageHeight, int is4K) {
  const int areaHeight = std::max(0, clientHeight - kDeviceNameLineHeight);
  if (imageWidth <= 0 || imageHeight <= 0) return RECT{0, 0, 0, 0};
  const double scale = std::min({is4K ? kDeviceIconScale4K : 1.0, clientWidth / imageWidth, areaHeight / imageHeight});
  // The nudge keeps 100 x 1.2 at 120 where x87 arithmetic (the 32-bit build) gives 119.999...
  const int width = static_cast<int>(imageWidth * scale + 1e-6);
  const int height = static_cast<int>(imageHeight * scale + 1e-6);
  const int x = static_cast<int>((clientWidth - width) * 0.5);
  return RECT{x, 0, x + width, height};
}

void CDevIcoBtn::OnMouseMove(UINT, POINT) {
  BeginHover(m_hWnd, m_bHovering);
  Default();
}

void CDevIcoBtn::OnMouseLeave() {
  EndHover(m_hWnd, m_bHovering);
  Default();
}

int CDevIcoBtn::SetImage(int state, const SkinImage* background, const RECT* backgroundRect, const wchar_t* path) {
  // Returns 0 without a path, with a background but no rectangle, or when the file does not load.
  // The stored images are then left as they were.
  if (!path || (background && !backgroundRect)) return 0;
  std::shared_ptr<SkinImage> image = LoadImageFile(path);
  if (!image->IsLoaded()) return 0;

  if (background) {
    const RECT& r = *backgroundRect;
    // The background is a copy of that area, taken again on every successful call that passes one.
    m_pBackground = CopyImageArea(background, r.left, r.top, r.right - r.left, r.bottom - r.top);
  }

  switch (state) {
    // kStateAll shares one image for all three states. An unknown state stores no image but still
    // takes the background and returns 1.
    case kStateAll: m_pNormal = m_pHover = m_pSelected = image; break;
    case kStateNormal: m_pNormal = image; break;
    case kStateHover: m_pHover = image; break;
    case kStateSelected: m_pSelected = image; break;
    default: break;
  }
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
  return 1;
}

void CDevIcoBtn::DrawItem(DRAWITEMSTRUCT* item) {
  // An icon whose picture did not load still shows its name and selection.
  if (!item) return;
  RECT client{};
  GetClientRect(m_hWnd, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  BufferedPaint paint(item->hDC, width, height);
  if (!paint.IsReady()) return;
  DrawImageStretched(paint.GetGraphics(), m_pBackground.get(), 0, 0, static_cast<float>(width),
                     static_cast<float>(height));

  // The picture's size comes from the normal image, even when the hover or selected image is
  // drawn. Without a normal image the rectangle is empty and no picture is drawn.
  const double imageWidth = m_pNormal ? m_pNormal->GetWidth() : 0;
  const double imageHeight = m_pNormal ? m_pNormal->GetHeight() : 0;
  const RECT at = PictureRect(width, height, imageWidth, imageHeight, m_look.is4K);

  // With sticky selection the look follows m_bSelected, otherwise the pressed state of the button.
  // Selected wins over hovering.
  const bool selectedLook = m_bStickySelection ? m_bSelected != 0 : (item->itemState & ODS_SELECTED) != 0;
  const SkinImage* image = m_pNormal.get();
  COLORREF colour = m_clrTextNormal;
  if (selectedLook) {
    image = m_pSelected.get(), colour = m_clrTextSelected;
  } else if (m_bHovering) {
    image = m_pHover.get(), colour = m_clrTextHover;
  }
  if (image && at.right > at.left) {
    DrawImagePart(paint.GetGraphics(), image, static_cast<float>(at.left), static_cast<float>(at.top),
                  static_cast<float>(at.right - at.left), static_cast<float>(at.bottom - at.top), 0, 0,
                  static_cast<float>(imageWidth), static_cast<float>(imageHeight));
  }

  if (!m_strName.empty()) {
    DrawSkinText(paint.GetDC(), ShownName(paint.GetDC()), RECT{0, height - kDeviceNameLineHeight, width, height},
                 m_pFont ? m_pFont : m_ownFont, colour, kTextLineCentred);
  }
  // The bar is drawn only for sticky selection, where the look does not come from the press.
  if (selectedLook && m_bStickySelection) {
    FillSolidRect(paint.GetDC(),
                  RECT{kSelectionMarkInset, height - kSelectionMarkHeight, width - kSelectionMarkInset, height},
                  m_clrSelectionMark);
  }
  // Above the selection bar, so that both show.
  if ((item->itemState & ODS_FOCUS) && KeyboardCuesShown(m_hWnd))
    DrawFocusMark(paint.GetDC(), RECT{0, 0, width, height - kSelectionMarkHeight - 1});
  // Only the value 1 draws the layout frame.
  if (m_bUiDebug == 1) DrawUiDebugFrame(paint.GetDC(), client);
  // Nothing reaches the window until this copy, so a failed setup above leaves the old picture.
  paint.CopyToTarget();
}

}  // namespace vundro
