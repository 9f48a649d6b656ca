// UI snapshot: a picture of what the UI layer shows, as SVG, laid out for a screen of the given size
// (UILayout.h). In draw order, every active element becomes a `rect` (its image or sprite renderer
// colour as fill and fill-opacity, and its sprite's name in data-sprite and as a small label; elements
// that show nothing are drawn as a dashed outline), a slider adds its fill bar (class "slider-fill",
// as wide as its normalised value), a button's rect has class "button", and a text becomes a `text`
// element centred in its rectangle. Every element carries the object's path in data-path and the
// screen rectangle in SVG coordinates (y down from the top edge). Main thread only.
#pragma once

#include <string>

namespace engine {

std::string SnapshotSvg(int width, int height);
// Writes SnapshotSvg to `path` (through a temporary file beside it, so a reader never sees half a
// picture). False with `error` set when the file cannot be written or the size is not positive.
bool Snapshot(const std::string& path, int width, int height, std::string* error = nullptr);

}  // namespace engine
