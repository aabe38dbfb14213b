/*
 * Checks TMemoryStream reading, writing and resizing, and the line-numbered message of
 * EParserError.
 */
#include "platform/classes/Streams.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryStream, ReadsWhatWasWrittenAndRaisesOnAShortRead) {
  TMemoryStream stream;
  stream.WriteBuffer("abcdef", 6);
  EXPECT_EQ(stream.Size(), 6);
  stream.SetPosition(2);
  char four[4] = {};
  stream.ReadBuffer(four, 4);
  EXPECT_EQ(std::string(four, 4), "cdef");
  stream.SetPosition(4);
  // ReadBuffer raises when fewer bytes remain than were asked for.
  EXPECT_THROW(stream.ReadBuffer(four, 3), EReadError);
  EXPECT_EQ(stream.Read(four, 3), 0); // the short read took what was there
  stream.SetPosition(8);              // writing beyond the end fills the gap with zeros
  stream.WriteBuffer("x", 1);
  EXPECT_EQ(stream.Bytes(), std::string_view("abcdef\0\0x", 9));
  stream.SetSize(3);
  // Shrinking the size to 3 leaves the position at 9, so Remaining is 3 - 9 = -6 and a read
  // returns 0.
  EXPECT_EQ(stream.Remaining(), -6);
  EXPECT_EQ(stream.Read(four, 1), 0);
}

TEST(ParserError, NamesItsLine) {
  const EParserError error("Oczekiwano end."_a, 7);
  EXPECT_EQ(error.Line(), 7);
  // The message puts the line number ahead of the given text.
  EXPECT_EQ(error.Message(), "Błąd w wierszu 7: Oczekiwano end."_a);
}

} // namespace
