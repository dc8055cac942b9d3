/*
 * Pure rectangle arithmetic in layers: the two corner-keeping functions only build the wanted
 * rectangle, and fitInside decides whether it stands.
 */
#include "window_geometry.hpp"

#include <algorithm>

#include "startup.hpp"

namespace zolva {

Rect fitInside(const Rect& wanted, const Rect& workArea) {
  const bool inside = wanted.left >= workArea.left && wanted.top >= workArea.top && wanted.right <= workArea.right &&
                      wanted.bottom <= workArea.bottom;
  if (inside) return wanted;
  // The inner max keeps clamp's upper bound at or above its lower one, which std::clamp requires.
  const int width = std::clamp(wanted.width(), 0, std::max(workArea.width(), 0));
  const int height = std::clamp(wanted.height(), 0, std::max(workArea.height(), 0));
  const int left = workArea.left + centeredCoordinate(workArea.width(), width);
  const int top = workArea.top + centeredCoordinate(workArea.height(), height);
  return {left, top, left + width, top + height};
}

Rect keepCorner(const Rect& now, int width, int height, const Rect& workArea) {
  return fitInside({now.left, now.top, now.left + width, now.top + height}, workArea);
}

Rect keepCornerOfPlacement(const Rect& normal, int width, int height, const Rect& workArea) {
  // fitInside compares screen coordinates, so the placement is shifted there and back: with the
  // work area's top at 40, a top of 10 is tested as 50.
  const Rect onScreen = normal.offset(workArea.left, workArea.top);
  return keepCorner(onScreen, width, height, workArea).offset(-workArea.left, -workArea.top);
}

}  // namespace zolva
