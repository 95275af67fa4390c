#pragma once
// Helpers for tests of skinned drawing: GDI+ for the whole test program, images made pixel by
// pixel, pixels read back from images and device contexts, the committed skin folder.
#include <windows.h>

#include <functional>
#include <string>

#include "base/config.h"
#include "base/globals.h"
#include "controls/skin.h"

namespace vundro::test {

using PixelFn = std::function<DWORD(int x, int y)>;  // ARGB of a pixel

// The program folder of the repository's assets, ending with the separator.
std::string AssetsProgramDir();

// A 32-bit ARGB image with the given pixels.
SkinImagePtr MakeImage(int width, int height, const PixelFn& pixel);
DWORD ImagePixel(const SkinImage& image, int x, int y);
// Writes an image as a PNG file; true on success.
bool SaveImagePng(const SkinImage& image, const std::wstring& path);

// A 32-bit DIB section with the given pixels (alpha ignored), for the region builder.
HBITMAP MakeDib(int width, int height, const PixelFn& pixel);

// A memory context with a 32-bit bitmap, filled with one colour.
class MemoryCanvas {
 public:
  MemoryCanvas(int width, int height, COLORREF fill = 0);
  ~MemoryCanvas();
  MemoryCanvas(const MemoryCanvas&) = delete;
  MemoryCanvas& operator=(const MemoryCanvas&) = delete;
  HDC dc() const { return m_dc; }
  HBITMAP bitmap() const { return m_bitmap; }
  COLORREF Pixel(int x, int y) const { return GetPixel(m_dc, x, y); }
  // Writes the contents as a PNG file; true on success.
  bool SavePng(const std::wstring& path) const;

 private:
  HDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_old;
};

// Bounding box of the points of the area that match; empty when none does.
RECT MatchBox(const RECT& area, const std::function<bool(int x, int y)>& match);
// Bounding box of the pixels of one exact colour within the area; empty when there are none.
RECT ColourBox(const MemoryCanvas& canvas, const RECT& area, COLORREF colour);

// A font without smoothing, so that text pixels carry exactly the text colour.
HFONT CreateSharpFont(int height);

// A child window's rectangle in its parent's client coordinates.
RECT RectInParent(HWND child);

// Runs the thread's queued messages the way the program's loops do (PreTranslateMessage
// first) until done() is true, or once through the queue without a condition; false when the
// condition was not met within the time.
bool PumpMessages(const std::function<bool()>& done = nullptr, DWORD timeoutMs = 3000);

// Sets gszExeDir (and so the skins folder) for the life of the object.
class ScopedExeDir {
 public:
  explicit ScopedExeDir(const std::string& dir) : m_saved(gszExeDir) { gszExeDir = dir; }
  ~ScopedExeDir() { gszExeDir = m_saved; }

 private:
  std::string m_saved;
};

// Restores the configuration record when it goes.
class ScopedConfig {
 public:
  ScopedConfig() : m_saved(gVar) {}
  ~ScopedConfig() { gVar = m_saved; }

 private:
  GlobalConfig m_saved;
};

// Sets gb4K for the life of the object.
class Scoped4K {
 public:
  explicit Scoped4K(int value) : m_saved(gb4K) { gb4K = value; }
  ~Scoped4K() { gb4K = m_saved; }

 private:
  int m_saved;
};

// Opaque ARGB from red, green, blue.
constexpr DWORD Argb(unsigned r, unsigned g, unsigned b, unsigned a = 255) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace vundro::test
