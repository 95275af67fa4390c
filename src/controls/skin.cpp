/*
 * Wraps GDI+ flat-API bitmaps in SkinImage and holds the drawing helpers the skinned controls
 * share. Images are loaded from files or the skin directory, cut from other images, or made empty
 * in ARGB. Drawing goes through DrawImagePart, usually into a BufferedPaint, which keeps an
 * off-screen GDI bitmap with GDI+ graphics on it and copies it to the target in one BitBlt.
 * CreateRegionFromBitmap turns the pixels that differ from a key colour into a window region for
 * ShapeWindowByKeyColour. Keyboard cues are a property on the top-level window, shared by all its
 * controls.
 */
#include "controls/skin.h"

#include <algorithm>
#include <vector>

#include "base/config.h"
#include "platform/win32/wide.h"

namespace vundro {

namespace gp = Gdiplus::DllExports;
using Gdiplus::GpImage;
using Gdiplus::Ok;

// Takes ownership of the bitmap; a size that cannot be read, or a zero height, leaves both
// dimensions at 0.
SkinImage::SkinImage(GpBitmap* bitmap) : m_pBitmap(bitmap) {
  if (!m_pBitmap) return;
  auto* image = reinterpret_cast<GpImage*>(m_pBitmap);
  if (gp::GdipGetImageWidth(image, &m_width) != Ok || gp::GdipGetImageHeight(image, &m_height) != Ok || m_height == 0) {
    m_width = m_height = 0;
  }
}

SkinImage::~SkinImage() {
  if (m_pBitmap) gp::GdipDisposeImage(reinterpret_cast<GpImage*>(m_pBitmap));
}

SkinImagePtr LoadImageFile(const std::wstring& path) {
  GpBitmap* bitmap = nullptr;
  // A failed load still yields a SkinImage around a null bitmap, so callers test IsLoaded rather
  // than the pointer.
  if (gp::GdipCreateBitmapFromFile(path.c_str(), &bitmap) != Ok) bitmap = nullptr;
  return std::make_unique<SkinImage>(bitmap);
}

// The name is appended to the skin directory as it is; no separator is added here.
SkinImagePtr LoadSkinImage(const std::wstring& name) { return LoadImageFile(Widen(GetSkinDir()) + name); }

SkinImagePtr CopyImageArea(const SkinImage* source, int x, int y, int width, int height) {
  // Unlike the loaders this returns null on failure; the button's state images and DrawItem accept
  // null.
  if (!source || !source->IsLoaded()) return nullptr;
  GpBitmap* copy = nullptr;
  if (gp::GdipCloneBitmapAreaI(x, y, width, height, 0, source->GetBitmap(), &copy) != Ok || !copy) return nullptr;
  auto image = std::make_unique<SkinImage>(copy);
  if (!image->IsLoaded()) return nullptr;
  return image;
}

SkinImagePtr CreateArgbImage(int width, int height) {
  GpBitmap* bitmap = nullptr;
  // Non-positive sizes return null before GDI+ is called.
  if (width <= 0 || height <= 0 ||
      gp::GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr, &bitmap) != Ok) {
    return nullptr;
  }
  return std::make_unique<SkinImage>(bitmap);
}

namespace {

// Rectangles of one batch, in the layout ExtCreateRegion reads: header, then the rectangles.
class RegionBatch {
 public:
  // Capacity grows by this many rectangles at a time, in place of the vector's own growth.
  static constexpr size_t kGrowth = 100;

  RegionBatch() {
    m_rects.reserve(kGrowth);
    Reset();
  }

  void Add(LONG left, LONG top, LONG right, LONG bottom) {
    if (m_rects.size() == m_rects.capacity()) m_rects.reserve(m_rects.capacity() + kGrowth);
    m_rects.push_back({left, top, right, bottom});
    // Each rectangle widens the batch's bounding box, which ExtCreateRegion receives in the
    // header.
    m_bounds.left = std::min(m_bounds.left, left);
    m_bounds.top = std::min(m_bounds.top, top);
    m_bounds.right = std::max(m_bounds.right, right);
    m_bounds.bottom = std::max(m_bounds.bottom, bottom);
  }

  size_t Count() const { return m_rects.size(); }

  // Adds the batch to the result (or makes it the result) and starts a new batch.
  void FlushInto(HRGN& result) {
    // The buffer is the header followed directly by the rectangles.
    std::vector<BYTE> data(sizeof(RGNDATAHEADER) + m_rects.size() * sizeof(RECT));
    RGNDATAHEADER header{};
    header.dwSize = sizeof(RGNDATAHEADER);
    header.iType = RDH_RECTANGLES;
    header.nCount = static_cast<DWORD>(m_rects.size());
    header.rcBound = m_bounds;
    memcpy(data.data(), &header, sizeof(header));
    if (!m_rects.empty()) memcpy(data.data() + sizeof(header), m_rects.data(), m_rects.size() * sizeof(RECT));
    // Each batch becomes its own region, ORed into the result; the first batch that succeeds
    // becomes the result itself.
    HRGN part = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
    if (part) {
      if (result) {
        CombineRgn(result, result, part, RGN_OR);
        DeleteObject(part);
      } else {
        result = part;
      }
    }
    // Runs after a failure too, so the next batch always starts empty.
    Reset();
  }

