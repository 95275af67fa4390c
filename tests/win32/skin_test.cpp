// Skin images, cutting, region building, window shaping and the paint pass, under real GDI/GDI+.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "controls/skin.h"
#include "platform/system.h"
#include "platform/win32/wide.h"
#include "unit/test_support.h"
#include "win32/skin_support.h"

namespace vundro {
namespace {

using test::Argb;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, which the
// size check in the test below catches.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SkinImage, UnreadableFilesGiveWidthZero) {
  test::TempDir dir;
  const std::string png = ReadAll(test::AssetsProgramDir() + "skins" + kPathSep + "check_dn.png");
  // The copy must be a real PNG of some size, because the broken files below are cut from it: half
  // of it, and its first 33 bytes.
  ASSERT_GT(png.size(), 100u);
  dir.Write("skins/good.png", png);
  dir.Write("skins/empty.png", "");
  dir.Write("skins/truncated.png", png.substr(0, png.size() / 2));
  // Under the PNG standard, 33 bytes are the 8-byte signature plus the 25-byte IHDR chunk. The
  // image size can be read from them, but no pixel data follows.
  dir.Write("skins/header_only.png", png.substr(0, 33));
  dir.Write("skins/text.png", "this is not an image at all\n");
  // The files were written under skins/ but are loaded by bare name, so the loader looks in the
  // skins folder of the program folder this sets.
  test::ScopedExeDir exe(dir.Dir());

  // 19 is the width of check_dn.png, as the size table in the next test also expects.
  EXPECT_EQ(LoadSkinImage(L"good.png")->GetWidth(), 19u);
  // The first name is never written, so a missing file is covered too. Each case must still give a
  // non-null image, only an unloaded one.
  for (const wchar_t* name : {L"missing.png", L"empty.png", L"truncated.png", L"header_only.png", L"text.png"}) {
    SkinImagePtr image = LoadSkinImage(name);
    ASSERT_NE(image, nullptr) << Narrow(name);
    EXPECT_EQ(image->GetWidth(), 0u) << Narrow(name);
    EXPECT_FALSE(image->IsLoaded()) << Narrow(name);
  }
}

// The default skin must fit the windows that read it.
TEST(SkinImage, DefaultSkinFitsItsWindows) {
  test::ScopedExeDir exe(test::AssetsProgramDir());
  struct Size {
    const wchar_t* name;
    UINT width, height;
  };
  const Size sizes[] = {{L"main_nr.png", 1010, 650},    {L"main_4k.png", 2020, 1280},   {L"msg_nr.png", 520, 210},
                        {L"progress_nr.png", 525, 130}, {L"progress_ov.png", 525, 130}, {L"btn_nr.png", 112, 32},
                        {L"btn_dn.png", 112, 32},       {L"check_nr.png", 19, 20},      {L"check_dn.png", 19, 20},
                        {L"exit_nr.png", 28, 28},       {L"exit_ov.png", 28, 28}};
  for (const Size& s : sizes) {
    SkinImagePtr image = LoadSkinImage(s.name);
    EXPECT_EQ(image->GetWidth(), s.width) << Narrow(s.name);
    EXPECT_EQ(image->GetHeight(), s.height) << Narrow(s.name);
  }

  // The progress dialog draws the close button without a background: it must be opaque.
  for (const wchar_t* name : {L"exit_nr.png", L"exit_ov.png"}) {
    SkinImagePtr image = LoadSkinImage(name);
    for (int y = 0; y < 28; ++y) {
      // Shifting the 32-bit ARGB value right by 24 leaves the alpha byte; 0xFF is fully opaque.
      for (int x = 0; x < 28; ++x) ASSERT_EQ(test::ImagePixel(*image, x, y) >> 24, 0xFFu) << Narrow(name);
    }
  }
  // The progress fill shows only inside the bar (50..482, 97..106); left of it stays clear.
  SkinImagePtr fill = LoadSkinImage(L"progress_ov.png");
  // Each point is checked against the bar 50..482 by 97..106. x 20 is left of the bar and y 20 is
  // above it, so both are clear. The point (266, 101) is near the bar's middle, since (50+482)/2 =
  // 266, so it is opaque.
  EXPECT_EQ(test::ImagePixel(*fill, 20, 101) >> 24, 0u);
  EXPECT_EQ(test::ImagePixel(*fill, 266, 20) >> 24, 0u);
  EXPECT_EQ(test::ImagePixel(*fill, 266, 101) >> 24, 0xFFu);

  // Device icons paint black around their pictures, so the row under them is black.
  struct Row {
    const wchar_t* name;
    int left, step, top, width, height;
  };
  for (const Row& row : {Row{L"main_nr.png", 10, 141, 540, 140, 100}, Row{L"main_4k.png", 45, 221, 1120, 220, 130}}) {
    SkinImagePtr image = LoadSkinImage(row.name);
    for (int k = 0; k < 7; ++k) {
      // The icons sit at equal steps. For the last icon (k = 6) of main_nr.png, left is 10+141*6 =
      // 856 and the right column is 856+140-1 = 995, inside the 1010-pixel width.
      const int left = row.left + row.step * k;
      for (POINT p : {POINT{left, row.top}, POINT{left + row.width - 1, row.top},
                      POINT{left + row.width / 2, row.top + row.height / 2}}) {
        EXPECT_EQ(test::ImagePixel(*image, p.x, p.y), Argb(0, 0, 0)) << Narrow(row.name) << " icon " << k;
      }
    }
  }
}

TEST(CopyImageArea, CopiesPixelsAndKeepsTheFormat) {
  // Each column gets its own red and alpha (100+x), so a copy from the wrong place or one that
  // drops alpha would not match.
  SkinImagePtr source = test::MakeImage(4, 3, [](int x, int y) { return Argb(x * 60, y * 80, 7, 100 + x); });
  // The arguments after the source are x, y, width and height: the copy's (0,0) is the source's
  // (1,1), and it comes out 2x2.
  SkinImagePtr copy = CopyImageArea(source.get(), 1, 1, 2, 2);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetWidth(), 2u);
  EXPECT_EQ(copy->GetHeight(), 2u);
  EXPECT_EQ(test::ImagePixel(*copy, 0, 0), test::ImagePixel(*source, 1, 1));
  EXPECT_EQ(test::ImagePixel(*copy, 1, 1), test::ImagePixel(*source, 2, 2));
  Gdiplus::PixelFormat sourceFormat = 0, copyFormat = 0;
  // The format is read through the flat GDI+ API, so the copy must keep the source's pixel format,
  // alpha included.
  Gdiplus::DllExports::GdipGetImagePixelFormat(reinterpret_cast<Gdiplus::GpImage*>(source->GetBitmap()), &sourceFormat);
  Gdiplus::DllExports::GdipGetImagePixelFormat(reinterpret_cast<Gdiplus::GpImage*>(copy->GetBitmap()), &copyFormat);
  EXPECT_EQ(copyFormat, sourceFormat);

