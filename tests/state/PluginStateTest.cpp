/*
 * Tests the single-state format that SerializeState writes and UnserializeState reads. The format
 * is a four-byte length followed by JSON text that holds each parameter by name, plus the editor
 * size, the scale and the version. When the leading bytes give no usable length, the chunk is read
 * as 19 raw doubles instead. The tests pin the exact default bytes, the number formatting, name
 * matching and clamping. Damaged, short or misplaced input gives a negative result and changes
 * nothing. A successful read announces every parameter, which is what moves the engine gain;
 * setting a parameter directly does not.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "StateTestUtil.h"

using namespace state_test;

namespace {

// Members are in alphabetical order, parameters in index order, and whole numbers keep a trailing
// ".0".
const char* const kDefaultStateText =
    R"({"height":600,"params":[{"name":"Input Gain","value":0.0},{"name":"Output Gain","value":0.0},)"
    R"({"name":"Threshold","value":0.0},{"name":"Ratio","value":1.0},{"name":"Attack","value":2.0},)"
    R"({"name":"Attack mod.","value":0.0},{"name":"Release","value":2.0},{"name":"Release mod.","value":0.0},)"
    R"({"name":"Knee","value":0.5},{"name":"Feedback Compressor","value":0.0},{"name":"RMS","value":0.0},)"
    R"({"name":"Tempo Multiplier","value":1.0},{"name":"Sidechain","value":0.0},)"
    R"({"name":"Sidechain filter frequency","value":20.0},{"name":"Unlink L/R","value":0.0},)"
    R"({"name":"Dry/Wet","value":100.0},{"name":"Oversample","value":2.0},{"name":"Tempo","value":120.0},)"
    R"({"name":"Tempo Mode","value":0.0}],"scale":1.0,"version":"1.0.1","width":800})";

} // namespace

TEST(PluginState, NewInstanceWritesTheGolden722Bytes) {
  auto p = MakePlug();
  iplug::IByteChunk c;
  ASSERT_TRUE(p->SerializeState(c));
  // 722 bytes is the four-byte length plus the 718 text bytes that the next test reads back.
  ASSERT_EQ(c.Size(), 722);
  // Compared byte for byte, so the byte order of the length field is part of the format.
  const uint8_t lengthField[] = {0xCE, 0x02, 0x00, 0x00};
  EXPECT_EQ(0, std::memcmp(c.GetData(), lengthField, 4));
  EXPECT_EQ(ChunkText(c, 4), kDefaultStateText);
}

TEST(PluginState, WriterAppendsAfterWhatTheContainerHolds) {
  auto p = MakePlug();
  iplug::IByteChunk c;
  // Eight bytes already in the container must stay in front. The length therefore sits at offset 8
  // and the text at 12. A read from 8 returns the end position, 8 + 4 + 718 = 730.
  const uint64_t header = 0x1122334455667788ull;
  c.Put(&header);
  p->SerializeState(c);
  int32_t length = 0;
  c.Get(&length, 8);
  EXPECT_EQ(length, 718);
  EXPECT_EQ(ChunkText(c, 12), kDefaultStateText);
  EXPECT_EQ(p->UnserializeState(c, 8), 8 + 4 + 718);
}

TEST(PluginState, NumbersAreWrittenInTheShortestRoundTripForm) {
  struct Case { int param; double value; const char* text; };
  // Each value is written as the shortest text that reads back to the same double. Whole numbers
  // keep ".0", negative zero keeps its sign, and 1e-5 takes a two-digit exponent.
  const Case cases[] = {
      {kThreshold, -30.0, R"({"name":"Threshold","value":-30.0})"},
      {kThreshold, -0.0, R"({"name":"Threshold","value":-0.0})"},
      {kKnee, 0.1, R"({"name":"Knee","value":0.1})"},
      {kKnee, 0.01, R"({"name":"Knee","value":0.01})"},
      {kKnee, 1e-5, R"({"name":"Knee","value":1e-05})"},
      {kThreshold, -39.999999, R"({"name":"Threshold","value":-39.999999})"},
      {kSidechainFilterFrequency, 468.369141, R"({"name":"Sidechain filter frequency","value":468.369141})"},
  };
  for (const Case& c : cases) {
    auto p = MakePlug();
    p->GetParam(c.param)->Set(c.value);
    iplug::IByteChunk chunk;
    p->SerializeState(chunk);
    EXPECT_NE(ChunkText(chunk, 4).find(c.text), std::string::npos) << c.text;
  }
}

TEST(PluginState, RoundTripRestoresEveryValueBitForBitAndAnnouncesAll) {
  auto writer = MakePlug();
  // Values with many significant digits, so that any loss in the text round trip would change
  // their bits.
  const double values[kParamCount] = {2.000002, -29.9, -39.999999, 19.75, 9, 2, 0, 1, 0.000123,
                                      1, 1, 2, 1, 999.5, 1, 12.382507, 4, 397, 1};
  for (int i = 0; i < kParamCount; ++i) writer->GetParam(i)->Set(values[i]);
  iplug::IByteChunk c;
  writer->SerializeState(c);

  auto reader = MakePlug();
  reader->GetParam(kInputGain)->Set(-3.0); // silently: only an announcement moves the engine
  EXPECT_EQ(reader->UnserializeState(c, 0), c.Size());
  for (int i = 0; i < kParamCount; ++i)
    EXPECT_EQ(Bits(reader->GetParam(i)->Value()), Bits(values[i])) << reader->GetParam(i)->Name();
  // The engine now follows the read Input Gain of 2.000002 rather than the silently set -3, so the
  // read announced it.
  EXPECT_DOUBLE_EQ(reader->InputGain(), EngineGainFor(2.000002));

  iplug::IByteChunk again;
  reader->SerializeState(again);
  // Writing the read state again gives identical text.
  EXPECT_EQ(ChunkText(again), ChunkText(c));
}

TEST(PluginState, ElementsAreMatchedByExactNameLastOneWinsAndValuesAreConstrained) {
  struct Case { const char* params; int param; double expected; };
  // The last duplicate wins (3.5 then 7 gives 7), and a name differing only in case leaves Ratio
  // at its default of 1. Values outside a range are clamped (1e300 to 20, -61 to -60, -3 to 0).
  // Stepped parameters round as shown: 2.6 to 3, 130.4 to 130, 0.7 to 1.
  const Case cases[] = {
      {R"([{"name":"Ratio","value":3.5}])", kRatio, 3.5},
      {R"([{"name":"Ratio","value":3.5},{"name":"Ratio","value":7}])", kRatio, 7.0},
      {R"([{"name":"ratio","value":3.5}])", kRatio, 1.0},                        // case-sensitive
      {R"([{"name":"Nope","value":"text"},{"name":"Ratio","value":4}])", kRatio, 4.0}, // unknown: value unread
      {R"([{"name":"Ratio","value":1e300}])", kRatio, 20.0},
      {R"([{"name":"Threshold","value":-61}])", kThreshold, -60.0},
      {R"([{"name":"Attack","value":2.6}])", kAttack, 3.0},
      {R"([{"name":"Tempo","value":130.4}])", kTempo, 130.0},
      {R"([{"name":"RMS","value":0.7}])", kRms, 1.0},
      {R"([{"name":"Oversample","value":-3}])", kOversample, 0.0},
  };
  for (const Case& c : cases) {
    auto p = MakePlug();
    // Odd height, width and version values do not stop the read.
    const std::string text = std::string(R"({"height":1,"params":)") + c.params + R"(,"scale":1.0,"version":"9.9","width":1})";
    const iplug::IByteChunk chunk = StateChunk(text);
    EXPECT_EQ(p->UnserializeState(chunk, 0), chunk.Size()) << c.params;
    EXPECT_EQ(p->GetParam(c.param)->Value(), c.expected) << c.params;
  }
}

TEST(PluginState, DamagedTextChangesNothingAndReportsFailure) {
  // One bad element fails the whole read, even after a valid Ratio element, so nothing is applied
  // in part. Unlike a value under an unknown name, a wrongly typed value under a known name is an
  // error.
  const char* const texts[] = {
      R"({"params":[{"name":"Ratio","value":3}]} x)",                       // trailing garbage
      R"({"params":[{"name":"Ratio","value":3},)",                          // cut short
      R"({"params":[{"name":"Ratio","value":3},{"name":"Knee","value":"soft"}]})", // late type error
      R"({"params":[{"name":"Ratio","value":3},{"value":0.2}]})",           // element without a name
      R"({"params":[{"name":"Ratio","value":3},{"name":7,"value":0.2}]})",  // name of the wrong type
      R"({"params":[{"name":"Ratio","value":true}]})",                      // a boolean is no number
      R"({"params":[{"name":"Ratio","value":3},5]})",                       // element of the wrong type
      R"({"params":{"a":{"name":"Ratio","value":3}}})",                     // members instead of elements
      R"({"params":"Ratio"})",
      R"([{"name":"Ratio","value":3}])",                                    // root is no object
      "null",
      "42",
  };
  for (const char* text : texts) {
    auto p = MakePlug();
    p->GetParam(kInputGain)->Set(-3.0);
    const Snapshot before = Take(*p);
    EXPECT_LT(p->UnserializeState(StateChunk(text), 0), 0) << text;
    EXPECT_TRUE(Take(*p) == before) << text;
    // The engine stays at 1.0 although Input Gain was set to -3, so a failed read announces
    // nothing.
    EXPECT_DOUBLE_EQ(p->InputGain(), 1.0) << "announced after a failure: " << text;
  }
}

TEST(PluginState, TolerantTextsAreReadUpToTheirDeclaredEnd) {
  struct Case { std::string text; double ratio; };
  // None of these texts names Ratio except the first two, so Ratio is 5, 6 or its default of 1.
  // Null params, a wrongly typed width and an empty params object are accepted.
  const Case cases[] = {
      {"\xEF\xBB\xBF{\"params\":[{\"name\":\"Ratio\",\"value\":5}]}", 5.0},    // byte-order mark
      {std::string(R"({"params":[{"name":"Ratio","value":6}]})") + std::string("\0garbage", 8), 6.0}, // zero byte ends the text
      {" {} ", 1.0},
      {R"({"params":null,"width":"wide"})", 1.0},
      {R"({"params":{}})", 1.0},
  };
  for (const Case& c : cases) {
    auto p = MakePlug();
    p->GetParam(kInputGain)->Set(-3.0);
    const iplug::IByteChunk chunk = StateChunk(c.text);
    // The return is the whole chunk size even when a zero byte ends the text early.
    EXPECT_EQ(p->UnserializeState(chunk, 0), chunk.Size()) << c.text;
    EXPECT_EQ(p->GetParam(kRatio)->Value(), c.ratio) << c.text;
    // The engine follows the unchanged -3 Input Gain, which shows that a successful read announces
    // values it did not read.
    EXPECT_DOUBLE_EQ(p->InputGain(), EngineGainFor(-3.0)) << "not announced: " << c.text;
  }
}

TEST(PluginState, EditorSizeAndScaleOutsideSaneRangesAreIgnoredAndNeverWrittenBack) {
  struct Case { const char* members; int width; int height; const char* scaleText; };
  // A width of 1200.7 truncates to 1200, and booleans give 1 and 0 for width and height. Values
  // outside int, strings and null give 0. A scale that is not a number in the accepted range keeps
  // 1.0 (true, 1e300, -2, 1e-300, "1"), while 0.5 is kept.
  const Case cases[] = {
      {R"("width":1200.7,"height":900,"scale":0.5)", 1200, 900, R"("scale":0.5)"},
      {R"("width":true,"height":false,"scale":true)", 1, 0, R"("scale":1.0)"},
      {R"("width":1e300,"height":-1e300,"scale":1e300)", 0, 0, R"("scale":1.0)"},
      {R"("width":4294967296,"height":-2147483649,"scale":-2)", 0, 0, R"("scale":1.0)"},
      {R"("width":"800","height":null,"scale":"1")", 0, 0, R"("scale":1.0)"},
      {R"("scale":1e-300)", 0, 0, R"("scale":1.0)"},
  };
  for (const Case& c : cases) {
    auto p = MakePlug();
    const std::string text = std::string("{\"params\":[],") + c.members + "}";
    EXPECT_GT(p->UnserializeState(StateChunk(text), 0), 0) << c.members;
    EXPECT_EQ(p->mStateWidth, c.width) << c.members;
    EXPECT_EQ(p->mStateHeight, c.height) << c.members;
    iplug::IByteChunk out;
    p->SerializeState(out);
    EXPECT_NE(ChunkText(out, 4).find(c.scaleText), std::string::npos) << c.members;
    auto again = MakePlug();
    // Whatever was read, the text written back must read again in full.
    EXPECT_EQ(again->UnserializeState(out, 0), out.Size()) << "unreadable state written after " << c.members;
  }
}

TEST(PluginState, RawValuesAreReadWhenNoTextIsDeclared) {
  // Factory layout: 19 doubles; the first four bytes never form a usable text length.
  const double slot24[kParamCount] = {2.000002, 3.000001, -32.045454, 4.022727, 4, 0, 7, 0, 0.,
                                      1, 0, 1, 0, 69.765625, 0, 100., 4, 130, 0};
  iplug::IByteChunk raw;
  for (double v : slot24) raw.Put(&v);
  auto p = MakePlug();
  // Nineteen doubles of eight bytes each make the 152 bytes consumed.
  EXPECT_EQ(p->UnserializeState(raw, 0), 152);
  for (int i = 0; i < kParamCount; ++i) EXPECT_EQ(Bits(p->GetParam(i)->Value()), Bits(slot24[i]));
  EXPECT_DOUBLE_EQ(p->InputGain(), EngineGainFor(2.000002));

  // Behind 8 other bytes, read from position 8.
  iplug::IByteChunk prefixed;
  const uint64_t header = 0x7066667400010000ull;
  prefixed.Put(&header);
  // A first value of 0.0 makes the four bytes at position 8 a zero length. With 152 bytes
  // remaining, that still falls back to raw values, and the return is 8 + 152 = 160.
  double first = 0.0;
  prefixed.Put(&first);
  for (int i = 1; i < kParamCount; ++i) prefixed.Put(&slot24[i]);
  auto q = MakePlug();
  EXPECT_EQ(q->UnserializeState(prefixed, 8), 160);
  EXPECT_EQ(q->GetParam(kOutputGain)->Value(), 3.000001);
}

TEST(PluginState, RawValuesThatAreNotFiniteAreSkipped) {
  // NaN and both infinities are skipped one by one while the finite values apply. Threshold keeps
  // -12, Knee and Dry/Wet keep their defaults, and Ratio becomes 4.
  iplug::IByteChunk raw;
  for (int i = 0; i < kParamCount; ++i) {
    double v = 0.0;
    if (i == kRatio) v = 4.0;
    if (i == kThreshold) v = std::numeric_limits<double>::quiet_NaN();
    if (i == kKnee) v = std::numeric_limits<double>::infinity();
    if (i == kDryWet) v = -std::numeric_limits<double>::infinity();
    raw.Put(&v);
  }
  auto p = MakePlug();
  p->GetParam(kThreshold)->Set(-12.0);
  EXPECT_EQ(p->UnserializeState(raw, 0), 152);
  EXPECT_EQ(p->GetParam(kRatio)->Value(), 4.0);
  EXPECT_EQ(p->GetParam(kThreshold)->Value(), -12.0);
  EXPECT_EQ(p->GetParam(kKnee)->Value(), 0.5);
  EXPECT_EQ(p->GetParam(kDryWet)->Value(), 100.0);
}

TEST(PluginState, ShortOrMisplacedChunksChangeNothingAndReportFailure) {
  struct Case { const char* what; std::vector<uint8_t> bytes; int startPos; };
  // 151 bytes, one short of the 152 that 19 raw values need.
  std::vector<uint8_t> almost(151, 0);
  std::vector<uint8_t> hugeLength = {0xFF, 0xFF, 0xFF, 0x7F, '{', '}'};
  std::vector<uint8_t> negativeLength = {0x00, 0x00, 0x00, 0x80, '{', '}'};
  const Case cases[] = {
      {"only a zero length field", {0, 0, 0, 0}, 0},
      {"one byte short of 19 values", almost, 0},
      {"length near INT_MAX", hugeLength, 0},
      {"negative length", negativeLength, 0},
      {"negative start", {0, 0, 0, 0}, -1},
      {"start past the end", {0, 0, 0, 0}, 5},
      {"start near INT_MAX", {0, 0, 0, 0}, INT_MAX - 2},
      {"empty chunk", {}, 0},
  };
  for (const Case& c : cases) {
    auto p = MakePlug();
    p->GetParam(kInputGain)->Set(-3.0);
    const Snapshot before = Take(*p);
    iplug::IByteChunk chunk;
    chunk.PutBytes(c.bytes.data(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(p->UnserializeState(chunk, c.startPos), -1) << c.what;
    EXPECT_TRUE(Take(*p) == before) << c.what;
    // An engine gain still at 1.0 shows that no announcement followed the failure.
    EXPECT_DOUBLE_EQ(p->InputGain(), 1.0) << c.what;
  }
}