 private:
  void Reset() {
    m_rects.clear();
    // Left and top start at the largest LONG so the first min takes the rectangle's own values;
    // right and bottom start at 0, which any rectangle in bitmap coordinates reaches.
    m_bounds = {0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
  }

  std::vector<RECT> m_rects;
  RECT m_bounds{};
};

}  // namespace

// Builds the region of every pixel whose colour lies outside key plus or minus tolerance in some
// channel, row by row from runs of such pixels; the caller owns the result. A null or empty
// bitmap, or a failed GDI call, gives null.
HRGN CreateRegionFromBitmap(HBITMAP bitmap, DWORD key, DWORD tolerance) {
  if (!bitmap) return nullptr;
  HDC memDc = CreateCompatibleDC(nullptr);
  if (!memDc) return nullptr;
  BITMAP info{};
  if (!GetObjectW(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0) {
    DeleteDC(memDc);
    return nullptr;
  }
  const int width = info.bmWidth;
  const int height = info.bmHeight;

  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = height;  // positive: rows bottom-up
  header.biPlanes = 1;
  // Four bytes per pixel: blue, green, red and an unused byte, read below at row + 4 * x.
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(memDc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !bits) {
    if (dib) DeleteObject(dib);
    DeleteDC(memDc);
    return nullptr;
  }
  HGDIOBJ oldDib = SelectObject(memDc, dib);
  HRGN result = nullptr;
  HDC sourceDc = CreateCompatibleDC(memDc);
  if (sourceDc) {
    HGDIOBJ oldSource = SelectObject(sourceDc, bitmap);
    // Copying into the DIB converts any source format into the 32-bit layout read below.
    BitBlt(memDc, 0, 0, width, height, sourceDc, 0, 0, SRCCOPY);
    SelectObject(sourceDc, oldSource);
    DeleteDC(sourceDc);
    // Makes sure the blit has reached the DIB's memory before its bits are read directly.
    GdiFlush();

    BITMAP dibInfo{};
    GetObjectW(dib, sizeof(dibInfo), &dibInfo);
    // Rounded up to a multiple of four bytes, the DIB row alignment.
    const int stride = (dibInfo.bmWidthBytes + 3) & ~3;

    auto channel = [](DWORD v, int shift) { return static_cast<int>((v >> shift) & 0xFF); };
    int low[3], high[3];  // blue, green, red: the byte order of a pixel in memory
    for (int c = 0; c < 3; ++c) {
      // Example with a key channel of 200 and a tolerance of 5: the range is 195 to 205. Only the
      // high end is capped at 255; a low end below 0 is below every byte anyway.
      low[c] = channel(key, 8 * c) - channel(tolerance, 8 * c);
      high[c] = std::min(255, channel(key, 8 * c) + channel(tolerance, 8 * c));
    }
    auto matches = [&](const BYTE* px) {
      return px[0] >= low[0] && px[0] <= high[0] && px[1] >= low[1] && px[1] <= high[1] && px[2] >= low[2] &&
             px[2] <= high[2];
    };

    RegionBatch batch;
    for (int y = 0; y < height; ++y) {
      // The DIB is bottom-up, so image row y is memory row height - 1 - y.
      const BYTE* row = static_cast<const BYTE*>(bits) + static_cast<size_t>(height - 1 - y) * stride;
      for (int x = 0; x < width; ++x) {
        const int start = x;
        while (x < width && !matches(row + 4 * x)) ++x;
        if (x > start) {
          batch.Add(start, y, x, y + 1);
          // Flushing every kRegionBatch rectangles keeps each ExtCreateRegion call to a bounded
          // size.
          if (batch.Count() == kRegionBatch) batch.FlushInto(result);
        }
      }
    }
    // Flushes the last partial batch.
    batch.FlushInto(result);
  }
  SelectObject(memDc, oldDib);
  DeleteObject(dib);
  DeleteDC(memDc);
  return result;
}

BOOL ShapeWindowByKeyColour(HWND window, const SkinImage& skin, COLORREF key) {
  // A key of 0 means no shaping; the window keeps its rectangle.
  if (key == 0 || !skin.IsLoaded()) return FALSE;
  HBITMAP bitmap = nullptr;
  // The key is the background colour for the conversion, so the region builder below compares
  // pixels against the same colour.
  if (gp::GdipCreateHBITMAPFromBitmap(skin.GetBitmap(), &bitmap, OpaqueArgb(key)) != Ok || !bitmap) return FALSE;
  // The alpha byte is masked off so only the three colour channels are compared.
  const DWORD rgb = OpaqueArgb(key) & 0xFFFFFF;
  HRGN region = CreateRegionFromBitmap(bitmap, rgb, 0x0A0A0A);
  DeleteObject(bitmap);
  if (!region) return FALSE;
  if (!SetWindowRgn(window, region, TRUE)) {
    DeleteObject(region);  // the system owns it only once it is set
    return FALSE;
  }
  // On success the window owns the region, so it is not deleted here.
  return TRUE;
}

void StartWindowDrag(HWND window, POINT clientPoint) {
  // A posted non-client caption press makes the system run its own move loop, as if the caption
  // were dragged.
  PostMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(clientPoint.x, clientPoint.y));
}

void DrawImageStretched(GpGraphics* graphics, const SkinImage* image, float x, float y, float width, float height) {
  if (!image || !image->IsLoaded()) return;
  // The whole image is the source, scaled into the destination rectangle.
  DrawImagePart(graphics, image, x, y, width, height, 0, 0, static_cast<float>(image->GetWidth()),
                static_cast<float>(image->GetHeight()));
}

namespace {

void DrawImageDirect(GpGraphics* graphics, const SkinImage* image, float x, float y, float width, float height,
                     float srcX, float srcY, float srcWidth, float srcHeight) {
  // Mirrored edges: a stretched image keeps its border pixels instead of fading them out
  // against the transparency beyond the image.
  Gdiplus::GpImageAttributes* attributes = nullptr;
  if (gp::GdipCreateImageAttributes(&attributes) == Ok) {
    gp::GdipSetImageAttributesWrapMode(attributes, Gdiplus::WrapModeTileFlipXY, 0, FALSE);
  }
  // If creating the attributes failed they are null, and the draw runs with default edge handling.
  gp::GdipDrawImageRectRect(graphics, reinterpret_cast<GpImage*>(image->GetBitmap()), x, y, width, height, srcX, srcY,
                            srcWidth, srcHeight, Gdiplus::UnitPixel, attributes, nullptr, nullptr);
  if (attributes) gp::GdipDisposeImageAttributes(attributes);
}

// Example: 12.0 is whole, 12.5 is not.
bool IsWhole(float v) { return v == static_cast<float>(static_cast<int>(v)); }

}  // namespace

void DrawImagePart(GpGraphics* graphics, const SkinImage* image, float x, float y, float width, float height,
                   float srcX, float srcY, float srcWidth, float srcHeight) {
  if (!graphics || !image || !image->IsLoaded()) return;
  const bool scaled = width != srcWidth || height != srcHeight;
  // Only scaled draws at a nonzero, whole-number place and size take the two-step path; draws at
  // the origin, 1:1 copies and fractional values go straight to GDI+.
  if (scaled && (x != 0 || y != 0) && IsWhole(x) && IsWhole(y) && IsWhole(width) && IsWhole(height)) {
    // Scaled at an offset, GDI+ can lose the first column or row to rounding. Scaled at the
    // origin it is exact, and so is a 1:1 copy: scale into a bitmap first, then copy it.
    SkinImagePtr scaledImage = CreateArgbImage(static_cast<int>(width), static_cast<int>(height));
    GpGraphics* scaler = nullptr;
    if (scaledImage &&
        gp::GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(scaledImage->GetBitmap()), &scaler) == Ok) {
      // The temporary graphics gets the same half-pixel offset as the buffered one, so the scaled
      // copy starts exactly at its origin.
      PrepareGraphics(scaler);
      DrawImageDirect(scaler, image, 0, 0, width, height, srcX, srcY, srcWidth, srcHeight);
      gp::GdipDeleteGraphics(scaler);
      // Second step: a 1:1 copy of the scaled bitmap to the real position.
      DrawImageDirect(graphics, scaledImage.get(), x, y, width, height, 0, 0, width, height);
      return;
    }
  }
  // Also the fallback when the temporary bitmap or its graphics could not be made.
  DrawImageDirect(graphics, image, x, y, width, height, srcX, srcY, srcWidth, srcHeight);
}

