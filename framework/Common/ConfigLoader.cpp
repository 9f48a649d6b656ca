#include "framework/Common/ConfigLoader.h"

#include <pugixml.hpp>

#include <cctype>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace XMLLOADER {

namespace {

// XML element names: a letter, "_" or ":" first, then also digits, "-" and "."; bytes of multi-byte
// UTF-8 characters count as name characters.
bool IsValidName(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    const bool rest = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    // The first byte has the narrower set: "a-1" passes, "1a" and "-a" do not.
    if (!(i == 0 ? start : rest)) return false;
  }
  return true;
}

// Every "&" outside comments, CDATA sections, processing instructions and the document type must start
// one of the predefined entity references or a character reference (the parser itself passes unknown
// references and bare ampersands through as text).
bool ReferencesAreWellFormed(std::string_view x) {
  auto skipTo = [&](std::size_t& i, std::string_view end) {
    const std::size_t at = x.find(end, i);
    i = at == std::string_view::npos ? x.size() : at + end.size();
  };
  for (std::size_t i = 0; i < x.size();) {
    if (x.compare(i, 4, "<!--") == 0) {
      skipTo(i, "-->");
    } else if (x.compare(i, 9, "<![CDATA[") == 0) {
      skipTo(i, "]]>");
    } else if (x.compare(i, 2, "<?") == 0) {
      skipTo(i, "?>");
    } else if (x.compare(i, 9, "<!DOCTYPE") == 0) {
      const std::size_t bracket = x.find('[', i), close = x.find('>', i);
      if (bracket != std::string_view::npos && bracket < close) {
        i = bracket;
        skipTo(i, "]");
      }
      skipTo(i, ">");
    } else if (x[i] == '&') {
      const std::size_t semi = x.find(';', i);
      if (semi == std::string_view::npos) return false;
      const std::string_view ref = x.substr(i + 1, semi - i - 1);
      bool ok = ref == "lt" || ref == "gt" || ref == "amp" || ref == "quot" || ref == "apos";
      if (!ok && ref.size() >= 2 && ref[0] == '#') {
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        ok = !digits.empty();
        for (char c : digits)
          ok = ok &&
               (std::isdigit(static_cast<unsigned char>(c)) || (hex && std::isxdigit(static_cast<unsigned char>(c))));
      }
      if (!ok) return false;
      i = semi + 1;
    } else {
      ++i;
    }
  }
  return true;
}

bool IsBlank(const char* text) {
  for (; *text; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  }
  return true;
}

bool HasElementChild(const pugi::xml_node& node) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) return true;
  }
  return false;
}

// Blank text beside child elements is layout and is skipped; blank text that is an element's only
// content is its value (a value of spaces survives a write and a load).
// Walks the descendants in document order with a stack of its own, since the nesting depth is the
// document's to choose.
void AppendText(const pugi::xml_node& node, std::string& out) {
  // One entry per open element: the next child to visit, and whether blank text at this level
  // counts as layout.
  struct Level {
    pugi::xml_node next;
    bool layout;
  };
  std::vector<Level> levels{{node.first_child(), HasElementChild(node)}};
  while (!levels.empty()) {
    const pugi::xml_node c = levels.back().next;
    if (!c) {
      levels.pop_back();
      continue;
    }
    // The parent's position must advance before a child level is pushed, because afterwards back()
    // is the child. "x<b>y</b>z" therefore yields "xyz".
    levels.back().next = c.next_sibling();
    // CDATA is kept even when blank. In "<a> <b> </b></a>" the space before b is dropped and the
    // one inside b is kept.
    if (c.type() == pugi::node_cdata ||
        (c.type() == pugi::node_pcdata && !(levels.back().layout && IsBlank(c.value())))) {
      out += c.value();
    } else if (c.type() == pugi::node_element) {
      levels.push_back({c.first_child(), HasElementChild(c)});
    }
  }
}

}  // namespace

ConfigLoader::Dictionary ConfigLoader::loadXml(std::string_view xmlString) {
  pugi::xml_document doc;
  const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                           pugi::parse_doctype | pugi::parse_ws_pcdata;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xmlString.data(), xmlString.size(), options, pugi::encoding_utf8);
  if (!parsed) throw std::runtime_error(std::string("The XML text is malformed: ") + parsed.description());
  if (!ReferencesAreWellFormed(xmlString)) {
    throw std::runtime_error("The XML text is malformed: an \"&\" starts no valid reference.");
  }
  int elements = 0;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) ++elements;
    if ((n.type() == pugi::node_pcdata && !IsBlank(n.value())) || n.type() == pugi::node_cdata) {
      throw std::runtime_error("The XML text is malformed: text outside the root element.");
    }
  }
  if (elements != 1) throw std::runtime_error("The XML text is malformed: it must have exactly one root element.");
  const pugi::xml_node root = doc.child("dict");
  if (!root) throw std::runtime_error("The XML document has no root element \"dict\".");
  Dictionary out;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata && IsBlank(child.value())) continue;  // layout
    if (child.type() != pugi::node_element) {
      throw std::runtime_error("The \"dict\" element holds a node that is not an element.");
    }
    std::string value;
    AppendText(child, value);
    if (!out.emplace(child.name(), std::move(value)).second) {
      throw std::runtime_error(std::string("The key \"") + child.name() + "\" occurs more than once.");
    }
  }
  return out;
}

std::string ConfigLoader::createXmlString(const Dictionary& dictionary) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  // With a declaration node in the document, save adds none of its own; this one also states the
  // encoding.
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("dict");
  for (const auto& [key, value] : dictionary) {
    // pugixml writes element names without escaping, so a key with a space or "<" would produce
    // broken markup. Values need no such check for markup characters, as they are escaped on
    // output.
    if (!IsValidName(key)) throw std::runtime_error("The key \"" + key + "\" is not a valid XML element name.");
    pugi::xml_node child = root.append_child(key.c_str());
    // An empty value leaves the element without children, which loadXml reads back as an empty
    // string.
    if (!value.empty()) child.append_child(pugi::node_pcdata).set_value(value.data(), value.size());
  }
  return ConvertXmlToString(doc);
}

std::string ConfigLoader::ConvertXmlToString(const pugi::xml_document& document) {
  std::ostringstream out;
  // The line breaks and indentation this adds between entries are blank text, which loadXml skips
  // as layout.
  document.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

}  // namespace XMLLOADER
