#pragma once
// The skinned message dialog belongs to the window layer, which lends it to the platform's Ui
// once the program can draw it. Until then, and in programs without windows of their own, the
// skinned messages are plain message boxes.
#include <windows.h>

#include <string>

namespace vundro {

// Shows a skinned message over the owner (null: none); returns IDOK or IDCANCEL.
using SkinnedMessageFn = INT_PTR (*)(HWND owner, const std::wstring& text, bool question);

// Null restores the plain boxes.
void SetSkinnedMessageHandler(SkinnedMessageFn handler);

}  // namespace vundro
