/*
 * Turns the rectangles from LayoutUI into SVG text and stores it in a file. SnapshotSvg appends
 * elements in layout order, and since SVG paints in document order, later objects cover earlier
 * ones. Coordinates are flipped from the layout's lower-left origin to SVG's top-left one.
 * Snapshot checks the size, builds the whole text, writes it beside the target and renames it into
 * place.
 */
#include "engine/ui/UISnapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayout.h"

namespace engine {

namespace {
// Goes over the input once, so the ampersand of an inserted entity is not escaped again.
std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\n':
        out += ' ';
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Hex(const Color& c) {
  // Clamping comes first because 1.5 would give 383, three hex digits; 0.5 gives 127.5, rounded to
  // 128 and written 80. Alpha is left to the caller.
  auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return fmt::format("#{:02x}{:02x}{:02x}", byte(c.r), byte(c.g), byte(c.b));
}

// Attributes of a rectangle in SVG space (y down).
std::string Box(const Rect& r, float height) {
  // SVG's y names the top edge: on a screen 600 high, y 10 with height 50 becomes 600 - 60 = 540.
  return fmt::format(R"(x="{:.2f}" y="{:.2f}" width="{:.2f}" height="{:.2f}")", r.x, height - (r.y + r.height), r.width,
                     r.height);
}
}  // namespace

std::string SnapshotSvg(int width, int height) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  std::string svg = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\">\n"
      "<rect class=\"screen\" x=\"0\" y=\"0\" width=\"{0}\" height=\"{1}\" fill=\"#202020\"/>\n",
      width, height);
  for (const UIElementRect& e : LayoutUI(w, h)) {
    const std::string path = Escape(e.object->path());
    const std::string box = Box(e.screen, h);
    const auto* image = e.object->GetComponent<Image>();
    const auto* sprite = e.object->GetComponent<SpriteRenderer>();
    const bool button = e.object->GetComponent<Button>() != nullptr;
    const std::string cls = button ? " class=\"button\"" : "";
    std::string spriteName;
    // An image wins over a sprite renderer; a disabled renderer without an image counts as showing
    // nothing and gets the dashed outline.
    if (image || (sprite && sprite->enabled)) {
      const Color c = image ? image->color : sprite->color;
      spriteName = image ? image->sprite : sprite->spriteName();
      svg += fmt::format(R"(<rect data-path="{}"{} {} fill="{}" fill-opacity="{:.3f}")", path, cls, box, Hex(c),
                         std::clamp(c.a, 0.0f, 1.0f));
      // The tag is still open here, so the attribute can be added before the closing characters.
      if (!spriteName.empty()) svg += fmt::format(R"( data-sprite="{}")", Escape(spriteName));
      svg += "/>\n";
    } else {
      svg += fmt::format(R"(<rect data-path="{}"{} {} fill="none" stroke="#606060" stroke-dasharray="4 3"/>)", path,
                         cls, box) +
             "\n";
    }
    if (!spriteName.empty())
      svg += fmt::format(R"(<text class="sprite-name" x="{:.2f}" y="{:.2f}" font-size="10" fill="#a0a0a0">{}</text>)",
                         e.screen.x + 2, h - (e.screen.y + e.screen.height) + 11, Escape(spriteName)) +
             "\n";
    if (const auto* slider = e.object->GetComponent<Slider>()) {
      Rect fill = e.screen;
      // The left edge stays fixed: 200 wide at 0.25 gives a bar of 50.
      fill.width *= slider->normalizedValue();
      svg += fmt::format(R"(<rect data-path="{}" class="slider-fill" {} fill="#3c9a5f")", path, Box(fill, h));
      if (!slider->fill.empty()) svg += fmt::format(R"( data-sprite="{}")", Escape(slider->fill));
      svg += "/>\n";
    }
    // Added last, so the text lies over the rectangle and slider bar of its own element.
    if (const auto* text = e.object->GetComponent<Text>(); text && !text->text.empty())
      svg +=
          fmt::format(
              R"(<text data-path="{}" x="{:.2f}" y="{:.2f}" font-size="{}" fill="{}" text-anchor="middle" dominant-baseline="middle">{}</text>)",
              path, e.screen.x + e.screen.width / 2, h - (e.screen.y + e.screen.height / 2), text->fontSize,
              Hex(text->color), Escape(text->text)) +
          "\n";
  }
  svg += "</svg>\n";
  return svg;
}

bool Snapshot(const std::string& path, int width, int height, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (width <= 0 || height <= 0) return fail(fmt::format("bad screen size {}x{}", width, height));
  const std::string svg = SnapshotSvg(width, height);
  // Kept in the target's folder, so the rename stays within one directory and replaces an older
  // picture in one step.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(svg.data(), static_cast<std::streamsize>(svg.size()));
    // Closing flushes the buffer, so a full disk may show only now; the stream test after it also
    // catches a failed open or write.
    out.close();
    if (!out) {
      std::remove(tmp.c_str());
      return fail("cannot write " + tmp);
    }
  }
  std::error_code ec;
  // The error_code form reports failure without throwing, so the temporary file can be removed and
  // `error` filled.
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::remove(tmp.c_str());
    return fail("cannot move " + tmp + " to " + path + ": " + ec.message());
  }
  return true;
}

}  // namespace engine
