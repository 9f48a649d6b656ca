// TypeName<T>(): a short readable name of a C++ type for error texts: the value kinds of the value boxes
// by their framework names ("int", "uint", "Decimal", "object", ...), other types demangled.
// Pure; any thread.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "framework/Common/DateTime.h"
#include "framework/Common/Decimal.h"
#include "framework/Common/Guid.h"
#include "framework/Common/TimeSpan.h"

namespace CustomDataStruct {

// Demangled name of a type_info.
std::string DemangledName(const std::type_info& type);

// The short name of a run-time type (the value kinds by their framework names).
std::string TypeNameOf(const std::type_info& type);

template <class T>
std::string TypeName() {
  return TypeNameOf(typeid(T));
}

}  // namespace CustomDataStruct
