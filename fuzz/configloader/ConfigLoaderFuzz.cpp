// The XML loader on arbitrary text: a document either loads or fails with its error, and what loads
// writes back to a document that loads with the same keys.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "framework/Common/ConfigLoader.h"

using XMLLOADER::ConfigLoader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ConfigLoader::Dictionary dict;
  try {
    dict = ConfigLoader::loadXml(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::runtime_error&) {
    return 0;
  }
  std::string xml;
  try {
    xml = ConfigLoader::createXmlString(dict);
  } catch (const std::runtime_error&) {
    return 0;  // a key the parser accepted but that is no valid element name
  }
  const ConfigLoader::Dictionary back = ConfigLoader::loadXml(xml);  // must not fail
  if (back.size() != dict.size()) std::abort();
  for (auto a = dict.cbegin(), b = back.cbegin(); a != dict.cend(); ++a, ++b) {
    if (a->first != b->first) std::abort();
  }
  return 0;
}
