// Full redraw of an editor-sized screen of 35 controls at scale 1 and 2 (target: at most 4 ms at
// scale 1, a quarter of a 60 fps frame), a frame after a timer tick that touches only the meters
// and read-outs, and an idle frame, which must draw nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "IControls.h"
#include "IGEditorDelegate.h"
#include "IGraphics.h"

using namespace iplug;
using namespace iplug::igraphics;

namespace {

// Parameters 0 to 7 are dB values and 8 to 11 are three-state enums. The knobs bind 0 to 6, the
// captions 7 to 11, and the tab switches 8 to 10.
constexpr int kNumParams = 12;

class BenchDelegate : public IGEditorDelegate {
public:
  BenchDelegate() : IGEditorDelegate(kNumParams) {
    for (int i = 0; i < 8; ++i) GetParam(i)->DefineDouble("Knob", 0.0, -24.0, 24.0, 0.1, "dB");
    for (int i = 8; i < kNumParams; ++i) {
      GetParam(i)->DefineEnum("Enum", 0, 3);
      GetParam(i)->AddDisplayText(0, "1/4");
      GetParam(i)->AddDisplayText(1, "1/8");
      GetParam(i)->AddDisplayText(2, "1/16");
    }
  }
};

// A dB bar of the editor's kind: three zones, a dark gradient, a cover, a peak line and a scale.
class BenchMeter : public IControl, public IVectorBase {
public:
  BenchMeter(const IRECT& r, const IVStyle& s) : IControl(r), IVectorBase(s) { AttachIControl(this, ""); }
  // This only stores the level and marks the control dirty. The drawing happens on the next
  // `OnFrame`, which is what `TimerTickFrame` times.
  void SetLevel(double db) { mLevel = db; MarkDirty(false); }
  void Draw(IGraphics& g) override {
    // The scale spans 48 units from top (0) to bottom (-48). Every height below is a fraction of
    // H, so a meter of any size draws the same picture.
    const float H = mRECT.H();
    DrawBackground(g, mRECT);
    // `kFG` covers the lower three quarters: from B - 0.75 H, which is T + 0.25 H, to B. `kX1`
    // fills the top quarter, and `kX2` the top eighth over it. For H = 382 those bands are 95.5
    // and 47.75 pixels.
    g.FillRect(GetColor(kFG), IRECT(mRECT.L, mRECT.B - H * (1 - 12.f / 48.f), mRECT.R, mRECT.B));
    g.FillRect(GetColor(kX1), IRECT(mRECT.L, mRECT.T, mRECT.R, mRECT.T + H * 12.f / 48.f));
    g.FillRect(GetColor(kX2), IRECT(mRECT.L, mRECT.T, mRECT.R, mRECT.T + H * 6.f / 48.f));
    g.PathClear();
    g.PathAddRect(mRECT);
    g.FillPath(IPattern::LinearGradient(mRECT, EDirection::Vertical, {{IColor(0, 0, 0, 0), 0.f}, {IColor(178, 0, 0, 0), 1.f}}));
    // The cover reaches down -mLevel / 48 of the height. At -20 it covers 20/48 of the meter; at 0
    // it has zero height.
    g.FillRect(GetColor(kBG).WithAlpha(229), IRECT(mRECT.L, mRECT.T, mRECT.R, mRECT.T + H * static_cast<float>(-mLevel / 48.0)));
    g.DrawLine(GetColor(kFG), mRECT.L, mRECT.T + 20, mRECT.R, mRECT.T + 20, nullptr, 2.f);
    char buf[16];
    // This draws nine ticks, at -48, -42 and so on up to 0, each at T + H * (-m) / 48. So 0 sits
    // at the top edge and -48 at the bottom.
    for (int m = -48; m <= 0; m += 6) {
      const float y = mRECT.T + H * static_cast<float>(-m) / 48.f;
      g.DrawLine(GetColor(kFR), mRECT.L, y, mRECT.R, y);
      std::snprintf(buf, sizeof buf, "%d", m);
      g.DrawText(mStyle.labelText, buf, IRECT(mRECT.L, y, mRECT.R, y + 16));
    }
  }

private:
  double mLevel = -20.0;
};

// A boxed read-out with a label band and a blurred shadow made through a layer.
class BenchCaption : public ICaptionControl, public IVectorBase {
public:
  BenchCaption(const IRECT& r, int param, const IText& t, const IVStyle& s, const char* label)
    : ICaptionControl(r, param, t, COLOR_TRANSPARENT, true), IVectorBase(s) { AttachIControl(this, label); }
  void Draw(IGraphics& g) override {
    // Everything up to `FinishLayer` goes into one layer, so that the shadow is cast by the whole
    // caption. `BeginLayer`, `FinishLayer`, `AddLayerShadow` and `CompositeLayer` must come in
    // this order.
    g.BeginLayer(this, mRECT);
    IRECT box = mRECT;
    g.DrawText(mStyle.labelText, GetLabelStr(), mRECT.GetFromTop(mStyle.labelText.mSize));
    box = box.GetReducedFromTop(mStyle.labelText.mSize);
    // The corner radius is half the box's smaller side times the roundness. For the first caption,
    // 104 by 41 with a 20-pixel label band, the box height is 21 and the radius 21 * 0.5 * 0.2 =
    // 2.1.
    const float cr = std::min(box.W(), box.H()) * 0.5f * mStyle.roundness;
    g.FillRoundRect(GetColor(kBG), box, cr);
    g.PathClear();
    g.PathAddRoundRect(box, cr);
    g.StrokePath(GetColor(kFR), mStyle.frameThickness);
    // The value text is read from the parameter on every draw, so a changed parameter shows
    // without further calls.
    mStr = ParamText();
    g.DrawText(mText, mStr.c_str(), IRECT(mRECT.L + 6, box.T, mRECT.R - 6, mRECT.B));
    ILayerPtr layer = g.FinishLayer();
    g.AddLayerShadow(layer, IShadow(IPattern(GetColor(kSH)), mStyle.shadowBlur, mStyle.shadowOffsetX, mStyle.shadowOffsetY, mStyle.shadowOpacity, true));
    g.CompositeLayer(layer);
  }
};

// The controls that `meters` and `texts` point to are added to `g`. They are reached only while
// the window is open, which ends in the destructor.
struct Screen {
  BenchDelegate dlg;
  IGraphics* g = nullptr;
  std::vector<BenchMeter*> meters;
  std::vector<ITextControl*> texts;

