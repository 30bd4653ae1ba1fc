/*
 * Stateless layout helpers: centring a window, ordering and stepping through focusable controls,
 * grouping rectangles into rows for reading order, and mapping keys to window actions. Callers
 * pass vectors indexed like their own controls and get those indices back.
 */
#include "shell/window_layout.h"

#include <algorithm>

// Integer halves, rounded toward zero: a 1024 by 768 screen and a 255 by 215 window give left 384
// and top 276. A window larger than the screen gets negative coordinates.
Rect CentredWindowRect(ScreenSize screen, std::int32_t width, std::int32_t height) {
  Rect rect;
  rect.left = (screen.width - width) / 2;
  rect.top = (screen.height - height) / 2;
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  return rect;
}

std::vector<int> FocusOrder(const std::vector<FocusCandidate>& controls) {
  std::vector<int> order;
  for (int i = 0; i < static_cast<int>(controls.size()); ++i) {
    const FocusCandidate& control = controls[static_cast<std::size_t>(i)];
    // Only controls that are shown, enabled and take the focus enter the order. Example: equal tab
    // orders at indices 0 and 1 yield [1, 0].
    if (control.visible && control.enabled && control.takesFocus) order.push_back(i);
  }
  // Low tab-order values first; among equal values the later control first.
  std::sort(order.begin(), order.end(), [&controls](int a, int b) {
    std::int32_t orderA = controls[static_cast<std::size_t>(a)].tabOrder;
    std::int32_t orderB = controls[static_cast<std::size_t>(b)].tabOrder;
    if (orderA != orderB) return orderA < orderB;
    return a > b;
  });
  return order;
}

// Returns -1 for an empty order. A current index outside the order starts at the first entry going
// forward or the last going back. Both ends wrap, so in [3, 1, 4] forward from 4 gives 3.
int NextInFocusOrder(const std::vector<int>& order, int current, bool forward) {
  if (order.empty()) return -1;
  auto position = std::find(order.begin(), order.end(), current);
  if (position == order.end()) return forward ? order.front() : order.back();
  if (forward) return ++position == order.end() ? order.front() : *position;
  return position == order.begin() ? order.back() : *--position;
}

// Two rectangles share a row when their vertical overlap covers at least half the shorter height.
// Example: 99–123 against 107–131 overlap by 16, and 32 ≥ 24 puts them in one row. 123–147 against
// 107–131 overlap by 8, and 16 < 24 keeps them apart.
bool SameRow(const Rect& a, const Rect& b) {
  std::int32_t overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return 2 * overlap >= std::min(a.Height(), b.Height());
}

std::vector<int> ReadingOrder(const std::vector<Rect>& rects) {
  std::vector<int> order(rects.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // Rows first: each control joins the row of the first control above it that it shares a row with.
  std::sort(order.begin(), order.end(), [&rects](int a, int b) {
    const Rect& first = rects[static_cast<std::size_t>(a)];
    const Rect& second = rects[static_cast<std::size_t>(b)];
    return first.top != second.top ? first.top < second.top : first.left < second.left;
  });
  std::vector<std::vector<int>> rows;
  for (int index : order) {
    const Rect& rect = rects[static_cast<std::size_t>(index)];
    bool placed = false;
    // A rectangle is compared only with the first member of each row, and rows are kept in the
    // order they were opened, which is by top edge.
    for (std::vector<int>& row : rows) {
      if (SameRow(rects[static_cast<std::size_t>(row.front())], rect)) {
        row.push_back(index);
        placed = true;
        break;
      }
    }
    if (!placed) rows.push_back({index});
  }
  order.clear();
  for (std::vector<int>& row : rows) {
    // Stable sorting keeps the top-then-left order among members of a row that share a left edge.
    std::stable_sort(row.begin(), row.end(), [&rects](int a, int b) {
      return rects[static_cast<std::size_t>(a)].left < rects[static_cast<std::size_t>(b)].left;
    });
    order.insert(order.end(), row.begin(), row.end());
  }
  return order;
}

KeyAction KeyActionFor(const KeyPress& key, const KeySettings& settings) {
  bool anyModifier = key.shift || key.control || key.alt;
  switch (key.key) {
    case win32::kKeyEscape:
      // Escape closes only with no modifier held and only when the window allows it.
      return settings.escCloses && !anyModifier ? KeyAction::Close : KeyAction::PassOn;
    case win32::kKeyTab:
      if (key.control || key.alt) return KeyAction::PassOn;
      // Tab with Ctrl or Alt is left to others; Shift alone reverses the direction.
      return key.shift ? KeyAction::PreviousControl : KeyAction::NextControl;
    case win32::kKeyReturn:
      if (anyModifier) return KeyAction::PassOn;
      // A default button takes Return before enterMovesFocus is consulted.
      if (settings.hasDefaultButton) return KeyAction::ClickDefaultButton;
      return settings.enterMovesFocus ? KeyAction::NextControl : KeyAction::PassOn;
    default:
      return KeyAction::PassOn;
  }
}
