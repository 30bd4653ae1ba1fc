/*
 * Converts between GBK bytes and UTF-16 with the Windows conversion calls fixed to code page 936,
 * not the system's ANSI page. The string conversions size the result with a first call and fill it
 * with a second. WideFromGbkInto instead cuts the input to whole characters that fit a caller's
 * buffer.
 */
#include "platform/win32/code_page.h"

#include <windows.h>

namespace {
constexpr UINT kGbkCodePage = 936;
}

std::wstring WideFromGbk(const std::string& text) {
  // Returns early on empty input, since a zero length is also what the sizing call reports on
  // failure.
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(kGbkCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // A failed sizing call gives length 0, and so an empty result.
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (length > 0) {
    MultiByteToWideChar(kGbkCodePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  }
  return wide;
}

void WideFromGbkInto(const char* text, wchar_t* buffer, std::size_t capacity) {
  // A GBK byte never makes more than one UTF-16 unit: as many whole
  // characters as leave room for the terminator always fit.
  std::size_t length = 0;
  while (text[length] != '\0') {
    // A byte from 0x81 up starts a two-byte character unless the text ends right after it; with
    // capacity 4 and bytes 0x41, 0xB0 0xA1, 0x42, length goes to 1 then 3, and 0x42 is left out
    // since 3 + 1 reaches 4, keeping room for the terminator.
    std::size_t character = static_cast<unsigned char>(text[length]) >= 0x81 && text[length + 1] != '\0' ? 2 : 1;
    if (length + character >= capacity) break;
    length += character;
  }
  int converted = length == 0 ? 0
                              : MultiByteToWideChar(kGbkCodePage, 0, text, static_cast<int>(length), buffer,
                                                    static_cast<int>(capacity) - 1);
  // converted is 0 when nothing fit or the conversion failed, so the buffer is terminated either
  // way.
  buffer[converted] = L'\0';
}

std::string GbkFromWide(const std::wstring& text) {
  if (text.empty()) return std::string();
  // Sized first with no output buffer, then converted into a string of exactly that many bytes.
  int length = WideCharToMultiByte(kGbkCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  if (length > 0) {
    WideCharToMultiByte(kGbkCodePage, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length, nullptr,
                        nullptr);
  }
  return narrow;
}
