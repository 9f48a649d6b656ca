/*
 * Holds a slider's value inside its range and reports changes. Setters end in Set, which clamps,
 * compares and then notifies; loading stored properties uses Clamp directly and stays silent.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/UIProperties.h"

namespace engine {

float Slider::Clamp(float v) const {
  const float lo = std::min(min_, max_);
  const float hi = std::max(min_, max_);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers_) {
    // The nearest whole number inside the range; a range holding none keeps the clamped value.
    float whole = std::round(v);
    // In a range of 0.2 to 2.7, the value 0.2 rounds to 0 and is raised to 1, while 2.7 rounds to
    // 3 and is lowered to 2.
    if (whole < lo) whole = std::ceil(lo);
    if (whole > hi) whole = std::floor(hi);
    if (whole >= lo && whole <= hi) v = whole;
  }
  return v;
}

void Slider::Set(float v, bool notify) {
  if (!std::isfinite(v)) return;
  v = Clamp(v);
  if (v == value_) return;
  value_ = v;
  if (notify) onValueChanged.Invoke(value_);
}

float Slider::normalizedValue() const {
  if (max_ == min_) return 0.0f;
  // Swapped bounds work too: min 10, max 0 and value 2.5 give -7.5 / -10 = 0.75.
  return (value_ - min_) / (max_ - min_);
}

void Slider::set_normalizedValue(float v) {
  if (!std::isfinite(v)) return;
  set_value(min_ + std::clamp(v, 0.0f, 1.0f) * (max_ - min_));
}

void Slider::set_minValue(float v) {
  if (!std::isfinite(v)) return;
  min_ = v;
  Set(value_, true);
}

void Slider::set_maxValue(float v) {
  if (!std::isfinite(v)) return;
  max_ = v;
  Set(value_, true);
}

void Slider::set_wholeNumbers(bool on) {
  wholeNumbers_ = on;
  Set(value_, true);
}

void Slider::ApplyProperties(std::string_view json) {
  UIProperties p("Slider", json);
  p.Read("minValue", min_);
  p.Read("maxValue", max_);
  p.Read("wholeNumbers", wholeNumbers_);
  float v = value_;
  p.Read("value", v);
  // Clamped after both bounds are read, and even when no value is stored, since the range may have
  // changed.
  value_ = Clamp(v);
  p.Read("fill", fill);
}

}  // namespace engine
