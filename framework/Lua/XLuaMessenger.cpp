/*
 * Lets scripts use the messenger: it makes typed handlers out of script functions and converts
 * loosely typed arguments to the parameter types of an event before broadcasting. CreateDelegate
 * looks the event up in a shared map from name to handler type, while BroadcastN takes the types
 * from the messenger's own entry for the event. Each argument goes through CastType, which picks
 * the conversion by target kind. Integer targets pass through Wide, a sign with a 128-bit
 * magnitude, so that rounding and parsing come first and a single range check follows. A failed
 * conversion is logged and leaves the value as it was.
 */
#include "framework/Lua/XLuaMessenger.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "framework/Common/Logger.h"
#include "framework/Lua/Messenger.h"

namespace {

// Returns a reference to the pointer itself, so the setter can swap the whole map. The slot is
// allocated once and never deleted, which keeps it usable while other static objects are being
// destroyed.
std::shared_ptr<HostDictionary>& MapSlot() {
  static auto* map = new std::shared_ptr<HostDictionary>(
      std::make_shared<HostDictionary>(HostType::Of(HostType::Kind::String), HostType::Of(HostType::Kind::Type)));
  return *map;
}

// ---- the standard conversions of one value to a primitive kind ----

using K = HostType::Kind;

// Thrown by the conversion helpers and caught in CastType, which logs the text and does not let it
// reach the script.
struct CastError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Dereferences the type, so callers rule out a null value first.
const std::string& NameOf(const HostValue& v) { return v.type()->Name(); }

// As [[noreturn]], this and the two helpers below can end a branch of a function that returns a
// value, without a dummy return.
[[noreturn]] void InvalidCast(const HostValue& v, const HostType* t) {
  throw CastError("Invalid cast from '" + NameOf(v) + "' to '" + t->Name() + "'.");
}
[[noreturn]] void Overflow(const HostType* t) {
  throw CastError("Value was either too large or too small for " +
                  (t->kind() == K::Char ? std::string("a character") : t->Name()) + ".");
}
[[noreturn]] void BadFormat() { throw CastError("Input string was not in a correct format."); }

// The result is a view into the caller's text and is valid only as long as that text. Blank input
// gives an empty view.
std::string_view Trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Exact 128-bit integer of a value that is already integral, or the rounded value of a floating one.
// Answers false when the value is not a number at all.
struct Wide {
  // A zero must not be marked negative: FromWide refuses any negative value for an unsigned type,
  // so the functions that fill a Wide clear the sign of zero.
  bool negative = false;
  unsigned __int128 magnitude = 0;
};

// Divides the unscaled integer by ten to the power of the scale and rounds on the remainder. For
// 2.5, m is 25 and pow 10, so q is 2 and r is 5: an exact half with q even, which stays 2. For
// 3.5, q is 3 and goes up to 4. A value such as -0.4 becomes a plain zero.
Wide RoundDecimal(const Decimal& d) {
  const auto bits = d.GetBits();
  unsigned __int128 m =
      (static_cast<unsigned __int128>(bits[2]) << 64) | (static_cast<unsigned __int128>(bits[1]) << 32) | bits[0];
  unsigned __int128 pow = 1;
  for (int i = 0; i < d.Scale(); ++i) pow *= 10;
  unsigned __int128 q = m / pow, r = m % pow;
  // Half to even.
  if (r * 2 > pow || (r * 2 == pow && (q & 1))) ++q;
  return {d.IsNegative() && q != 0, q};
}

template <class T>
T FromWide(const Wide& w, const HostType* t) {
  using L = std::numeric_limits<T>;
  if (w.negative) {
    if constexpr (!std::is_signed_v<T>) {
      Overflow(t);
    } else {
      // The minimum is widened before it is negated, because its positive counterpart does not fit
      // in T. For int8_t the bound is 128, so -128 passes and -129 overflows.
      if (w.magnitude > static_cast<unsigned __int128>(-(static_cast<__int128>(L::min())))) Overflow(t);
      return static_cast<T>(-static_cast<__int128>(w.magnitude));
    }
  }
  if (w.magnitude > static_cast<unsigned __int128>(L::max())) Overflow(t);
  return static_cast<T>(w.magnitude);
}

Wide FromDoubleRounded(double d, const HostType* t) {
  // NaN has to be caught here, since it would compare false in the size test below and reach the
  // integer cast.
  if (std::isnan(d) || std::isinf(d)) Overflow(t);
  const double r = std::nearbyint(d);  // the default rounding mode: to nearest, halves to even
  // A coarse bound of 2 to the power 65 that keeps the cast within 128 bits; FromWide applies the
  // exact range. 300.0 for a Byte passes here and overflows there.
  if (std::fabs(r) >= 18446744073709551616.0 * 2) Overflow(t);
  return {r < 0, static_cast<unsigned __int128>(std::fabs(r))};
}

// Accepts one optional sign and decimal digits, with blanks around them. Text such as "1.5" or
// "1,000" is a format error and is not rounded.
Wide ParseInteger(std::string_view text, const HostType* t) {
  std::string_view s = Trim(text);
  Wide w;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    w.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) BadFormat();
  for (char c : s) {
    if (c < '0' || c > '9') BadFormat();
    // Tested before the multiplication: a magnitude of at most 2 to the power 100, times ten plus
    // a digit, cannot wrap in 128 bits. Anything above it is already too large for a 64-bit
    // target.
    if (w.magnitude > (static_cast<unsigned __int128>(1) << 100)) Overflow(t);
    w.magnitude = w.magnitude * 10 + static_cast<unsigned>(c - '0');
  }
  // Keeps "-0" valid for unsigned targets.
  if (w.magnitude == 0) w.negative = false;
  return w;
}

