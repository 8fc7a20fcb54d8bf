/*
 * Checks how channel I/O text becomes IOConfig entries, and what an IPlugProcessor built from that
 * text reports.
 */
#include <gtest/gtest.h>

#include "IPlugProcessor.h"

using namespace iplug;

TEST(ChannelIO, ParsesConfigurationsBusesAndChannels) {
  std::vector<IOConfig> io;
  ASSERT_TRUE(ParseChannelIOStr("1-1 1.1-1 1.2-1 1.2-2 2.1-1 2.1-2 2-2 2.2-2", io));
  ASSERT_EQ(io.size(), 8u);
  EXPECT_EQ(io[0].NChannels(kInput), 1);
  EXPECT_EQ(io[3].NBuses(kInput), 2);
  // "1.2-2" has input buses of 1 and 2 channels, so 2 buses and 3 channels.
  EXPECT_EQ(io[3].NChannels(kInput), 3);
  EXPECT_EQ(io[7].NChannels(kInput), 4);
  EXPECT_EQ(io[7].NChannels(kOutput), 2);
}

TEST(ChannelIO, RejectsMalformedTextWithoutPartialResult) {
  for (const char* text : {"", "1", "1-", "-1", "a-b", "1..1-1", "1-1 2-x"}) {
    std::vector<IOConfig> io;
    EXPECT_FALSE(ParseChannelIOStr(text, io)) << text;
    // A failed parse leaves the vector empty, even when earlier configurations parsed, as in "1-1
    // 2-x".
    EXPECT_TRUE(io.empty()) << text;
  }
}

TEST(ChannelIO, ProcessorReportsMaximaAndSidechain) {
  Config c;
  c.channelIOStr = "1-1 1.1-1 1.2-1 1.2-2 2.1-1 2.1-2 2-2 2.2-2";
  IPlugProcessor p(c);
  // Maxima are taken over all eight configurations: "2.2-2" gives the 4 inputs.
  EXPECT_EQ(p.MaxNChannels(kInput), 4);
  EXPECT_EQ(p.MaxNChannels(kOutput), 2);
  EXPECT_TRUE(p.HasSidechainInput());
  EXPECT_EQ(p.ConnectedChannelCount(kOutput), 2);
  p.SetChannelConnections(kOutput, 1, 1, false);
  EXPECT_EQ(p.ConnectedChannelCount(kOutput), 1);
}
