/*
 * Runs createXmlString and loadXml against each other and against hand-written documents.
 * Dictionaries are turned into XML text, which is compared byte for byte or loaded back, and
 * literal documents fix what counts as a value and what is refused. A rejected document or key has
 * to surface as std::runtime_error, so a caller never receives a partly filled dictionary.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/Common/ConfigLoader.h"

using XMLLOADER::ConfigLoader;

TEST(ConfigLoader, WritesDeclarationIndentedEntriesAndEscapes) {
  // The entries go in as host, note, empty and are expected out as empty, host, note: the output
  // follows key order, not the order of the initialiser.
  const std::string xml = ConfigLoader::createXmlString({{"host", "127.0.0.1"}, {"note", "a<b & c>d"}, {"empty", ""}});
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<dict>\n"
            "  <empty />\n"
            "  <host>127.0.0.1</host>\n"
            "  <note>a&lt;b &amp; c&gt;d</note>\n"
            "</dict>\n");
  const auto back = ConfigLoader::loadXml(xml);
  EXPECT_EQ(back, (ConfigLoader::Dictionary{{"host", "127.0.0.1"}, {"note", "a<b & c>d"}, {"empty", ""}}));
}

TEST(ConfigLoader, EmptyDictionaryRoundTrips) {
  const std::string xml = ConfigLoader::createXmlString({});
  EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dict />\n");
  EXPECT_TRUE(ConfigLoader::loadXml(xml).empty());
}

TEST(ConfigLoader, ValuesAreTheTextOfAllDescendants) {
  // The pieces x, y, z and the CDATA content join in document order to "xyz<w>"; the comment
  // between them adds nothing.
  const auto d = ConfigLoader::loadXml(
      "<dict>\n  <a>x<b>y<c>z</c></b><!-- note --><![CDATA[<w>]]></a>\n  <u>\xE4\xBD\xA0</u>\n</dict>");
  EXPECT_EQ(d, (ConfigLoader::Dictionary{{"a", "xyz<w>"}, {"u", "\xE4\xBD\xA0"}}));
  // A bare & is legal inside a comment or CDATA section, so it must not trigger the ampersand
  // error expected further down for ordinary text.
  const auto refs = ConfigLoader::loadXml("<dict><r>&#65;&#x42;&quot;&apos;</r><s><!-- & --><![CDATA[&]]></s></dict>");
  EXPECT_EQ(refs, (ConfigLoader::Dictionary{{"r", "AB\"'"}, {"s", "&"}}));
}

TEST(ConfigLoader, BadDocumentsFailWithoutPartialResults) {
  const char* bad[] = {
      "",                                  // no document
      "<dict><a>1</a>",                    // unclosed
      "<config><a>1</a></config>",         // wrong root
      "<dict><a>1</a></dict><dict/>",      // two roots
      "<dict>text<a>1</a></dict>",         // text under the root
      "<dict><a>1</a><!-- c --></dict>",   // comment under the root
      "<dict><![CDATA[x]]></dict>",        // CDATA under the root
      "<dict><a>1</a><a>2</a></dict>",     // repeated key
      "<dict><a>&bogus;</a></dict>",       // unknown entity
      "<dict><a>fish & chips</a></dict>",  // bare ampersand
      "<dict><a>&#xZZ;</a></dict>",        // bad character reference
  };
  for (const char* xml : bad) EXPECT_THROW(ConfigLoader::loadXml(xml), std::runtime_error) << xml;
}

TEST(ConfigLoader, KeysMustBeElementNames) {
  for (const char* key : {"", "1abc", "a b", "a<b", "-x"}) {
    EXPECT_THROW(ConfigLoader::createXmlString({{key, "v"}}), std::runtime_error) << key;
  }
  // The explicit length 3 keeps the embedded NUL in the key. Built from the literal alone, the
  // string would end at the NUL and become the valid name "a".
  EXPECT_THROW(ConfigLoader::createXmlString({{std::string("a\0b", 3), "v"}}), std::runtime_error);
  EXPECT_NO_THROW(ConfigLoader::createXmlString({{"_a.b-c9", "v"}, {"\xE5\x90\x8D", "v"}}));
}

TEST(ConfigLoader, BlankValuesRoundTripWhileLayoutIsSkipped) {
  // These blanks are the whole content of an element, or border its text, so they are data and
  // must come back unchanged.
  const ConfigLoader::Dictionary blanks{{"space", "  "}, {"tab", "\t"}, {"newline", "\n"}, {"padded", " x "}};
  EXPECT_EQ(ConfigLoader::loadXml(ConfigLoader::createXmlString(blanks)), blanks);
  // Blank text between elements is layout, under the root and inside a value with children.
  EXPECT_EQ(ConfigLoader::loadXml("<dict>\n  <a>\n    <b>x</b>\n    <c>y</c>\n  </a>\n</dict>\n"),
            (ConfigLoader::Dictionary{{"a", "xy"}}));
}

TEST(ConfigLoader, DeeplyNestedValueLoadsWithoutExhaustingTheStack) {
  // A loader that recursed once per element would need 300000 nested frames here, when walking the
  // tree or when freeing it.
  constexpr int kDepth = 300000;
  std::string xml = "<dict><deep>";
  for (int i = 0; i < kDepth; ++i) xml += "<n>";
  xml += "v";
  for (int i = 0; i < kDepth; ++i) xml += "</n>";
  xml += "</deep></dict>";
  EXPECT_EQ(ConfigLoader::loadXml(xml), (ConfigLoader::Dictionary{{"deep", "v"}}));
}