  explicit Screen(float scale) {
    dlg.mCreateGraphics = [this]() { return new IGraphics(dlg, 800, 600, 60, 1.f); };
    dlg.mBuildLayout = [this](IGraphics* gr) { Build(gr); };
    // The scale is set before `OpenHeadless`, so the window opens at this scale. `FullRedraw`
    // passes 1 or 2.
    dlg.SetLastEditorScale(scale);
    g = dlg.OpenHeadless();
  }
  ~Screen() { dlg.CloseWindow(); }

  void Build(IGraphics* gr) {
    gr->SetCornerResizer(new ICornerResizerControl(gr->GetBounds(), 20.f), EUIResizerMode::Scale, false);
    gr->SetBackgroundPanel(IPattern(IColor(255, 48, 48, 48)));
    gr->RegisterFont("Roboto-Regular", "Roboto-Regular.ttf");
    gr->RegisterFont("text", "TitilliumWeb-Regular.ttf");
    gr->RegisterFont("title", "Oxanium-Medium.ttf");
    const IText label(20.f, IColor(255, 200, 200, 200), "text", EAlign::Center, EVAlign::Middle);
    const IVStyle base = DEFAULT_STYLE.WithLabelText(label).WithValueText(label.WithVAlign(EVAlign::Bottom));
    const IVStyle knob = base.WithDrawFrame(false).WithShadowOffsets(0, 5).WithShadowBlur(10).WithColor(kSH, COLOR_BLACK);
    const IVStyle sw = knob.WithCornerRoundness(0.2f).WithColor(kPR, IColor(255, 255, 178, 255));
    const IVStyle cap = sw.WithFrameThickness(2).WithColor(kFR, COLOR_GRAY);
    const IVStyle meter = base.WithColor(kFG, IColor(255, 178, 178, 255)).WithColor(kX1, IColor(255, 255, 178, 255))
                            .WithColor(kX2, COLOR_WHITE).WithLabelText(label.WithSize(16).WithFGColor(COLOR_DARK_GRAY));
    const IText title(30.f, COLOR_GRAY, "title");

    // The trailing numbers count the controls added, 1 to 35. `FullRedraw` checks that count plus
    // the background.
    gr->AddControl(new ITextControl(IRECT(0, 510, 400, 600), "TarvicOrvantis", title, COLOR_TRANSPARENT, true));                // 1
    gr->AddControl(new ITextControl(IRECT(0, 540, 400, 600), "Concept by somebody", label, COLOR_TRANSPARENT, true));           // 2
    for (int i = 0; i < 3; ++i)                                                                                                   // 3-5
      gr->AddControl(new IVButtonControl(IRECT(420.f + 133.f * i, 539.5f, 513.f + 133.f * i, 570.5f), SplashClickActionFunc, "LOAD",
                                         base.WithDrawShadows(false).WithCornerRoundness(0.2f)));
    gr->AddControl(new IVPanelControl(IRECT(84, 8, 316, 510), "", base.WithDrawShadows(false).WithCornerRoundness(0.1f)           // 6
                                        .WithColor(kFG, IColor(76, 148, 0, 211))));
    const IRECT meterRects[] = {{17, 16, 39, 398}, {41, 16, 63, 398}, {337, 16, 359, 398}, {361, 16, 383, 398},
                                {224, 32, 255, 313}, {257, 32, 288, 313}, {224, 32, 288, 313}};
    // The pointer returned by `AddControl` is cast back to the type just added, so
    // `TimerTickFrame` can call `SetLevel` on it.
    for (const auto& r : meterRects) meters.push_back(static_cast<BenchMeter*>(gr->AddControl(new BenchMeter(r, meter)))); // 7-13
    const IRECT knobRects[] = {{0, 414, 80, 510}, {320, 414, 400, 510}, {100, 20, 188, 160}, {100, 184, 188, 325},
                               {420, 172, 540, 276}, {540, 280, 660, 384}, {660, 388, 780, 492}};
    int p = 0;
    for (const auto& r : knobRects) {                                                                                             // 14-20
      auto* k = static_cast<IVKnobControl*>(gr->AddControl(new IVKnobControl(r, p++, "Knob", knob, true, false, -135, 135, 0, EDirection::Vertical, 4.0, 0.f)));
      k->SetPointerThickness(r.W() / 20.f);
    }
    const IRECT capRects[] = {{92, 337, 196, 378}, {92, 419, 196, 460}, {565, 196, 634, 258}, {680, 196, 749, 258}, {680, 299, 749, 360}};
    // This adds five captions on parameters 8, 9, 10, 11 and 8 again (i % 4 wraps the fifth), all
    // labelled "Attack".
    for (int i = 0; i < 5; ++i)                                                                                                   // 21-25
      gr->AddControl(new BenchCaption(capRects[i], 8 + (i % 4), label.WithSize(22), cap, "Attack"));
    // This caption shows parameter 7 with its label hidden, so the whole box is the value.
    gr->AddControl(new BenchCaption(IRECT(456, 27, 584, 123), 7, title.WithSize(42), cap.WithShowLabel(false), ""));           // 26
    const IRECT tabRects[] = {{92, 386, 196, 411}, {92, 468, 196, 494}, {608, 45, 752, 105}};
    for (int i = 0; i < 3; ++i)                                                                                                   // 27-29
      gr->AddControl(new IVTabSwitchControl(tabRects[i], 8 + i, {"N", "D", "T"}, i == 2 ? "Tempo Mode" : "", sw));
    const IRECT togRects[] = {{445, 294, 525, 366}, {445, 396, 525, 468}, {560, 396, 640, 468}};
    // A parameter index of -1 binds these toggles to no parameter.
    for (const auto& r : togRects) gr->AddControl(new IVToggleControl(r, -1, "RMS", sw, "OFF", "ON"));                          // 30-32
    // `texts[0]` is the read-out `TimerTickFrame` changes. `texts[1]` is pushed as well but never
    // updated.
    texts.push_back(static_cast<ITextControl*>(gr->AddControl(new ITextControl(IRECT(216, 349, 295, 407), "---", title.WithSize(18))))); // 33
    texts.push_back(static_cast<ITextControl*>(gr->AddControl(new ITextControl(IRECT(216, 432, 295, 489), "---", title.WithSize(18))))); // 34
    gr->AddControl(new IVToggleControl(IRECT(686, 539, 780, 570), [](IControl*) {}, "", sw.WithShowLabel(false), "HELP", "HELP")); // 35
  }
};

void FullRedraw(benchmark::State& state) {
  // The argument is the scale in percent, so 100 gives 1.0 and 200 gives 2.0.
  Screen s(static_cast<float>(state.range(0)) / 100.f);
  // 36 is the 35 added controls plus the background.
  if (s.g->NControls() != 36) state.SkipWithError("expected 35 controls plus the background");
  for (auto _ : state) {
    // `DrawAll` redraws every control whether or not it is dirty. This is the full-screen cost,
    // unlike the `OnFrame` benchmarks below.
    s.g->DrawAll();
    benchmark::ClobberMemory();
  }
  state.counters["controls"] = s.g->NControls() - 1;
}
BENCHMARK(FullRedraw)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// What the plug-in's 20 ms timer causes: new levels for seven meters and two time texts.
void TimerTickFrame(benchmark::State& state) {
  Screen s(1.f);
  // One frame is drawn before timing, so the initial full draw is not counted as a tick.
  s.g->OnFrame();
  double level = -30.0;
  for (auto _ : state) {
    // The level steps up by one per tick from -29 to -5, then resets to -30. That is a 26-tick
    // cycle in which every tick dirties all seven meters.
    level = level < -5.0 ? level + 1.0 : -30.0;
    for (auto* m : s.meters) m->SetLevel(level);
    // The text changes only when the level crosses -20, so most ticks set the same string again.
    s.texts[0]->SetText(level < -20 ? "250 ms." : "125 ms.");
    s.g->OnFrame();
  }
}
BENCHMARK(TimerTickFrame)->Unit(benchmark::kMillisecond);

void IdleFrame(benchmark::State& state) {
  Screen s(1.f);
  // The first frame draws the whole screen; after it nothing is dirty, so later frames should draw
  // nothing.
  s.g->OnFrame();
  const int before = s.g->FramesDrawn();
  for (auto _ : state) benchmark::DoNotOptimize(s.g->OnFrame());
  // The check runs after the loop, so a frame that draws anything fails the run instead of only
  // skewing its time.
  if (s.g->FramesDrawn() != before) state.SkipWithError("an idle frame drew something");
  state.counters["framesDrawn"] = s.g->FramesDrawn() - before;
}
BENCHMARK(IdleFrame);

} // namespace

BENCHMARK_MAIN();
