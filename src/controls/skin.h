#pragma once
// What every skinned window shares: skin images (GDI+ bitmaps through the flat API), cutting
// and drawing them, the double-buffered paint pass, window shaping by a key colour, fonts,
// text layouts, the layout-check frame and dragging a captionless window by its body.
#include <windows.h>
#include <gdiplus.h>

#include <memory>
#include <string>

namespace vundro {

using Gdiplus::GpBitmap;
using Gdiplus::GpGraphics;

// An owned GDI+ bitmap. A file that is missing or not a readable image gives an object whose
// width is 0: callers test the width, never the pointer.
class SkinImage {
 public:
  explicit SkinImage(GpBitmap* bitmap = nullptr);
  ~SkinImage();
  SkinImage(const SkinImage&) = delete;
  SkinImage& operator=(const SkinImage&) = delete;

  UINT GetWidth() const { return m_width; }
  UINT GetHeight() const { return m_height; }
  bool IsLoaded() const { return m_width > 0; }
  GpBitmap* GetBitmap() const { return m_pBitmap; }

 private:
  GpBitmap* m_pBitmap;
  UINT m_width = 0;
  UINT m_height = 0;
};

using SkinImagePtr = std::unique_ptr<SkinImage>;

// An image file by full path (device icons); never null.
SkinImagePtr LoadImageFile(const std::wstring& path);
// A file of the skins folder; never null.
SkinImagePtr LoadSkinImage(const std::wstring& name);
// The main window's sheet: the 4K layout has its own.
inline const wchar_t* MainSkinFile(int uhd) { return uhd ? L"main_4k.png" : L"main_nr.png"; }

// A copy of a rectangle of the source in the source's pixel format; null when the source is
// not loaded, the copy fails or comes out empty.
SkinImagePtr CopyImageArea(const SkinImage* source, int x, int y, int width, int height);

// A 32-bit ARGB bitmap of the given size, fully transparent; null when it cannot be made.
SkinImagePtr CreateArgbImage(int width, int height);

// The region of all pixels of a GDI bitmap that do not match the key colour. Key and
// tolerance are 0x00RRGGBB (the byte order of a 32-bit DIB pixel), not COLORREF. Null when
// the bitmap is null or a device context or DIB section cannot be made. Regions are built in
// batches of kRegionBatch rectangles.
constexpr int kRegionBatch = 2000;
HRGN CreateRegionFromBitmap(HBITMAP bitmap, DWORD key, DWORD tolerance);

// Leaves out of a window every pixel of the skin image within 10 of the key colour on each
// channel; transparent pixels take the key colour first. A key of 0 leaves the window
// rectangular. Returns TRUE when a region was set.
BOOL ShapeWindowByKeyColour(HWND window, const SkinImage& skin, COLORREF key);

// Moves a captionless window with the mouse: posts a caption click at the client point. The
// caller's handler then runs its default processing.
void StartWindowDrag(HWND window, POINT clientPoint);

// Draws the whole image into the destination rectangle (pixel units).
void DrawImageStretched(GpGraphics* graphics, const SkinImage* image, float x, float y, float width, float height);
// Draws a source rectangle of the image into a destination rectangle (pixel units).
void DrawImagePart(GpGraphics* graphics, const SkinImage* image, float x, float y, float width, float height,
                   float srcX, float srcY, float srcWidth, float srcHeight);

// Settings of every graphics object that draws skin images.
void PrepareGraphics(GpGraphics* graphics);

// The double-buffered paint pass: a memory context and bitmap compatible with the target, a
// GDI+ graphics object on it, and one BitBlt to the target at the end. Nothing is erased
// first: what the window shows is exactly what was drawn into the buffer.
class BufferedPaint {
 public:
  BufferedPaint(HDC target, int width, int height);
  ~BufferedPaint();
  BufferedPaint(const BufferedPaint&) = delete;
  BufferedPaint& operator=(const BufferedPaint&) = delete;

  bool IsReady() const { return m_graphics != nullptr; }
  GpGraphics* GetGraphics() const { return m_graphics; }
  // The memory context for GDI drawing; pending GDI+ drawing is flushed first.
  HDC GetDC() const;
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  // Copies the buffer to the target at (0, 0).
  void CopyToTarget() const;

 private:
  HDC m_target;
  int m_width;
  int m_height;
  HDC m_memDc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
  GpGraphics* m_graphics = nullptr;
};

// Fonts of controls that need their own: "MS Shell Dlg", swiss, default character set.
HFONT CreateSkinFont(int height, int weight);
// The window's text font when cfg.ini names no font of its own (or it cannot be made): the
// dialog font at the configured size.
inline HFONT CreateFallbackTextFont(int fontSize) { return CreateSkinFont(fontSize > 0 ? fontSize : 14, FW_NORMAL); }
constexpr int kButtonFontHeight = 15;
constexpr int kButtonFontWeight = 400;
constexpr int kMessageFontHeight = 20;
constexpr int kMessageFontWeight = 600;

// DrawTextW layouts. Line: vertically centred single line with end ellipsis, no clipping.
constexpr UINT kTextLineLeft = DT_VCENTER | DT_WORDBREAK | DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS;
constexpr UINT kTextLineCentred = kTextLineLeft | DT_CENTER;
// Block: centred, wrapped at words over several lines.
constexpr UINT kTextBlockCentred = DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_NOCLIP | DT_END_ELLIPSIS;
static_assert(kTextLineLeft == 0x8134 && kTextLineCentred == 0x8135 && kTextBlockCentred == 0x8115);

// Draws text in transparent background mode with the given font (null: the context's own)
// and colour; the context's font, colour and mode are restored afterwards.
void DrawSkinText(HDC dc, const std::wstring& text, RECT rect, HFONT font, COLORREF colour, UINT format);

// Solid rectangles in one colour: filled, or a one-pixel frame.
void FillSolidRect(HDC dc, const RECT& rect, COLORREF colour);
void FrameSolidRect(HDC dc, const RECT& rect, COLORREF colour);

// Answers WM_PAINT: paint(dc) between BeginPaint and EndPaint.
template <typename PaintFn>
void PaintWindow(HWND window, PaintFn&& paint) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (dc) paint(dc);
  EndPaint(window, &ps);
}

// The keyboard focus mark of controls: a dotted frame one pixel inside the rectangle, drawn
// by inverting, so it shows on any part of the skin.
void DrawFocusMark(HDC dc, const RECT& rect);
// Keyboard cues: focus marks show once the keyboard has been used in a window (a mark on its
// top-level window), not after mouse clicks alone.
void ShowKeyboardCues(HWND window);
void RemoveKeyboardCues(HWND window);
bool KeyboardCuesShown(HWND window);

// The layout-check frame of UIDebug: one pixel, blue with a touch of red.
constexpr COLORREF kUiDebugColour = 0xFF000A;
void DrawUiDebugFrame(HDC dc, const RECT& rect);

// Hover tracking of skinned buttons: the first mouse move sets hovering, asks for a leave
// notification and repaints; the leave clears it and repaints. So a button repaints once on
// entering and once on leaving, not on every move.
void BeginHover(HWND window, int& hovering);
void EndHover(HWND window, int& hovering);

// Clears style bits of a window.
void RemoveWindowStyle(HWND window, DWORD bits);

// A COLORREF as an opaque GDI+ colour.
constexpr DWORD OpaqueArgb(COLORREF colour) {
  return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

}  // namespace vundro
