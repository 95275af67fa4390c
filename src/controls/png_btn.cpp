/*
 * Builds and paints CPngBtn, an owner-drawn button whose look comes from skin images. The three
 * creator functions load or take state images, create the window with the owner-draw style, and
 * cut per-state copies through SetImages. They then copy the owner's text colours, debug flag and
 * font through ApplyLook, and place the window. DrawItem picks one state image and text colour
 * from the checked, pressed, hover and disabled flags, layers background, image and caption in a
 * BufferedPaint, and copies the result to the item's DC. Hover comes from BeginHover and EndHover
 * on mouse move and leave; the tooltip is created lazily and gets mouse messages relayed from
 * PreTranslateMessage.
 */
#include "controls/png_btn.h"

#include <commctrl.h>

#include <cwchar>

#include "platform/text.h"
#include "platform/ui.h"
#include "platform/win32/wide.h"

namespace vundro {

namespace {

// The single tool registered with the tooltip; using the same ID lets SetTooltip replace the text
// of the tool added on the first call.
constexpr UINT_PTR kToolId = 1;
// Owner-draw makes the parent forward WM_DRAWITEM, so DrawItem does all the painting.
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;
// Pins the combined style to a fixed value, so a change to any of the three flags fails the build.
static_assert(kButtonStyle == 0x5000000B);

// What every creator takes from the owner's look.
void ApplyLook(CPngBtn& button, const ControlLook& look) {
  button.m_clrTextNormal = look.buttonTextNormal;
  button.m_clrTextHover = look.buttonTextHover;
  button.m_clrTextPressed = look.buttonTextPressed;
  // Normalised to 0 or 1, whatever nonzero value the look holds.
  button.m_bUiDebug = look.uiDebug != 0 ? 1 : 0;
  // A look without a font keeps the m_pFont the button already has; if that is null too,
  // CaptionFont makes the button's own.
  if (look.font) button.m_pFont = look.font;
}

SkinImagePtr LoadNamedSkinImage(const wchar_t* name) {
  // A null name yields an empty SkinImage rather than a null pointer, so every pointer in
  // StateImages can be dereferenced.
  return name ? LoadSkinImage(name) : std::make_unique<SkinImage>();
}

// Null on either side never matches, so a null name is never treated as a repeat and gets its own
// load.
bool SameFile(const wchar_t* a, const wchar_t* b) { return a && b && wcscmp(a, b) == 0; }

// A button's three state images; a file named twice is decoded once (the button copies what it
// draws).
struct StateImages {
  // Only the images actually decoded live here; the slot of a reused file stays null. Returning
  // the struct by value moves the unique_ptrs, so the heap images and the raw pointers below stay
  // valid.
  SkinImagePtr owned[3];
  const SkinImage* normal = nullptr;
  const SkinImage* hover = nullptr;
  const SkinImage* pressed = nullptr;
  bool Loaded() const { return normal->IsLoaded() && hover->IsLoaded() && pressed->IsLoaded(); }
};

// Example: normal a.png, hover b.png, pressed b.png decodes two files into owned[0] and owned[1];
// pressed reuses the hover image and owned[2] stays empty.
StateImages LoadStateImages(const wchar_t* normalFile, const wchar_t* hoverFile, const wchar_t* pressedFile) {
  StateImages s;
  s.normal = (s.owned[0] = LoadNamedSkinImage(normalFile)).get();
  s.hover = SameFile(hoverFile, normalFile) ? s.normal : (s.owned[1] = LoadNamedSkinImage(hoverFile)).get();
  // Pressed is matched against normal first, then against hover; if hover already reused normal,
  // the second test yields the same normal image.
  s.pressed = SameFile(pressedFile, normalFile)  ? s.normal
              : SameFile(pressedFile, hoverFile) ? s.hover
                                                 : (s.owned[2] = LoadNamedSkinImage(pressedFile)).get();
  return s;
}

// The state images should all have the size of the normal one; a mismatch is reported over
// the parent window and the creation goes on.
void CheckSameSize(CWnd* parent, const wchar_t* normalFile, const SkinImage& normal, const SkinImage& hover,
                   const SkinImage& pressed) {
  // Only compares and reports; the caller goes on and builds the button in the normal image's
  // size.
  if (hover.GetWidth() == normal.GetWidth() && pressed.GetWidth() == normal.GetWidth() &&
      hover.GetHeight() == normal.GetHeight() && pressed.GetHeight() == normal.GetHeight()) {
    return;
  }
  // Without a parent the message box is shown over handle 0.
  const WindowHandle owner = parent ? reinterpret_cast<WindowHandle>(parent->m_hWnd) : 0;
  GetUi().ShowMessageBoxOver(owner, Format("The size of %s is not equal", Narrow(normalFile).c_str()), "", kMbOk);
}

void MoveKeepingSize(HWND window, int x, int y, int width, int height) {
  // Repaints after the move (TRUE); a button whose window was never created is skipped.
  if (window) MoveWindow(window, x, y, width, height, TRUE);
}

}  // namespace

CPngBtn::~CPngBtn() {
  // Covers a button destroyed without its OnDestroy running; IsWindow keeps a handle the system
  // has already freed from being destroyed again.
  if (m_hTooltip && IsWindow(m_hTooltip)) ::DestroyWindow(m_hTooltip);
  // Only the font the button made itself is deleted; a font taken from the look stays with its
  // owner.
  if (m_ownFont) DeleteObject(m_ownFont);
}

// Keeps the button out of the dialog's Tab order.
void CPngBtn::PreSubclassWindow() { RemoveWindowStyle(m_hWnd, WS_TABSTOP); }

void CPngBtn::OnDestroy() {
  // The tooltip is a pop-up owned by the dialog, so it would outlive the button otherwise.
  if (m_hTooltip && IsWindow(m_hTooltip)) ::DestroyWindow(m_hTooltip);
  // Cleared so the destructor does not destroy the same handle a second time.
  m_hTooltip = nullptr;
  Default();
}

void CPngBtn::SetImages(int x, int y, int width, int height, const SkinImage* normalSheet, const SkinImage* hoverSheet,
                        const SkinImage* pressedSheet) {
  // All states are cut at the same rectangle, so they line up pixel for pixel. With sheets
  // covering the whole window, that rectangle is the button's own place on the sheet.
  m_pNormal = CopyImageArea(normalSheet, x, y, width, height);
  m_pHover = CopyImageArea(hoverSheet, x, y, width, height);
  m_pPressed = CopyImageArea(pressedSheet, x, y, width, height);
  // A second copy of the normal area rather than a shared pointer, so the disabled image can be
  // replaced on its own.
  m_pDisabled = CopyImageArea(normalSheet, x, y, width, height);
  RemoveWindowStyle(m_hWnd, WS_BORDER | WS_TABSTOP);
}

void CPngBtn::SetText(const wchar_t* text, int textOffset) {
  m_strText = text ? text : L"";
  m_nTextOffset = textOffset;
  // Before the window exists only the fields change; DrawItem reads them on the first paint.
  if (!m_hWnd) return;
  // Drawn from m_strText; the window text names the button for automation.
  SetWindowTextW(m_hWnd, m_strText.c_str());
  InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CPngBtn::SetCheck(int value) {
  // Setting the value it already has causes no repaint.
  if (value == m_bChecked) return;
  m_bChecked = value;
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CPngBtn::EnsureTooltip() {
  // Runs at most once per button, because the handle is kept until OnDestroy or the destructor.
  if (m_hTooltip || !m_hWnd) return;
  // The function-local static registers the common control classes once per process, on the first
  // tooltip of any button. Its result is not checked; a failed registration shows up as a null
  // tooltip window below.
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    return InitCommonControlsEx(&controls) != FALSE;
  }();
  (void)registered;
  m_hTooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, m_hWnd, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Created inactive; SetTooltip turns it on only once a text is set, so relayed mouse events show
  // nothing before that.
  if (m_hTooltip) SendMessageW(m_hTooltip, TTM_ACTIVATE, FALSE, 0);
}

void CPngBtn::SetTooltip(const wchar_t* text) {
  if (!text) return;
  EnsureTooltip();
  if (!m_hTooltip) return;
  // Kept inactive while the tool changes, then turned on again at the end.
  SendMessageW(m_hTooltip, TTM_ACTIVATE, FALSE, 0);
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every version of the control
  tool.hwnd = m_hWnd;
  tool.uId = kToolId;
  tool.lpszText = const_cast<wchar_t*>(text);
  // The tool is added only on the first call, later calls replace only its text. Its hot area is
  // the client rectangle at that moment, so a later resize does not change it.
  if (SendMessageW(m_hTooltip, TTM_GETTOOLCOUNT, 0, 0) == 0) {
    GetClientRect(m_hWnd, &tool.rect);
    SendMessageW(m_hTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  SendMessageW(m_hTooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(m_hTooltip, TTM_ACTIVATE, TRUE, 0);
}

BOOL CPngBtn::PreTranslateMessage(MSG* msg) {
  EnsureTooltip();
  // Mouse messages reach the tooltip only through this relay; a tooltip created here without a
  // text stays inactive.
  if (m_hTooltip) SendMessageW(m_hTooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
  return CButton::PreTranslateMessage(msg);
}

void CPngBtn::OnMouseMove(UINT, POINT) {
  // Only the first move over the button sets m_bHovering, asks for WM_MOUSELEAVE and repaints;
  // later moves change nothing.
  BeginHover(m_hWnd, m_bHovering);
  Default();
}

void CPngBtn::OnMouseLeave() {
  EndHover(m_hWnd, m_bHovering);
  Default();
}

HFONT CPngBtn::CaptionFont() {
  // The look's font wins; otherwise one font is created on first use, kept for the button's life
  // and deleted by the destructor.
  if (m_pFont) return m_pFont;
  if (!m_ownFont) m_ownFont = CreateSkinFont(kButtonFontHeight, kButtonFontWeight);
  return m_ownFont;
}

void CPngBtn::DrawItem(DRAWITEMSTRUCT* item) {
  // Without a normal image nothing is painted, not even the background.
  if (!item || !m_pNormal) return;
  RECT client{};
  GetClientRect(m_hWnd, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  // Everything is drawn into an off-screen bitmap of the client size and reaches the screen in one
  // copy, so the layers do not flicker.
  BufferedPaint paint(item->hDC, width, height);
  if (!paint.IsReady()) return;

  // The images fill the whole client area (they are cut at the button's size).
  float x = 0, y = 0;
  // Drawn before x and y may shift, so only the state image moves when pressed; a null background
  // draws nothing.
  DrawImageStretched(paint.GetGraphics(), m_pBackground.get(), x, y, static_cast<float>(width),
                     static_cast<float>(height));

  const bool pressed = (item->itemState & ODS_SELECTED) != 0;
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  // Normal image and normal colour are the fallback when no state below applies.
  const SkinImage* image = m_pNormal.get();
  COLORREF colour = m_clrTextNormal;
  bool shifted = false;
  // Push button order: checked, then pressed, then hover, then disabled. A disabled button under
  // the mouse shows the hover image, and a disabled one keeps the normal text colour.
  if (!m_bCheckBox) {
    if (m_bChecked) {
      image = m_pPressed.get(), colour = m_clrTextPressed;
    } else if (pressed) {
      image = m_pPressed.get(), colour = m_clrTextPressed, shifted = m_bPressShift != 0;
    } else if (m_bHovering) {
      image = m_pHover.get(), colour = m_clrTextHover;
    } else if (disabled) {
      image = m_pDisabled.get();
    }
  } else {
    // Holding the mouse down on a check box does not change its look.
    if (m_bChecked && disabled) {
      image = m_pDisabled.get();
    } else if (m_bChecked) {
      image = m_pPressed.get(), colour = m_clrTextPressed, shifted = m_bPressShift != 0;
    } else if (m_bHovering) {
      image = m_pHover.get(), colour = m_clrTextHover;
    } else if (disabled) {
      image = m_pDisabled.get();
    }
  }
  // Example: with press shift on, a 40 by 20 image is drawn at (-1, 1) in full size, so its left
  // column and bottom row fall outside and the client's right column and top row show the
  // background.
  if (shifted) x -= 1, y += 1;
  DrawImageStretched(paint.GetGraphics(), image, x, y, static_cast<float>(width), static_cast<float>(height));

  if (!m_strText.empty()) {
    RECT text = client;
    // A positive offset indents from the left and the caption is left-aligned; 0 or less keeps the
    // full width and centres it.
    if (m_nTextOffset > 0) text.left += m_nTextOffset;
    // Tests the mouse press, not shifted: on a checked check box the image moves but the caption
    // does not, and on a checked push button the caption moves alone.
    if (pressed && m_bPressShift) OffsetRect(&text, -1, 1);
    DrawSkinText(paint.GetDC(), m_strText, text, CaptionFont(), colour,
                 m_nTextOffset > 0 ? kTextLineLeft : kTextLineCentred);
  }
  // The focus mark appears only once ShowKeyboardCues has been called for this top-level window.
  if ((item->itemState & ODS_FOCUS) && KeyboardCuesShown(m_hWnd)) DrawFocusMark(paint.GetDC(), client);
  paint.CopyToTarget();
  // Drawn straight on the item's DC after the buffer is copied, so the copy does not cover it.
  if (m_bUiDebug) DrawUiDebugFrame(item->hDC, client);
}

BOOL CreatePngBtnFromSheets(const ControlLook& look, CPngBtn& button, CWnd* parent, const SkinImage* normalSheet,
                            const SkinImage* hoverSheet, const SkinImage* pressedSheet, int checkBox,
                            const wchar_t* text, const RECT& rect) {
  // The window sits at the rectangle in the parent and its images are cut from the sheets at the
  // same rectangle. The Create result is returned, but the setup below runs either way.
  const BOOL created = button.Create(L"", kButtonStyle, rect, parent, 0);
  button.SetImages(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, normalSheet, hoverSheet,
                   pressedSheet);
  ApplyLook(button, look);
  button.m_bCheckBox = checkBox;
  if (text) button.SetText(text, 0);
  // Buttons made from sheets never shift when pressed.
  button.m_bPressShift = 0;
  return created;
}

int CreatePngBtnFromFiles(const ControlLook& look, CWnd* parent, const wchar_t* normalFile, const wchar_t* hoverFile,
                          const wchar_t* pressedFile, CPngBtn& button, int checkBox, int withTooltip,
                          const wchar_t* text, int x, int y, const SkinImage* background, const POINT* cutPoint) {
  // A missing name is the only case that returns 0.
  if (!normalFile || !hoverFile || !pressedFile) return 0;
  const StateImages images = LoadStateImages(normalFile, hoverFile, pressedFile);
  CheckSameSize(parent, normalFile, *images.normal, *images.hover, *images.pressed);
  // A file that did not load leaves the button uncreated but still returns 1.
  if (!images.Loaded()) return 1;

  // The window takes the normal image's size; hover and pressed are cut to that size from the
  // origin of their own images.
  const int width = static_cast<int>(images.normal->GetWidth());
  const int height = static_cast<int>(images.normal->GetHeight());
  // Created at the origin and moved afterwards, so every image is copied from (0, 0) of its file
  // rather than from the final position.
  button.Create(L"", kButtonStyle, RECT{0, 0, width, height}, parent, 0);
  button.SetImages(0, 0, width, height, images.normal, images.hover, images.pressed);
  ApplyLook(button, look);
  button.m_bCheckBox = checkBox;
  if (text) button.SetText(text, 0);
  // SetTooltip ignores a null text.
  if (withTooltip) button.SetTooltip(text);
  MoveKeepingSize(button.m_hWnd, x, y, width, height);
  // Example: cut point (120, 40) and a 32 by 24 button take the background's pixels from (120, 40)
  // to (151, 63); without a cut point the cut starts at (0, 0).
  if (background) {
    button.m_pBackground =
        CopyImageArea(background, cutPoint ? cutPoint->x : 0, cutPoint ? cutPoint->y : 0, width, height);
  }
  return 1;
}

int CreatePngBtnFromFilesRect(const ControlLook& look, CWnd* parent, const wchar_t* normalFile,
                              const wchar_t* hoverFile, const wchar_t* pressedFile, CPngBtn& button, int checkBox,
                              int pressShift, int withTooltip, const RECT* cutRect, int x, int y, const wchar_t* text) {
  // Unlike CreatePngBtnFromFiles, the load check runs before the size check, so a failed load
  // exits without a message.
  const StateImages images = LoadStateImages(normalFile, hoverFile, pressedFile);
  if (!images.Loaded()) return 1;
  CheckSameSize(parent, normalFile, *images.normal, *images.hover, *images.pressed);

  // Example: cut {10, 0, 42, 20} gives a 32 by 20 button whose states are each file's pixels at x
  // 10 to 41 and y 0 to 19.
  const RECT cut =
      cutRect ? *cutRect
              : RECT{0, 0, static_cast<int>(images.normal->GetWidth()), static_cast<int>(images.normal->GetHeight())};
  const int width = cut.right - cut.left;
  const int height = cut.bottom - cut.top;
  button.Create(L"", kButtonStyle, cut, parent, 0);
  button.SetImages(cut.left, cut.top, width, height, images.normal, images.hover, images.pressed);
  ApplyLook(button, look);
  // Written only when nonzero, so a 0 leaves the field as it was.
  if (checkBox) button.m_bCheckBox = checkBox;
  if (text) button.SetText(text, 0);
  if (withTooltip) button.SetTooltip(text);
  button.m_bPressShift = pressShift;
  // The window was created at the cut rectangle's place; this moves it to (x, y) in the cut size.
  MoveKeepingSize(button.m_hWnd, x, y, width, height);
  return 1;
}

}  // namespace vundro
