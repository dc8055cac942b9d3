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
  Rect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  bool operator==(const Rect&) const = default;
};

// The window's outer rectangle on a screen whose usable part is `workArea`:
// `wanted` exactly when it lies wholly inside; otherwise as large as fits but
// no larger than `wanted` (the frame stays the same, so the client area
// shrinks by as much) and centred in the work area.
Rect fitInside(const Rect& wanted, const Rect& workArea);

// The window at `now` resized to `width` x `height` with its top-left corner
// kept, then fitted inside the work area as above.
Rect keepCorner(const Rect& now, int width, int height, const Rect& workArea);

// The same for a maximised or minimised window's restored placement, whose
// coordinates count from the work area's corner (Windows' workspace
// coordinates) rather than the screen's.
Rect keepCornerOfPlacement(const Rect& normal, int width, int height, const Rect& workArea);

}  // namespace zolva