double ParseDouble(std::string_view text) {
  const std::string s(Trim(text));
  if (s.empty()) BadFormat();
  // Shuts out forms that strtod would take, such as "inf", "nan" and hexadecimal numbers.
  for (char c : s)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
      BadFormat();
  char* end = nullptr;
  errno = 0;
  const double d = std::strtod(s.c_str(), &end);
  // strtod stops at the first character it cannot use, so text like "1e" or "1-2" passes the
  // character test and is turned down here.
  if (end != s.c_str() + s.size()) BadFormat();
  return d;
}

// The value as a wide integer for the integer kinds.
Wide IntegerOf(const HostValue& v, const HostType* t) {
  // The alternative held by the value picks the branch at compile time. A Boolean gives 0 or 1 and
  // a character its code, so 'A' gives 65; types that are no number and no text throw.
  return std::visit(
      [&](const auto& x) -> Wide {
        using V = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<V, bool>) {
          return {false, x ? 1u : 0u};
        } else if constexpr (std::is_same_v<V, char16_t>) {
          return {false, static_cast<unsigned>(x)};
        } else if constexpr (std::is_integral_v<V>) {
          if constexpr (std::is_signed_v<V>) {
            // Widened to 128 bits before the sign is changed, because negating the smallest 64-bit
            // value in its own type would overflow.
            return {x < 0,
                    static_cast<unsigned __int128>(x < 0 ? -static_cast<__int128>(x) : static_cast<__int128>(x))};
          } else {
            return {false, static_cast<unsigned __int128>(x)};
          }
        } else if constexpr (std::is_floating_point_v<V>) {
          return FromDoubleRounded(static_cast<double>(x), t);
        } else if constexpr (std::is_same_v<V, Decimal>) {
          return RoundDecimal(x);
        } else if constexpr (std::is_same_v<V, std::string>) {
          return ParseInteger(x, t);
        } else {
          InvalidCast(v, t);
        }
      },
      v.data());
}

// Two steps, first to Wide and then into T's range. For a Byte, the Double 2.5 rounds to 2, while
// the Int32 300 exceeds 255 and throws.
template <class T>
HostValue ToInteger(const HostValue& v, const HostType* t) {
  return HostValue(FromWide<T>(IntegerOf(v, t), t));
}

double DoubleOf(const HostValue& v, const HostType* t) {
  return std::visit(
      [&](const auto& x) -> double {
        using V = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<V, bool>) {
          // char16_t is an arithmetic type in C++, so the next branch has to exclude it by name; a
          // character thus ends in InvalidCast here, though it converts to the integer kinds.
          return x ? 1.0 : 0.0;
        } else if constexpr (std::is_arithmetic_v<V> && !std::is_same_v<V, char16_t>) {
          return static_cast<double>(x);
        } else if constexpr (std::is_same_v<V, Decimal>) {
          return x.ToDouble();
        } else if constexpr (std::is_same_v<V, std::string>) {
          return ParseDouble(x);
        } else {
          InvalidCast(v, t);
        }
      },
      v.data());
}

