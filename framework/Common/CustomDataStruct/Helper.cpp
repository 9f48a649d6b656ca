/*
 * Empties the caches of the custom data structures and shortens type names piece by piece; the two
 * jobs share no state.
 */
#include "framework/Common/CustomDataStruct/Helper.h"

#include "framework/Common/CustomDataStruct/BetterDelegate.h"
#include "framework/Common/CustomDataStruct/BetterStringBuilder.h"
#include "framework/Common/CustomDataStruct/ObjPoolBase.h"
#include "framework/Common/CustomDataStruct/ValueObject.h"

namespace CustomDataStruct {

void Helper::Cleanup() {
  BetterDelegate::Cleanup();
  BetterStringBuilder::Cleanup();
  ValueObject::Cleanup();
  ObjPoolBase::Cleanup();
}

// For example, "List[[System.Int32, mscorlib, Version=4, PublicKeyToken=ab]]" gives
// "List[[System.Int32]]", the last piece adding only its "]]".
std::string Helper::HandleTypeFullName(std::string_view name) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = name.find(',', start);
    const std::string_view piece =
        name.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    auto has = [&](std::string_view w) { return piece.find(w) != std::string_view::npos; };
    // Tested before PublicKeyToken, so a piece matching both is dropped whole, brackets included.
    if (has("Assembly") || has("mscorlib") || has("Version") || has("Culture")) {
      // dropped
    } else if (has("PublicKeyToken")) {
      const std::size_t bracket = piece.find(']');
      if (bracket != std::string_view::npos) out += piece.substr(bracket);
    } else {
      out += piece;
    }
    // Leaves only after the piece is handled, so text behind the last comma still counts.
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace CustomDataStruct
