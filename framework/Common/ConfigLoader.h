// ConfigLoader: converts between a flat text-to-text dictionary and a small XML document
//   <?xml version="1.0" encoding="UTF-8"?>
//   <dict>
//     <key>value</key>
//   </dict>
// where each child element of the root "dict" is one entry (element name = key, text content of the
// element and all its descendants = value). Blank text between elements is layout and is skipped; an
// element whose only content is blank text keeps it as its value. Stateless; any thread.
// Failures are thrown as std::runtime_error: malformed XML, no root "dict", a child node of the root that
// is not an element, a repeated key (loadXml; no partial result), a key that is not a valid element
// name (createXmlString).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace pugi {
class xml_document;
}

namespace XMLLOADER {

class ConfigLoader {
 public:
  // Entries enumerate in key order.
  using Dictionary = std::map<std::string, std::string>;

  static Dictionary loadXml(std::string_view xmlString);
  static std::string createXmlString(const Dictionary& dictionary);
  // The document written with its declaration and indented children (two spaces, "\n" line ends), as
  // UTF-8 text without a byte-order mark.
  static std::string ConvertXmlToString(const pugi::xml_document& document);
};

}  // namespace XMLLOADER