bool BooleanOf(const HostValue& v, const HostType* t) {
  return std::visit(
      [&](const auto& x) -> bool {
        using V = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<V, bool>) {
          return x;
        } else if constexpr (std::is_arithmetic_v<V> && !std::is_same_v<V, char16_t>) {
          return x != 0;
        } else if constexpr (std::is_same_v<V, Decimal>) {
          return !(x == Decimal());
        } else if constexpr (std::is_same_v<V, std::string>) {
          // Letter case and surrounding blanks do not matter, so " TRUE " is true. Numbers written
          // as text, "1" included, are refused, while a numeric value counts as true when it is
          // not zero.
          std::string s(Trim(x));
          for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          if (s == "true") return true;
          if (s == "false") return false;
          throw CastError("String '" + x + "' was not recognized as a valid Boolean.");
        } else {
          InvalidCast(v, t);
        }
      },
      v.data());
}

// One UTF-8 encoded character of the Basic Multilingual Plane.
char16_t CharOfString(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::uint32_t c = 0;
  std::size_t len = 0;
  // The lead byte gives the length, and its payload bits are joined with six from each byte that
  // follows: E2 82 AC gives 20AC. Empty text and four-byte sequences match no branch and leave len
  // at 0.
  if (n >= 1 && p[0] < 0x80) {
    c = p[0], len = 1;
  } else if (n >= 2 && (p[0] & 0xE0) == 0xC0) {
    c = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu), len = 2;
  } else if (n >= 3 && (p[0] & 0xF0) == 0xE0) {
    c = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu), len = 3;
  }
  // len != n turns down text that goes on after the first character.
  if (len == 0 || len != n) throw CastError("String must be exactly one character long.");
  return static_cast<char16_t>(c);
}

DateTime ParseDateTime(const std::string& text) {
  // yyyy-MM-dd, optionally followed by " " or "T" and HH:mm[:ss[.fffffff]]
  std::string_view s = Trim(text);
  // Reads exactly len digits at a fixed position. Its bounds test also covers text that ends
  // early, such as a seconds field with one digit.
  auto num = [&](std::size_t pos, std::size_t len) -> int {
    if (pos + len > s.size()) throw CastError("String '" + text + "' was not recognized as a valid DateTime.");
    int v = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(s[i])))
        throw CastError("String '" + text + "' was not recognized as a valid DateTime.");
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  auto bad = [&] { throw CastError("String '" + text + "' was not recognized as a valid DateTime."); };
  // The length is tested first, so that the fixed positions 4 and 7 exist when they are read.
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') bad();
  const int y = num(0, 4), mo = num(5, 2), d = num(8, 2);
  int h = 0, mi = 0, se = 0;
  std::int64_t frac = 0;
  if (s.size() > 10) {
    if ((s[10] != ' ' && s[10] != 'T') || s.size() < 16 || s[13] != ':') bad();
    h = num(11, 2), mi = num(14, 2);
    std::size_t pos = 16;
    if (s.size() > 16) {
      if (s[16] != ':') bad();
      se = num(17, 2);
      pos = 19;
      if (s.size() > 19) {
        // Allows one to seven digits after the point, which are positions 20 to 26.
        if (s[19] != '.' || s.size() == 20 || s.size() > 27) bad();
        // The fraction counts in ten-millionths of a second, so the first digit is worth
        // 1,000,000: ".25" adds 2 * 1,000,000 + 5 * 100,000 = 2,500,000 ticks.
        std::int64_t scale = 1000000;
        for (std::size_t i = 20; i < s.size(); ++i, scale /= 10) frac += num(i, 1) * scale;
        pos = s.size();
      }
    }
    if (pos != s.size()) bad();
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) bad();
  DateTime base(y, mo, d, h, mi, se);
  // A date like 02-31 passes the range test above; comparing with the built date refuses it if it
  // was carried into the next month.
  if (base.Day() != d || base.Month() != mo) bad();
  return DateTime(base.Ticks() + frac);
}

