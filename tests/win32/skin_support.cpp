/*
 * Test helpers for skinned drawing. A gtest global environment starts GDI+ once for the whole test
 * program, and the other helpers need it. Images and DIB sections are built pixel by pixel from a
 * callback, and pixels are read back from images and memory canvases. Bounding boxes of matching
 * pixels turn drawn output into rectangles that tests can compare. A message pump runs the
 * thread's queue the way the program's loops do.
 */
#include "win32/skin_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/system.h"
#include "platform/win32/framework.h"
#include "unit/test_support.h"

namespace vundro::test {

namespace gp = Gdiplus::DllExports;

namespace {

// GDI+ runs for the whole test program, as it does for the whole application.
class GdiplusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input{};
    input.GdiplusVersion = 1;
    // A failed startup fails the environment's setup, and gtest reports it for the whole program.
    ASSERT_EQ(Gdiplus::GdiplusStartup(&m_token, &input, nullptr), Gdiplus::Ok);
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

 private:
  ULONG_PTR m_token = 0;
};

// Registered during static initialisation; gtest takes ownership of the environment object.
[[maybe_unused]] auto* const gGdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

}  // namespace

std::string AssetsProgramDir() { return test::ProgramDir(); }

SkinImagePtr MakeImage(int width, int height, const PixelFn& pixel) {
  SkinImagePtr image = CreateArgbImage(width, height);
  // If creation fails, the empty pointer is returned unchanged, without setting any pixels.
  if (!image) return image;
  for (int y = 0; y < height; ++y) {
    // One flat-API call per pixel: a 520 x 120 skin takes 62,400 calls.
    for (int x = 0; x < width; ++x) gp::GdipBitmapSetPixel(image->GetBitmap(), x, y, pixel(x, y));
  }
  return image;
}

DWORD ImagePixel(const SkinImage& image, int x, int y) {
  Gdiplus::ARGB argb = 0;
  // If the read fails, argb stays 0 and that is what the caller gets.
  gp::GdipBitmapGetPixel(image.GetBitmap(), x, y, &argb);
  return argb;
}

HBITMAP MakeDib(int width, int height, const PixelFn& pixel) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down, so row y is at y * width
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib) return nullptr;
  auto* px = static_cast<DWORD*>(bits);
  for (int y = 0; y < height; ++y) {
    // The alpha byte is masked off: 0xFF0000C8 is stored as 0x000000C8.
    for (int x = 0; x < width; ++x) px[y * width + x] = pixel(x, y) & 0xFFFFFF;
  }
  return dib;
}

HFONT CreateSharpFont(int height) {
  // Bold, without antialiasing. The caller owns the returned font.
  return CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY,
                     FF_SWISS, L"Tahoma");
}

RECT RectInParent(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  // The window rectangle is in screen coordinates; mapping its two corner points from the screen
  // (nullptr) into the parent gives client coordinates.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

RECT MatchBox(const RECT& area, const std::function<bool(int x, int y)>& match) {
  // Starts inverted, so the first match sets all four edges. Right and bottom are exclusive:
  // matches at (3,4) and (5,4) give {3,4,6,5}.
  RECT box{area.right, area.bottom, -1, -1};
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (!match(x, y)) continue;
      box.left = std::min<LONG>(box.left, x);
      box.top = std::min<LONG>(box.top, y);
      box.right = std::max<LONG>(box.right, x + 1);
      box.bottom = std::max<LONG>(box.bottom, y + 1);
    }
  }
  // The right edge stays -1 only when nothing matched, and then the result is an all-zero RECT.
  return box.right < 0 ? RECT{} : box;
}

RECT ColourBox(const MemoryCanvas& canvas, const RECT& area, COLORREF colour) {
  // Needs an exact COLORREF match, so a smoothed edge pixel does not count.
  return MatchBox(area, [&](int x, int y) { return canvas.Pixel(x, y) == colour; });
}

bool PumpMessages(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Messages go through WalkPreTranslateMessage first, as in the program's loops, and are
      // dispatched only when it does not take them.
      if (!WalkPreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    // Without a condition, a single pass over the queue counts as success.
    if (!done) return true;
    if (done()) return true;
    // Unsigned subtraction keeps the elapsed time correct even when the tick count wraps.
    if (GetTickCount() - start > timeoutMs) return false;
    // Sleeps until new input arrives or 20 ms pass, whichever comes first, instead of spinning.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

MemoryCanvas::MemoryCanvas(int width, int height, COLORREF fill) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  m_dc = CreateCompatibleDC(nullptr);
  m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // The previously selected object is kept so that the destructor can put it back.
  m_old = SelectObject(m_dc, m_bitmap);
  RECT all{0, 0, width, height};
  HBRUSH brush = CreateSolidBrush(fill);
  FillRect(m_dc, &all, brush);
  DeleteObject(brush);
}

MemoryCanvas::~MemoryCanvas() {
  // The bitmap is first released from the context, and only then are the bitmap and the context
  // deleted.
  SelectObject(m_dc, m_old);
  DeleteObject(m_bitmap);
  DeleteDC(m_dc);
}

bool SaveImagePng(const SkinImage& image, const std::wstring& path) {
  // The PNG encoder of GDI+.
  const CLSID png = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
  // Fails without writing anything when the image is not loaded.
  return image.IsLoaded() && gp::GdipSaveImageToFile(reinterpret_cast<Gdiplus::GpImage*>(image.GetBitmap()),
                                                     path.c_str(), &png, nullptr) == Gdiplus::Ok;
}

bool MemoryCanvas::SavePng(const std::wstring& path) const {
  // Flushes pending GDI drawing into the bits before GDI+ reads the bitmap.
  GdiFlush();
  Gdiplus::GpBitmap* bitmap = nullptr;
  if (gp::GdipCreateBitmapFromHBITMAP(m_bitmap, nullptr, &bitmap) != Gdiplus::Ok) return false;
  return SaveImagePng(SkinImage(bitmap), path);
}

}  // namespace vundro::test
