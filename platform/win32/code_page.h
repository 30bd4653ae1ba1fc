// Conversions between the program's GBK texts (code page 936) and the UTF-16
// of the W functions, so the window reads right whatever the system's ANSI
// code page is.
#pragma once

#include <cstddef>
#include <string>

std::wstring WideFromGbk(const std::string& text);
// Converts into a fixed buffer, cut short to fit; always zero-terminated.
void WideFromGbkInto(const char* text, wchar_t* buffer, std::size_t capacity);
template <std::size_t kCapacity>
void WideFromGbkInto(const char* text, wchar_t (&buffer)[kCapacity]) {
  WideFromGbkInto(text, buffer, kCapacity);
}
// Characters without a GBK form become '?'.
std::string GbkFromWide(const std::wstring& text);