  // 3+5 = 8 passes the width of 4 and 2+5 = 7 the height of 3, so nothing is copied.
  EXPECT_EQ(CopyImageArea(source.get(), 3, 2, 5, 5), nullptr);  // reaches outside the source
  EXPECT_EQ(CopyImageArea(nullptr, 0, 0, 1, 1), nullptr);
  SkinImage unloaded;
  EXPECT_EQ(CopyImageArea(&unloaded, 0, 0, 1, 1), nullptr);
}

std::vector<RECT> RegionRects(HRGN region) {
  // Called with a zero size, GetRegionData returns the number of bytes the region data needs. The
  // second call then fills a buffer of that size.
  const DWORD size = GetRegionData(region, 0, nullptr);
  std::vector<BYTE> data(size);
  GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.data()));
  const auto* header = reinterpret_cast<const RGNDATAHEADER*>(data.data());
  // The rectangles follow the header at dwSize bytes. nCount gives their number, 0 for an empty
  // region.
  const auto* rects = reinterpret_cast<const RECT*>(data.data() + header->dwSize);
  return std::vector<RECT>(rects, rects + header->nCount);
}

constexpr DWORD kMagenta = 0xFF00FF;  // 0x00RRGGBB, as the region builder takes it
// 0x0A on each channel: the cases below cut a pixel 10 away from the key on every channel and keep
// one that is 11 away on any channel.
constexpr DWORD kTolerance = 0x0A0A0A;

