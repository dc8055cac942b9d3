#pragma once
// Where the application window goes on screen.
namespace zolva {

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// The window's outer rectangle on a screen whose usable part is `workArea`:
// `wanted` exactly when it lies wholly inside; otherwise as large as fits but
// no larger than `wanted` (the frame stays the same, so the client area
// shrinks by as much) and centred in the work area.
Rect fitInside(const Rect& wanted, const Rect& workArea);

}  // namespace zolva