void PrepareGraphics(GpGraphics* graphics) {
  // Pixel centres at half coordinates: an image drawn into (x, y, w, h) covers exactly the
  // pixels x to x + w - 1, also when it is scaled.
  gp::GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeHalf);
}

BufferedPaint::BufferedPaint(HDC target, int width, int height)
    : m_target(target), m_width(std::max(width, 0)), m_height(std::max(height, 0)) {
  m_memDc = CreateCompatibleDC(target);
  // Each failure stops the setup with the later handles left null; the destructor releases only
  // what was made.
  if (!m_memDc) return;
  m_bitmap = CreateCompatibleBitmap(target, std::max(m_width, 1), std::max(m_height, 1));
  if (!m_bitmap) return;
  m_oldBitmap = SelectObject(m_memDc, m_bitmap);
  if (gp::GdipCreateFromHDC(m_memDc, &m_graphics) != Ok) {
    m_graphics = nullptr;
    return;
  }
  PrepareGraphics(m_graphics);
}

BufferedPaint::~BufferedPaint() {
  if (m_graphics) gp::GdipDeleteGraphics(m_graphics);
  // The original bitmap is put back before the buffer is deleted, since a bitmap selected into a
  // DC cannot be deleted.
  if (m_oldBitmap) SelectObject(m_memDc, m_oldBitmap);
  if (m_bitmap) DeleteObject(m_bitmap);
  if (m_memDc) DeleteDC(m_memDc);
}

