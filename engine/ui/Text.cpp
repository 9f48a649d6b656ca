#include "engine/ui/Text.h"

#include "engine/ui/UIProperties.h"

namespace engine {

void Text::ApplyProperties(std::string_view json) {
  UIProperties p("Text", json);
  p.Read("text", text);
  int size = fontSize;
  p.Read("fontSize", size);
  // A size of zero or below is no size at all: keep the default.
  if (size > 0) {
    fontSize = size;
  } else {
    p.Reject("fontSize");
  }
  p.Read("color", color);
}

}  // namespace engine