TEST(CreateRegionFromBitmap, CutsPixelsWithinTheToleranceOnEveryChannel) {
  struct Case {
    DWORD key;
    DWORD pixel;  // 0x00RRGGBB
    bool cut;
  };
  const Case cases[] = {
      {kMagenta, 0xF50AF5, true},   // 10 away on every channel
      {kMagenta, 0xFF0BFF, false},  // green 11 away
      {kMagenta, 0xF400FF, false},  // red 11 away
      {kMagenta, 0xFF00F4, false},  // blue 11 away
      {0x000005, 0x000000, true},   // the lower bound below 0 has no effect
      {0xFA0000, 0xFF0000, true},   // the upper bound stops at 255
      {0xFA0000, 0xEF0000, false},
  };
  for (const Case& c : cases) {
    // Key-free pixels on both sides, so the pixel under test lies inside a row.
    HBITMAP dib = test::MakeDib(3, 1, [&](int x, int) { return x == 1 ? c.pixel : 0x404040; });
    HRGN region = CreateRegionFromBitmap(dib, c.key, kTolerance);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(PtInRegion(region, 0, 0));
    // PtInRegion returns FALSE exactly where the pixel was cut.
    EXPECT_EQ(PtInRegion(region, 1, 0) == FALSE, c.cut) << std::hex << c.key << " " << c.pixel;
    EXPECT_TRUE(PtInRegion(region, 2, 0));
    DeleteObject(region);
    DeleteObject(dib);
  }
}

TEST(CreateRegionFromBitmap, RowsAndEmptyImages) {
  // No key pixel: one rectangle per row, over the full width.
  HBITMAP plain = test::MakeDib(7, 3, [](int, int) { return 0x123456; });
  HRGN region = CreateRegionFromBitmap(plain, kMagenta, kTolerance);
  ASSERT_NE(region, nullptr);
  RECT box{};
  // SIMPLEREGION means one rectangle: the three full-width rows merge into a box from 0 to 7 wide
  // and 3 high.
  EXPECT_EQ(GetRgnBox(region, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 7);
  EXPECT_EQ(box.bottom, 3);
  DeleteObject(region);
  DeleteObject(plain);

  // Only key pixels: a region with no rectangles.
  HBITMAP keyOnly = test::MakeDib(5, 4, [](int, int) { return kMagenta; });
  region = CreateRegionFromBitmap(keyOnly, kMagenta, kTolerance);
  ASSERT_NE(region, nullptr);
  // With every pixel cut, a region is still returned, only empty, rather than null.
  EXPECT_EQ(GetRgnBox(region, &box), NULLREGION);
  EXPECT_TRUE(RegionRects(region).empty());
  DeleteObject(region);
  DeleteObject(keyOnly);

  EXPECT_EQ(CreateRegionFromBitmap(nullptr, kMagenta, kTolerance), nullptr);
}

TEST(CreateRegionFromBitmap, CombinesBatchesOfManyRectangles) {
  // A checkerboard: every other pixel is key, 60 runs per row, 7200 rectangles in all.
  const int width = 120, height = 60;
  auto isKey = [](int x, int y) { return (x + y) % 2 == 0; };
  HBITMAP dib = test::MakeDib(width, height, [&](int x, int y) { return isKey(x, y) ? kMagenta : 0x202020; });
  HRGN region = CreateRegionFromBitmap(dib, kMagenta, kTolerance);
  ASSERT_NE(region, nullptr);
  // On a checkerboard no two kept pixels touch in a row, so each kept pixel is its own rectangle:
  // 120*60/2 = 3600 of them.
  EXPECT_EQ(RegionRects(region).size(), static_cast<size_t>(width * height / 2));
  for (int y = 0; y < height; ++y) {
    // ASSERT stops at the first wrong pixel instead of reporting thousands.
    for (int x = 0; x < width; ++x) ASSERT_EQ(PtInRegion(region, x, y) != FALSE, !isKey(x, y)) << x << "," << y;
  }
  DeleteObject(region);
  DeleteObject(dib);
}

class ShapedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 4x2 size matches the skin images the tests below shape it with.
    m_hwnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 4, 2, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_hwnd, nullptr);
  }
  void TearDown() override { DestroyWindow(m_hwnd); }
  HWND m_hwnd = nullptr;
};

