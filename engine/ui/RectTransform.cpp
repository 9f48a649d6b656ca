#include "engine/ui/RectTransform.h"

#include "engine/ui/UIProperties.h"

namespace engine {

Vector2 RectTransform::offsetMin() const { return anchoredPosition - sizeDelta * pivot; }

Vector2 RectTransform::offsetMax() const { return anchoredPosition + sizeDelta * (Vector2{1.0f, 1.0f} - pivot); }

void RectTransform::set_offsetMin(Vector2 value) {
  // Keep the upper corner where it is and move the lower one by the difference.
  const Vector2 shift = value - offsetMin();
  sizeDelta = sizeDelta - shift;
  anchoredPosition = anchoredPosition + shift * (Vector2{1.0f, 1.0f} - pivot);
}

void RectTransform::set_offsetMax(Vector2 value) {
  const Vector2 shift = value - offsetMax();
  sizeDelta = sizeDelta + shift;
  anchoredPosition = anchoredPosition + shift * pivot;
}

void RectTransform::ApplyProperties(std::string_view json) {
  UIProperties p("RectTransform", json);
  p.Read("anchoredPosition", anchoredPosition);
  p.Read("sizeDelta", sizeDelta);
  p.Read("anchorMin", anchorMin);
  p.Read("anchorMax", anchorMax);
  p.Read("pivot", pivot);
  p.Read("localPosition", localPosition);
  p.Read("localScale", localScale);
}

}  // namespace engine
