#include "framework/Common/ConfigLoader.h"

#include <pugixml.hpp>

#include <sstream>
#include <stdexcept>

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
    if (!(i == 0 ? start : rest)) return false;
  }
  return true;
}

void AppendText(const pugi::xml_node& node, std::string& out) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      out += c.value();
    } else if (c.type() == pugi::node_element) {
      AppendText(c, out);
    }
  }
}

}  // namespace

ConfigLoader::Dictionary ConfigLoader::loadXml(std::string_view xmlString) {
  pugi::xml_document doc;
  const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                           pugi::parse_doctype;
  const pugi::xml_parse_result parsed = doc.load_buffer(xmlString.data(), xmlString.size(), options, pugi::encoding_utf8);
  if (!parsed) throw std::runtime_error(std::string("The XML text is malformed: ") + parsed.description());
  int elements = 0;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) ++elements;
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
      throw std::runtime_error("The XML text is malformed: text outside the root element.");
    }
  }
  if (elements != 1) throw std::runtime_error("The XML text is malformed: it must have exactly one root element.");
  const pugi::xml_node root = doc.child("dict");
  if (!root) throw std::runtime_error("The XML document has no root element \"dict\".");
  Dictionary out;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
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
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("dict");
  for (const auto& [key, value] : dictionary) {
    if (!IsValidName(key)) throw std::runtime_error("The key \"" + key + "\" is not a valid XML element name.");
    pugi::xml_node child = root.append_child(key.c_str());
    if (!value.empty()) child.append_child(pugi::node_pcdata).set_value(value.data(), value.size());
  }
  return ConvertXmlToString(doc);
}

std::string ConfigLoader::ConvertXmlToString(const pugi::xml_document& document) {
  std::ostringstream out;
  document.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

}  // namespace XMLLOADER
