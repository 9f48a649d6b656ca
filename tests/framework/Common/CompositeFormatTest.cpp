/*
 * Compares FormatWith results with exact strings: an indexed placeholder with a matching argument
 * becomes that argument's text, and the rest of the format passes through.
 */
#include <gtest/gtest.h>

#include "framework/Common/CompositeFormat.h"

namespace {

TEST(CompositeFormat, ReplacesPlaceholdersAndKeepsTheRest) {
  struct Case {
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"a{0}b{1}", "axbtrue-ish"},      {"{1}{0}", "true-ishx"},          {"{2} stays", "{2} stays"},
      {"{{0}} literal", "{0} literal"}, {"open { brace", "open { brace"}, {"{x}", "{x}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(veldrin::FormatWith(c.format, "x", "true-ish"), c.expected) << c.format;
  }
}

TEST(CompositeFormat, TextForms) {
  // A char is formatted as its numeric code, so 'c' gives 99, while a bool gives a capitalised
  // word.
  EXPECT_EQ(veldrin::FormatWith("{0} {1} {2} {3}", true, 42, -7LL, 'c'), "True 42 -7 99");
}

}  // namespace
