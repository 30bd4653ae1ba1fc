// The numbers a screen reader hands the program's objects (child ids, counts
// to fetch or skip), checked against what there is without overflow, on any
// width of the size type: a 32-bit count added to a 32-bit place wraps.
#pragma once

#include <cstdint>

// The item that a child id (1 for the first child) names among `count`
// children; false when it names none.
template <typename Size>
bool ChildIndex(std::int32_t childId, Size count, Size& index) {
  if (childId < 1) return false;
  std::uint32_t position = static_cast<std::uint32_t>(childId) - 1u;
  if (position >= count) return false;
  index = static_cast<Size>(position);
  return true;
}

// How far an enumeration standing at `place` among `total` items may move
// when asked for `wanted` more: all of them, or as many as are left.
template <typename Size>
Size ItemsLeftFor(Size place, Size total, Size wanted) {
  Size left = place < total ? total - place : 0;
  return wanted < left ? wanted : left;
}
