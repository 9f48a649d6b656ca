// Slider: a value between minValue and maxValue shown as a bar filled by the `fill` sprite (an asset
// name, "" for none). The value is always kept inside the range; with wholeNumbers it is also rounded
// to the nearest whole number inside the range, if the range holds one. A change of the value, by
// set_value, set_normalizedValue or a range change that clamps it, tells the onValueChanged listeners
// the new value; SetValueWithoutNotify changes it quietly. A range given with minValue above maxValue
// is taken as the range between the two, with the bounds swapped. Non-finite values are ignored.
// Stored properties: minValue, maxValue, value, wholeNumbers, fill (applied quietly). Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Slider : public Component {
 public:
  std::string fill;
  UIEvent<float> onValueChanged;

  float value() const { return value_; }
  void set_value(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  // The value as a fraction of the range: 0 at minValue, 1 at maxValue; 0 for an empty range.
  float normalizedValue() const;
  void set_normalizedValue(float v);

  float minValue() const { return min_; }
  void set_minValue(float v);
  float maxValue() const { return max_; }
  void set_maxValue(float v);
  bool wholeNumbers() const { return wholeNumbers_; }
  void set_wholeNumbers(bool on);

  void ApplyProperties(std::string_view json) override;

 private:
  void Set(float v, bool notify);
  float Clamp(float v) const;

  float value_ = 0.0f;
  float min_ = 0.0f;
  float max_ = 1.0f;
  bool wholeNumbers_ = false;
};

}  // namespace engine