TEST_F(ShapedWindow, TransparentAndKeyColouredPixelsAreCut) {
  const COLORREF key = RGB(255, 0, 255);
  SkinImagePtr skin = test::MakeImage(4, 2, [](int x, int y) {
    if (y == 1) return Argb(30, 30, 30);
    switch (x) {
      case 0: return Argb(0, 0, 0, 0);         // fully transparent: takes the key colour
      case 1: return Argb(250, 5, 250);        // within 10 of the key
      case 2: return Argb(255, 11, 255);       // 11 away: stays
      default: return Argb(255, 0, 255, 255);  // the key itself
    }
  });
  ASSERT_TRUE(ShapeWindowByKeyColour(m_hwnd, *skin, key));
  // GetWindowRgn copies the window's region into an existing region, so an empty one is made
  // first.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(m_hwnd, region), ERROR);
  EXPECT_FALSE(PtInRegion(region, 0, 0));
  EXPECT_FALSE(PtInRegion(region, 1, 0));
  EXPECT_TRUE(PtInRegion(region, 2, 0));
  EXPECT_FALSE(PtInRegion(region, 3, 0));
  for (int x = 0; x < 4; ++x) EXPECT_TRUE(PtInRegion(region, x, 1));
  DeleteObject(region);
}

TEST_F(ShapedWindow, DefaultSkinGivesRoundedCorners) {
  test::ScopedExeDir exe(test::AssetsProgramDir());
  // The window is sized to the 1010x650 of main_nr.png before shaping, so the region covers the
  // whole skin.
  SkinImagePtr skin = LoadSkinImage(MainSkinFile(0));
  MoveWindow(m_hwnd, 0, 0, 1010, 650, FALSE);
  ASSERT_TRUE(ShapeWindowByKeyColour(m_hwnd, *skin, RGB(255, 0, 255)));
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(m_hwnd, region), ERROR);
  for (POINT corner : {POINT{0, 0}, POINT{1009, 0}, POINT{0, 649}, POINT{1009, 649}}) {
    EXPECT_FALSE(PtInRegion(region, corner.x, corner.y)) << corner.x << "," << corner.y;
  }
  // Points 14 pixels along an edge from a corner stay, as do edge midpoints and the centre, so
  // only a small curve is cut at each corner.
  for (POINT inside : {POINT{14, 0}, POINT{0, 14}, POINT{505, 325}, POINT{1009, 325}, POINT{505, 649}}) {
    EXPECT_TRUE(PtInRegion(region, inside.x, inside.y)) << inside.x << "," << inside.y;
  }
  DeleteObject(region);
}

TEST_F(ShapedWindow, BlackKeyLeavesTheWindowRectangular) {
  SkinImagePtr skin = test::MakeImage(4, 2, [](int, int) { return Argb(0, 0, 0); });
  // With black as the key the call returns false and leaves the window without a region, even
  // though every pixel matches the key.
  EXPECT_FALSE(ShapeWindowByKeyColour(m_hwnd, *skin, 0));
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(m_hwnd, region), ERROR);  // no region set
  DeleteObject(region);
}

TEST_F(ShapedWindow, DragPostsACaptionClickAtTheClientPoint) {
  // The click is posted, not sent, so it waits in this thread's queue. The filtered PeekMessage
  // below removes it before anything handles it.
  StartWindowDrag(m_hwnd, POINT{5, 7});
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, m_hwnd, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(HTCAPTION));
  // MAKELPARAM puts x in the low word and y in the high word: the client point is passed as given.
  EXPECT_EQ(msg.lParam, MAKELPARAM(5, 7));
}

TEST(BufferedPaint, DrawsInMemoryAndCopiesOnce) {
  test::MemoryCanvas target(20, 10, RGB(255, 255, 255));
  SkinImagePtr red = test::MakeImage(10, 10, [](int, int) { return Argb(255, 0, 0); });
  {
    BufferedPaint paint(target.dc(), 20, 10);
    ASSERT_TRUE(paint.IsReady());
    // The 10x10 red image is stretched over the whole 20x10 buffer, so the right half shows
    // whether the stretch reached it.
    DrawImageStretched(paint.GetGraphics(), red.get(), 0, 0, 20, 10);
    EXPECT_EQ(target.Pixel(15, 5), RGB(255, 255, 255));  // nothing reaches the target before the copy
    paint.CopyToTarget();
  }
  // These are checked after the BufferedPaint is destroyed, so the copied pixels outlive it. The
  // two corners show the stretch filled the whole area.
  EXPECT_EQ(target.Pixel(15, 5), RGB(255, 0, 0));
  EXPECT_EQ(target.Pixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(target.Pixel(19, 9), RGB(255, 0, 0));
}

}  // namespace
}  // namespace vundro
