/*
 * Turns a std::type_info into text: the fixed names are tried first by exact type, and a type that
 * matches none is demangled through the C++ ABI.
 */
#include "framework/Common/CustomDataStruct/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace CustomDataStruct {

std::string DemangledName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns malloc'ed memory, hence std::free as the deleter. On failure the
  // mangled name is returned instead.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string TypeNameOf(const std::type_info& type) {
  const std::type_index t(type);
  if (t == typeid(bool)) return "bool";
  if (t == typeid(std::uint8_t)) return "byte";
  if (t == typeid(std::int8_t)) return "sbyte";
  // A plain C++ char is a different type: it matches no line here and reaches the demangler.
  if (t == typeid(char32_t)) return "char";
  if (t == typeid(std::int16_t)) return "short";
  if (t == typeid(std::uint16_t)) return "ushort";
  if (t == typeid(std::int32_t)) return "int";
  if (t == typeid(std::uint32_t)) return "uint";
  if (t == typeid(std::int64_t)) return "long";
  if (t == typeid(std::uint64_t)) return "ulong";
  if (t == typeid(float)) return "float";
  if (t == typeid(double)) return "double";
  if (t == typeid(Decimal)) return "Decimal";
  if (t == typeid(DateTime)) return "DateTime";
  if (t == typeid(TimeSpan)) return "TimeSpan";
  if (t == typeid(Guid)) return "Guid";
  if (t == typeid(std::any)) return "object";
  if (t == typeid(std::string)) return "string";
  return DemangledName(type);
}

}  // namespace CustomDataStruct
