/*
 * Checks that GUID literals, text formatting, parsing and creation agree: a compile-time literal's
 * fields match its braced text, malformed texts are refused without touching the output, and
 * created GUIDs carry version 4 and do not repeat.
 */
#include "platform/rtl/Guid.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>
#include <set>

namespace {

constexpr TGUID kSample = GuidLiteral("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");

TEST(Guid, LiteralTextAndFieldsAgree) {
  static_assert(kSample.D1 == 0x0A1B2C3D && kSample.D2 == 0x4E5F && kSample.D3 == 0x6071);
  // D4[0] is 0x82 because the fourth group's first two hex digits fill the first byte of D4.
  static_assert(kSample.D4[0] == 0x82 && kSample.D4[7] == 0xF9);
  EXPECT_EQ(GUIDToString(kSample), "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  // Lower-case hex is accepted on reading, although writing gives upper case.
  EXPECT_EQ(StringToGUID("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"), kSample);
}

TEST(Guid, MalformedTextsAreRefused) {
  for (const char* text :
       {"", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F}",
        "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9 ", "{0A1B2C3D+4E5F-6071-8293-A4B5C6D7E8F9}",
        "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG}"}) {
    TGUID guid = kSample;
    EXPECT_FALSE(TryStringToGUID(text, guid)) << text;
    EXPECT_EQ(guid, kSample) << "a refused text must leave the GUID as it was";
    EXPECT_THROW(StringToGUID(text), EConvertError) << text;
  }
}

TEST(Guid, CreatedGuidsAreRandomVersion4AndDistinct) {
  std::set<AnsiString> seen;
  for (int i = 0; i < 100; ++i) {
    TGUID guid;
    ASSERT_TRUE(CreateGUID(guid));
    // The top four bits of D3 hold the version, so 4 there marks a random GUID.
    EXPECT_EQ(guid.D3 >> 12, 4);
    const AnsiString text = GUIDToString(guid);
    // 38 is 32 hex digits, four hyphens and two braces.
    EXPECT_EQ(text.size(), 38u);
    EXPECT_EQ(StringToGUID(text), guid);
    seen.insert(text);
  }
  // A hundred distinct texts in the set means no two created GUIDs were equal.
  EXPECT_EQ(seen.size(), 100u);
}

} // namespace
