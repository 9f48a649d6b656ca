// Text: a line or block of text (UTF-8) shown in its element's rectangle, with a font size in points
// and a color. The headless engine only keeps them; a terminal front end prints `text`. Stored
// properties: text, fontSize, color. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/ui/Color.h"

namespace engine {

class Text : public Component {
 public:
  std::string text;
  int fontSize = 14;
  Color color = Color::black();

  void ApplyProperties(std::string_view json) override;
};

}  // namespace engine
