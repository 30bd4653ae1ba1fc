/*
 * Creates the system push button from its stored settings and keeps the window in step as
 * properties are written. The type and both alignments become style bits through ButtonLookBits,
 * once at creation and again on each later write. A write goes to the property store first,
 * clamped where a range applies, and then to the window, which reads the value back from the
 * store.
 */
#include "controls/button.h"

#include <algorithm>

#include "controls/font_rule.h"

// Type 1 gives the default push button and any other type a plain one. Each alignment is clamped
// to 0..2 and then indexes its table, so a horizontal alignment of 7 gives right and -3 gives
// left.
std::uint32_t ButtonLookBits(std::int32_t buttonType, std::int32_t horizontalAlign, std::int32_t verticalAlign) {
  static const std::uint32_t kHorizontal[] = {win32::kButtonLeft, win32::kButtonCenter, win32::kButtonRight};
  static const std::uint32_t kVertical[] = {win32::kButtonTop, win32::kButtonVCenter, win32::kButtonBottom};
  return (buttonType == 1 ? win32::kDefPushButton : win32::kPushButton) |
         kHorizontal[std::clamp(horizontalAlign, 0, 2)] | kVertical[std::clamp(verticalAlign, 0, 2)];
}

std::uint32_t ButtonStyle(std::uint32_t commonStyle, std::int32_t buttonType, std::int32_t horizontalAlign,
                          std::int32_t verticalAlign) {
  return commonStyle | win32::kChild | win32::kClipSiblings | win32::kButtonMultiline |
         ButtonLookBits(buttonType, horizontalAlign, verticalAlign);
}

// The store's slots follow ButtonProperty: picture, type, caption, two alignments, font. Settings
// are stored unclamped, and a null caption becomes the empty text.
Button::Button(const ButtonSettings& settings)
    : properties_({PropertyType::Data, PropertyType::Integer, PropertyType::Text, PropertyType::Integer,
                   PropertyType::Integer, PropertyType::Data}) {
  properties_.SetText(kButtonCaption, settings.caption != nullptr ? settings.caption : "");
  properties_.SetInteger(kButtonType, settings.buttonType);
  properties_.SetInteger(kButtonHorizontalAlign, settings.horizontalAlign);
  properties_.SetInteger(kButtonVerticalAlign, settings.verticalAlign);
}

std::uint32_t Button::LookBits() const {
  return ButtonLookBits(properties_.Integer(kButtonType), properties_.Integer(kButtonHorizontalAlign),
                        properties_.Integer(kButtonVerticalAlign));
}

bool Button::Create(const ControlPlacement& placement) {
  std::uint32_t style =
      ButtonStyle(placement.commonStyle, properties_.Integer(kButtonType), properties_.Integer(kButtonHorizontalAlign),
                  properties_.Integer(kButtonVerticalAlign));
  if (!MakeSystemWindow(WindowKind::PushButton, placement, style, properties_.TextAt(kButtonCaption))) {
    return false;
  }
  ApplyFont(window_, properties_.DataAt(kButtonFont), font_, false);
  return true;
}

void Button::Write(int ownIndex, PropertySlot value) {
  Platform& platform = ThePlatform();
  switch (ownIndex) {
    case kButtonType:
      // Writing 5 stores 1 (default button), and -2 stores 0.
      properties_.SetInteger(kButtonType, std::clamp(IntegerFromSlot(value), 0, 1));
      break;
    case kButtonHorizontalAlign:
    case kButtonVerticalAlign:
      properties_.SetInteger(ownIndex, std::clamp(IntegerFromSlot(value), 0, 2));
      break;
    default:
      properties_.Store(ownIndex, value);
      break;
  }
  // The store already holds the clamped value, so LookBits and TextAt see the new setting.
  switch (ownIndex) {
    case kButtonType:
    case kButtonHorizontalAlign:
    case kButtonVerticalAlign:
      // Only the look's own bits change: visibility, enablement and the rest stay as the window has them.
      platform.ChangeStyle(window_, (platform.WindowStyle(window_) & ~kButtonLookMask) | LookBits());
      // Repaints so that the new type or alignment shows.
      platform.Invalidate(window_, true);
      break;
    case kButtonCaption:
      platform.SetText(window_, properties_.TextAt(kButtonCaption));
      break;
    case kButtonFont:
      ApplyFont(window_, properties_.DataAt(kButtonFont), font_, true);
      break;
    default:
      break;  // the picture is kept; this program draws none
  }
}

void Button::OnNotify(unsigned code) {
  // Every other notification code is ignored.
  if (code == win32::kButtonClicked) Raise(kClickEvent);
}

void Button::OnFocusChanged(bool gained) { ReportFocus(gained); }