HostValue Convert(const HostValue& v, const HostType* t) {
  // Type descriptions are compared by address. A value that already has the target type skips the
  // conversion and keeps its exact content.
  if (v.type() == t) return v;
  // Must precede the switch, whose cases read the value's type. Null stays null for a String and
  // is an error for the other kinds.
  if (v.IsNull()) {
    if (t->kind() == K::String) return v;
    throw CastError("Null object cannot be converted to a value type.");
  }
  switch (t->kind()) {
    case K::Boolean:
      return HostValue(BooleanOf(v, t));
    case K::Char: {
      if (const auto* s = std::get_if<std::string>(&v.data())) return HostValue(CharOfString(*s));
      const K k = v.type()->kind();
      // These kinds would pass through IntegerOf as numbers, so they are refused by name; integers
      // go on and must fit in 16 bits without a sign.
      if (k == K::Boolean || k == K::Single || k == K::Double || k == K::Decimal) InvalidCast(v, t);
      return HostValue(static_cast<char16_t>(FromWide<std::uint16_t>(IntegerOf(v, t), t)));
    }
    case K::SByte:
      return ToInteger<std::int8_t>(v, t);
    case K::Byte:
      return ToInteger<std::uint8_t>(v, t);
    case K::Int16:
      return ToInteger<std::int16_t>(v, t);
    case K::UInt16:
      return ToInteger<std::uint16_t>(v, t);
    case K::Int32:
      return ToInteger<std::int32_t>(v, t);
    case K::UInt32:
      return ToInteger<std::uint32_t>(v, t);
    case K::Int64:
      return ToInteger<std::int64_t>(v, t);
    case K::UInt64:
      return ToInteger<std::uint64_t>(v, t);
    case K::Single:
      return HostValue(static_cast<float>(DoubleOf(v, t)));
    case K::Double:
      return HostValue(DoubleOf(v, t));
    case K::Decimal: {
      const K k = v.type()->kind();
      if (k == K::String) {
        if (auto d = Decimal::Parse(Trim(v.As<std::string>()))) return HostValue(*d);
        BadFormat();
      }
      // A floating value has a path of its own to keep its fraction, which IntegerOf would round
      // away.
      if (k == K::Single || k == K::Double) {
        if (auto d = Decimal::FromDouble(DoubleOf(v, t))) return HostValue(*d);
        Overflow(t);
      }
      if (k == K::Char) InvalidCast(v, t);
      // Boolean and the integer kinds arrive here with their exact value; for a type that is no
      // number, IntegerOf throws.
      const Wide w = IntegerOf(v, t);
      if (w.negative) return HostValue(Decimal(-static_cast<std::int64_t>(w.magnitude)));
      return HostValue(Decimal(static_cast<std::uint64_t>(w.magnitude)));
    }
    case K::DateTime:
      if (const auto* s = std::get_if<std::string>(&v.data())) return HostValue(ParseDateTime(*s));
      InvalidCast(v, t);
    case K::String:
      return HostValue(v.ToString());
    default:
      return v;
  }
}

}  // namespace

// Never lets a conversion error out: the caller gets the original value back and the log tells
// why. A null type, or one that is not primitive, returns the value untouched.
HostValue XLuaMessenger::CastType(const HostType* type, const HostValue& valueObj) {
  if (!type) return valueObj;
  try {
    // No conversion leads to these two kinds, so only a value of exactly that type is accepted; a
    // null one is reported as "null".
    if (type->kind() == K::TimeSpan || type->kind() == K::Guid) {
      if (valueObj.type() != type)
        throw CastError("Unable to cast object of type '" + (valueObj.type() ? NameOf(valueObj) : std::string("null")) +
                        "' to type '" + type->Name() + "'.");
      return valueObj;
    }
    if (!type->IsPrimitive()) return valueObj;
    return Convert(valueObj, type);
  } catch (const std::exception& e) {
    Logger::LogError("{0} : {1}", e.what(),
                     veldrin::FormatWith("Unknow cast type : {0}, valueObj type : {1}", type->Name(),
                                         valueObj.type() ? NameOf(valueObj) : std::string()));
    return valueObj;
  }
}