HDC BufferedPaint::GetDC() const {
  // Flushing first makes GDI+ output visible before GDI draws text on the same DC.
  if (m_graphics) gp::GdipFlush(m_graphics, Gdiplus::FlushIntentionSync);
  return m_memDc;
}

void BufferedPaint::CopyToTarget() const {
  if (!m_graphics) return;
  // Copies m_width by m_height from the buffer's origin to the target's origin.
  BitBlt(m_target, 0, 0, m_width, m_height, GetDC(), 0, 0, SRCCOPY);
}

HFONT CreateSkinFont(int height, int weight) {
  return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, L"MS Shell Dlg");
}

void DrawSkinText(HDC dc, const std::wstring& text, RECT rect, HFONT font, COLORREF colour, UINT format) {
  if (text.empty()) return;
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  // Transparent mode lets text lie over the skin picture; mode, colour and font are put back
  // afterwards.
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, colour);
  // rect is a copy, so DrawTextW may change it without touching the caller's.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  if (oldFont) SelectObject(dc, oldFont);
}

void FillSolidRect(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  if (!brush) return;
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void FrameSolidRect(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  if (!brush) return;
  FrameRect(dc, &rect, brush);
  DeleteObject(brush);
}

void DrawFocusMark(HDC dc, const RECT& rect) {
  RECT inner = rect;
  // Drawn one pixel inside the rectangle; a rectangle 2 pixels or less in either size gets no
  // mark.
  InflateRect(&inner, -1, -1);
  if (inner.right > inner.left && inner.bottom > inner.top) DrawFocusRect(dc, &inner);
}

namespace {
constexpr const wchar_t* kKeyboardCuesProperty = L"VundroKeyboardCues";
}

void ShowKeyboardCues(HWND window) {
  HWND root = window ? GetAncestor(window, GA_ROOT) : nullptr;
  // Set once per top-level window; later calls return at once, and the property stays until
  // RemoveKeyboardCues.
  if (!root || GetPropW(root, kKeyboardCuesProperty)) return;
  SetPropW(root, kKeyboardCuesProperty, reinterpret_cast<HANDLE>(1));
  // The control that has the focus now shows its mark.
  if (HWND focus = GetFocus(); focus && GetAncestor(focus, GA_ROOT) == root) InvalidateRect(focus, nullptr, FALSE);
}

void RemoveKeyboardCues(HWND window) {
  if (HWND root = window ? GetAncestor(window, GA_ROOT) : nullptr) RemovePropW(root, kKeyboardCuesProperty);
}

bool KeyboardCuesShown(HWND window) {
  HWND root = window ? GetAncestor(window, GA_ROOT) : nullptr;
  return root && GetPropW(root, kKeyboardCuesProperty) != nullptr;
}

void DrawUiDebugFrame(HDC dc, const RECT& rect) { FrameSolidRect(dc, rect, kUiDebugColour); }

void BeginHover(HWND window, int& hovering) {
  // Only the first call while not hovering asks for the leave event and repaints.
  if (hovering) return;
  hovering = 1;
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof(track);
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = window;
  // The leave request holds for one WM_MOUSELEAVE only; EndHover clears the flag so the next move
  // asks again.
  TrackMouseEvent(&track);
  InvalidateRect(window, nullptr, TRUE);
}

void EndHover(HWND window, int& hovering) {
  // Repaints even when the flag was already 0.
  hovering = 0;
  InvalidateRect(window, nullptr, TRUE);
}

void RemoveWindowStyle(HWND window, DWORD bits) {
  if (!window) return;
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  // Writes only when one of the bits is set, so a style already without them is left untouched.
  if (style & bits) SetWindowLongPtrW(window, GWL_STYLE, style & ~static_cast<LONG_PTR>(bits));
}

}  // namespace vundro
