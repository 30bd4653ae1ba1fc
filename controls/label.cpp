/*
 * Keeps a label's settings in a typed property store, creates its system window with the caption
 * as window text, and paints the back colour and caption itself. A write goes to the store first,
 * then updates the window text, invalidates the window and announces a changed caption. Painting
 * reads everything back from the store and turns the alignment settings into draw-text flags
 * through LabelTextFormat.
 */
#include "controls/label.h"

#include "controls/font_rule.h"

// Horizontal 1 centres and 2 right-aligns; any other value stays left. Word wrap returns early
// with vertical centring, so verticalAlign counts only for single lines. For example, (1, false,
// 2) gives no-clip, centre, single line and bottom.
unsigned LabelTextFormat(std::int32_t horizontalAlign, bool wordWrap, std::int32_t verticalAlign) {
  unsigned format = win32::kTextNoClip;
  if (horizontalAlign == 1) format |= win32::kTextCenter;
  if (horizontalAlign == 2) format |= win32::kTextRight;
  if (wordWrap) return format | win32::kTextWordBreak | win32::kTextVCenter;
  format |= win32::kTextSingleLine;
  if (verticalAlign == 1) format |= win32::kTextVCenter;
  if (verticalAlign == 2) format |= win32::kTextBottom;
  return format;
}

// The type list has one entry per LabelProperty number, 0 to 20 in order, so 7 and 10 are data and
// 17 is logical. A null caption is stored as empty text.
Label::Label(const LabelSettings& settings)
    : properties_({PropertyType::Text, PropertyType::Integer, PropertyType::Integer, PropertyType::Integer,
                   PropertyType::Integer, PropertyType::Integer, PropertyType::Integer, PropertyType::Data,
                   PropertyType::Integer, PropertyType::Integer, PropertyType::Data, PropertyType::Integer,
                   PropertyType::Integer, PropertyType::Integer, PropertyType::Integer, PropertyType::Integer,
                   PropertyType::Integer, PropertyType::Logical, PropertyType::Integer, PropertyType::Text,
                   PropertyType::Text}) {
  properties_.SetText(kLabelCaption, settings.caption != nullptr ? settings.caption : "");
  properties_.SetInteger(kLabelTextEffect, settings.textEffect);
  properties_.SetInteger(kLabelBorderStyle, settings.borderStyle);
  properties_.SetInteger(kLabelTextColour, static_cast<std::int32_t>(settings.textColour));
  properties_.SetInteger(kLabelBackColour, static_cast<std::int32_t>(settings.backColour));
  properties_.SetInteger(kLabelHorizontalAlign, settings.horizontalAlign);
  properties_.SetInteger(kLabelWordWrap, settings.wordWrap ? 1 : 0);
  properties_.SetInteger(kLabelVerticalAlign, settings.verticalAlign);
}

bool Label::Create(const ControlPlacement& placement) {
  return MakeSystemWindow(WindowKind::Label, placement,
                          placement.commonStyle | win32::kChild | win32::kClipSiblings,
                          properties_.TextAt(kLabelCaption));
}

void Label::Write(int ownIndex, PropertySlot value) {
  // A caption written again unchanged is no news for a screen reader.
  bool captionChanges = ownIndex == kLabelCaption && properties_.TextAt(kLabelCaption) != PointerFromSlot(value);
  properties_.Store(ownIndex, value);
  Platform& platform = ThePlatform();
  if (ownIndex == kLabelCaption) platform.SetText(window_, properties_.TextAt(kLabelCaption));
  platform.Invalidate(window_, false);
  if (captionChanges) platform.AnnounceNameChange(window_);
}

void Label::OnPaint(Canvas& canvas) {
  if (!canvas.HasAreaToPaint()) return;
  Platform& platform = ThePlatform();
  // The back colour is filled before the empty-caption check, so a label without a caption still
  // shows its background.
  canvas.FillArea(ResolveColour(static_cast<Colour>(properties_.Integer(kLabelBackColour))));
  const std::string& caption = properties_.TextAt(kLabelCaption);
  if (caption.empty()) return;
  OwnedGdiObject describedFont = MakeDescribedFont(properties_.DataAt(kLabelFont));
  // A zero handle from the described font falls back to the stock GUI font. The owned font lives
  // to the end of the paint, past DrawTextIn.
  GdiHandle font = describedFont.Get() != 0 ? describedFont.Get() : platform.StockGuiFont();
  unsigned format = LabelTextFormat(properties_.Integer(kLabelHorizontalAlign),
                                    properties_.Integer(kLabelWordWrap) != 0,
                                    properties_.Integer(kLabelVerticalAlign));
  canvas.DrawTextIn(caption, canvas.ClientRect(), format, font,
                    static_cast<Colour>(properties_.Integer(kLabelTextColour)));
}