const std::shared_ptr<HostDictionary>& XLuaMessenger::MessageNameTypeMap() { return MapSlot(); }

// Replaces the map for all later CreateDelegate calls. Null installs a fresh empty map, so the
// slot never holds a null pointer; a map with other key or value kinds throws and leaves the
// current one in place.
void XLuaMessenger::set_MessageNameTypeMap(std::shared_ptr<HostDictionary> map) {
  if (map && (map->keyType()->kind() != K::String || map->valueType()->kind() != K::Type))
    throw std::invalid_argument("MessageNameTypeMap maps String to Type, not " + map->type()->Name());
  MapSlot() = map ? std::move(map) : std::make_shared<HostDictionary>(HostType::Of(K::String), HostType::Of(K::Type));
}

DelegatePtr XLuaMessenger::CreateDelegate(const std::string& eventType, std::shared_ptr<const ScriptFunction> func) {
  // An unregistered name is logged and yields a null delegate, whereas an entry that holds null or
  // a type that is no delegate throws.
  const HostValue* registered = MessageNameTypeMap()->TryGetValue(HostValue(eventType));
  if (!registered) {
    Logger::LogError("You should register eventType : {0} first!", eventType);
    return nullptr;
  }
  const HostType* type = registered->IsNull() ? nullptr : registered->As<const HostType*>();
  if (!type || !type->IsDelegate())
    throw std::invalid_argument((type ? type->Name() : std::string()) + " is not a delegate type");
  if (!func) throw std::invalid_argument("Value cannot be null. (Parameter 'func')");
  return ScriptFunction::MakeDelegate(type, std::move(func));
}

void XLuaMessenger::AddListener(const std::string& eventType, const DelegatePtr& handler) {
  Messenger::AddListener(eventType, handler);
}

void XLuaMessenger::RemoveListener(const std::string& eventType, const DelegatePtr& handler) {
  Messenger::RemoveListener(eventType, handler);
}

// The overloads only pack their arguments into a local array; BroadcastN uses the span during the
// call and copies the values it converts.
void XLuaMessenger::Broadcast(const std::string& eventType, const HostValue& arg1) {
  const HostValue a[] = {arg1};
  BroadcastN(eventType, a);
}
void XLuaMessenger::Broadcast(const std::string& eventType, const HostValue& arg1, const HostValue& arg2) {
  const HostValue a[] = {arg1, arg2};
  BroadcastN(eventType, a);
}
void XLuaMessenger::Broadcast(const std::string& eventType, const HostValue& arg1, const HostValue& arg2,
                              const HostValue& arg3) {
  const HostValue a[] = {arg1, arg2, arg3};
  BroadcastN(eventType, a);
}

void XLuaMessenger::BroadcastN(const std::string& eventType, std::span<const HostValue> args) {
  const Messenger::Entry* e = Messenger::Find(eventType);
  if (!e) return;
  try {
    // A copy, because the handler below describes the arguments as the caller passed them, not as
    // converted.
    std::vector<HostValue> values(args.begin(), args.end());
    // With more arguments than the event has parameters nothing is converted, and the values go on
    // as they are. Otherwise conversion is by position: for an event taking Int32 and Boolean, the
    // Doubles 3.0 and 1.0 become 3 and true.
    if (e->type && e->type->Arguments().size() >= args.size()) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        HostValue converted = CastType(e->type->Arguments()[i], values[i]);
        // A null result leaves the slot unchanged.
        if (!converted.IsNull()) values[i] = std::move(converted);
      }
    }
    Messenger::BroadcastValues(eventType, values);
  } catch (const std::exception& ex) {
    std::string desc;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i) desc += ", ";
      // Numbered from 1, so the first argument reads like "arg1 = 3, typeof(arg1) = Double".
      desc += veldrin::FormatWith("arg{0} = {1}, typeof(arg{0}) = {2}", i + 1, args[i].ToString(),
                                  args[i].type() ? args[i].type()->Name() : std::string());
    }
    Logger::LogError("{0}:{1}", ex.what(), desc);
    // Whatever std::exception came out of the conversion or the broadcast, the caller receives
    // this one, and the original text is found only in the log entry above.
    throw Messenger::CreateBroadcastSignatureException(eventType);
  }
}
