/*
 * Checks IByteChunk's little-endian layout, the read positions it returns and its refusal of reads
 * past the end.
 */
#include <gtest/gtest.h>

#include <climits>

#include "IPlugStructs.h"

using iplug::IByteChunk;

TEST(ByteChunk, ReadsBackWhatWasPutLittleEndian) {
  IByteChunk c;
  const int n = 718;
  const double d = -39.999999;
  c.Put(&n);
  c.Put(&d);
  // 4 + 8 bytes; 718 is 0x2CE, stored low byte first.
  ASSERT_EQ(c.Size(), 12);
  EXPECT_EQ(c.GetData()[0], 0xCE);
  EXPECT_EQ(c.GetData()[1], 0x02);
  int n2 = 0;
  double d2 = 0;
  EXPECT_EQ(c.Get(&n2, 0), 4);
  EXPECT_EQ(c.Get(&d2, 4), 12);
  EXPECT_EQ(n2, n);
  EXPECT_EQ(d2, d);
}

TEST(ByteChunk, GetOutsideTheChunkFailsWithoutReading) {
  IByteChunk c;
  const int n = 7;
  c.Put(&n);
  int out = 42;
  // Position 1 leaves only three bytes; INT_MAX - 2 plus four overflows int.
  for (int pos : {-1, 1, 4, INT_MAX, INT_MAX - 2}) {
    EXPECT_EQ(c.Get(&out, pos), -1) << pos;
    EXPECT_EQ(out, 42);
  }
  char buf[4];
  EXPECT_EQ(c.GetBytes(buf, INT_MAX, 2), -1);
  EXPECT_EQ(c.GetBytes(buf, -5, 0), -1);
}
