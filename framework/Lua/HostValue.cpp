/*
 * Turns host values into text and fits script values into typed slots. Fit settles the exact,
 * Object and null cases first, then converts by the target's kind, handing the integer kinds to
 * IntegralFit; a refusal is an empty result, not an exception. Default supplies the value a slot
 * starts with.
 */
#include "framework/Lua/HostValue.h"

#include <fmt/format.h>
#include <cmath>
#include <limits>

#include "framework/Common/Utf8.h"

std::string HostValue::MismatchText(const HostType* target) const {
  return fmt::format("Object of type '{}' cannot be converted to type '{}'.", type_ ? type_->Name() : "null",
                     target ? target->Name() : "null");
}

// The order of the branches matters: bool and char16_t count as arithmetic too, so they must come
// before the general number branch.
std::string HostValue::ToString() const {
  return std::visit(
      [this](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return {};
        } else if constexpr (std::is_same_v<V, bool>) {
          return v ? "True" : "False";
        } else if constexpr (std::is_same_v<V, char16_t>) {
          std::string text;
          veldrin::AppendUtf8(text, v);
          return text;
        } else if constexpr (std::is_same_v<V, std::int8_t> || std::is_same_v<V, std::uint8_t>) {
          return std::to_string(static_cast<int>(v));
        } else if constexpr (std::is_arithmetic_v<V>) {
          return fmt::format("{}", v);
        } else if constexpr (std::is_same_v<V, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<V, const HostType*>) {
          return v->Name();
        } else if constexpr (std::is_same_v<V, std::shared_ptr<void>>) {
          // The held pointer is untyped, so the name comes from type_, which the constructor keeps
          // non-null whenever an object is held.
          return type_->Name();
        } else {
          return v.ToString();
        }
      },
      data_);
}

namespace {
// Reads just the Int64 and Double alternatives, so a value of another kind, such as Int32, gets no
// result here even for a wider target.
template <class T>
std::optional<HostValue> IntegralFit(const HostValue& v) {
  using L = std::numeric_limits<T>;
  if (const auto* i = std::get_if<std::int64_t>(&v.data())) {
    if constexpr (std::is_signed_v<T>) {
      if (*i >= L::min() && *i <= L::max()) return HostValue(static_cast<T>(*i));
    } else {
      // The sign is tested before the cast; -1 would otherwise become a huge unsigned number.
      if (*i >= 0 && static_cast<std::uint64_t>(*i) <= L::max()) return HostValue(static_cast<T>(*i));
    }
  } else if (const auto* d = std::get_if<double>(&v.data())) {
    // 2^63 and 2^64 are exact doubles; everything below them converts without overflow.
    const double lo = std::is_signed_v<T> ? static_cast<double>(L::min()) : 0.0;
    // One past the maximum, built from halves because max() + 1 can overflow. For int8_t, 127 / 2
    // + 1 = 64 doubles to 128, so 127.0 fits and 128.0 does not.
    const double hiExclusive = static_cast<double>(L::max() / 2 + 1) * 2.0;  // NOLINT(bugprone-integer-division)
    // The floor test rejects 2.5 and also NaN, which equals nothing; infinities pass it but fail
    // the range test.
    if (std::floor(*d) == *d && *d >= lo && *d < hiExclusive) return HostValue(static_cast<T>(*d));
  }
  return std::nullopt;
}
}  // namespace

std::optional<HostValue> HostValue::Fit(const HostValue& v, const HostType* t) {
  using K = HostType::Kind;
  if (v.type() == t || t->kind() == K::Object) return v;
  // Null has no type, so it must be settled before v.type() is dereferenced below: a String or
  // list slot takes it, an Int32 slot refuses it.
  if (v.IsNull()) return t->IsValueType() ? std::nullopt : std::optional<HostValue>(v);
  const bool number = v.type()->kind() == K::Int64 || v.type()->kind() == K::Double;
  switch (t->kind()) {
    case K::SByte:
      return IntegralFit<std::int8_t>(v);
    case K::Byte:
      return IntegralFit<std::uint8_t>(v);
    case K::Int16:
      return IntegralFit<std::int16_t>(v);
    case K::UInt16:
      return IntegralFit<std::uint16_t>(v);
    case K::Int32:
      return IntegralFit<std::int32_t>(v);
    case K::UInt32:
      return IntegralFit<std::uint32_t>(v);
    case K::Int64:
      return IntegralFit<std::int64_t>(v);
    case K::UInt64:
      return IntegralFit<std::uint64_t>(v);
    case K::Single:
      if (number)
        return HostValue(static_cast<float>(v.type()->kind() == K::Int64 ? static_cast<double>(v.As<std::int64_t>())
                                                                         : v.As<double>()));
      return std::nullopt;
    case K::Double:
      if (number)
        return HostValue(v.type()->kind() == K::Int64 ? static_cast<double>(v.As<std::int64_t>()) : v.As<double>());
      return std::nullopt;
    case K::Decimal:
      if (v.type()->kind() == K::Int64) return HostValue(Decimal(v.As<std::int64_t>()));
      if (v.type()->kind() == K::Double) {
        if (auto d = Decimal::FromDouble(v.As<double>())) return HostValue(*d);
      }
      return std::nullopt;
    // Boolean, Char, DateTime, String and the other remaining kinds have no conversions: the exact
    // type, or null where allowed, was already accepted above.
    default:
      return std::nullopt;
  }
}

HostValue HostValue::Default(const HostType* t) {
  using K = HostType::Kind;
  switch (t->kind()) {
    case K::Boolean:
      return HostValue(false);
    case K::Char:
      return HostValue(char16_t{0});
    case K::SByte:
      return HostValue(std::int8_t{0});
    case K::Byte:
      return HostValue(std::uint8_t{0});
    case K::Int16:
      return HostValue(std::int16_t{0});
    case K::UInt16:
      return HostValue(std::uint16_t{0});
    case K::Int32:
      return HostValue(std::int32_t{0});
    case K::UInt32:
      return HostValue(std::uint32_t{0});
    case K::Int64:
      return HostValue(std::int64_t{0});
    case K::UInt64:
      return HostValue(std::uint64_t{0});
    case K::Single:
      return HostValue(0.0f);
    case K::Double:
      return HostValue(0.0);
    case K::Decimal:
      return HostValue(Decimal());
    case K::DateTime:
      return HostValue(DateTime());
    case K::TimeSpan:
      return HostValue(TimeSpan());
    case K::Guid:
      return HostValue(Guid());
    default:
      return HostValue();
  }
}
