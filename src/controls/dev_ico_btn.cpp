#include "controls/dev_ico_btn.h"

namespace vundro {

namespace gp = Gdiplus::DllExports;

constexpr int kSelectionMarkHeight = 2;
constexpr int kSelectionMarkInset = 4;

void CDevIcoBtn::PreSubclassWindow() { RemoveWindowStyle(m_hWnd, WS_TABSTOP); }

void CDevIcoBtn::OnMouseMove(UINT, POINT) {
  BeginHover(m_hWnd, m_bHovering);
  Default();
}

void CDevIcoBtn::OnMouseLeave() {
  EndHover(m_hWnd, m_bHovering);
  Default();
}

int CDevIcoBtn::SetImage(int state, const SkinImage* background, const RECT* backgroundRect, const wchar_t* path) {
  if (!path || (background && !backgroundRect)) return 0;
  std::shared_ptr<SkinImage> image = LoadImageFile(path);
  if (!image->IsLoaded()) return 0;

  if (background) {
    const int width = static_cast<int>(image->GetWidth());
    const int height = static_cast<int>(image->GetHeight());
    SkinImagePtr composed = CreateArgbImage(width, height);
    Gdiplus::GpGraphics* graphics = nullptr;
    if (composed && gp::GdipGetImageGraphicsContext(reinterpret_cast<Gdiplus::GpImage*>(composed->GetBitmap()),
                                                    &graphics) == Gdiplus::Ok) {
      PrepareGraphics(graphics);
      const RECT& r = *backgroundRect;
      const float rw = static_cast<float>(r.right - r.left);
      const float rh = static_cast<float>(r.bottom - r.top);
      DrawImagePart(graphics, background, 0, 0, rw, rh, static_cast<float>(r.left), static_cast<float>(r.top), rw, rh);
      DrawImagePart(graphics, image.get(), 0, 0, static_cast<float>(width), static_cast<float>(height), 0, 0,
                    static_cast<float>(width), static_cast<float>(height));
      gp::GdipDeleteGraphics(graphics);
      image = std::move(composed);
    }
  }

  switch (state) {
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

  const double imageWidth = m_pNormal ? m_pNormal->GetWidth() : 0;
  const double imageHeight = m_pNormal ? m_pNormal->GetHeight() : 0;
  const double scale = m_look.is4K ? kDeviceIconScale4K : 1.0;
  const double drawnWidth = imageWidth * scale;
  const double drawnHeight = imageHeight * scale;
  const int x = static_cast<int>((width - drawnWidth) * 0.5);

  const bool selectedLook = m_bStickySelection ? m_bSelected != 0 : (item->itemState & ODS_SELECTED) != 0;
  const SkinImage* image = m_pNormal.get();
  COLORREF colour = m_clrTextNormal;
  if (selectedLook) {
    image = m_pSelected.get(), colour = m_clrTextSelected;
  } else if (m_bHovering) {
    image = m_pHover.get(), colour = m_clrTextHover;
  }
  if (image) {
    DrawImagePart(paint.GetGraphics(), image, static_cast<float>(x), 0, static_cast<float>(drawnWidth),
                  static_cast<float>(drawnHeight), 0, 0, static_cast<float>(imageWidth),
                  static_cast<float>(imageHeight));
  }

  if (!m_strName.empty()) {
    DrawSkinText(paint.GetDC(), m_strName, RECT{0, height - 20, width, height}, m_pFont ? m_pFont : m_ownFont, colour,
                 kTextLineCentred);
  }
  if (selectedLook && m_bStickySelection) {
    FillSolidRect(paint.GetDC(),
                  RECT{kSelectionMarkInset, height - kSelectionMarkHeight, width - kSelectionMarkInset, height},
                  m_clrSelectionMark);
  }
  if (m_bUiDebug == 1) DrawUiDebugFrame(paint.GetDC(), client);
  paint.CopyToTarget();
}

}  // namespace vundro
