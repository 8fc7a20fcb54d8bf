// The editor ended under its own events, in an X11 window under a virtual X server. A conforming
// Linux host runs nothing while a prompt's loop runs, but its window can still be destroyed under
// the prompt (by another client, or by the host from another thread), and a host may react to a
// call the editor makes (beginEdit, performEdit) by closing the editor or releasing the plug-in.
// No xdotool is needed, and these run in the AddressSanitizer build too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CairoXlibLeak.h"
#include "IControls.h"
#include "TestDelegate.h"
#include "X11Press.h"

// Xlib last: it defines macros (Bool, Status) that clash with ordinary names.
#include <X11/Xlib.h>

using namespace gfxtest;

namespace {

bool HaveDisplay() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

const IRECT kKnobRect(40, 40, 160, 200);

// One knob bound to "Gain", as the control 1 after the background.
void Layout(IGraphics* g) {
  g->RegisterFont("Roboto-Regular", "Roboto-Regular.ttf");
  g->SetBackgroundPanel(IPattern(IColor(255, 48, 48, 48)));
  g->AddControl(new IVKnobControl(kKnobRect, kGain, "Gain", DEFAULT_STYLE, true)); // with the value prompt
}

// Runs the editor's loop for ms.
void Pump(IGraphics& g, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    g.OnIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A control that opens menus and counts how they ended.
struct MenuCaller : IControl {
  MenuCaller() : IControl(IRECT(0, 0, 10, 10)) {}
  void Draw(IGraphics&) override {}
  void OnMenuChoice(IPopupMenu* menu, int) override { ++(menu ? choices : dismissals); }
  int choices = 0, dismissals = 0;
};

// Destroys a window from a connection of its own, as a host (or another client) does.
void DestroyFromOtherConnection(Window w) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  XDestroyWindow(d, w);
  XSync(d, False);
  XCloseDisplay(d);
}

// A directory for this test's files, and a fake desktop dialog program in it that records its
// process id and then waits (for an answer that never comes).
struct FakeDialogProgram {
  std::string dir;
  FakeDialogProgram() {
    std::string tmpl = ::testing::TempDir() + "x11-dialog-XXXXXX";
    if (mkdtemp(tmpl.data())) dir = tmpl;
    const std::string script = dir + "/zenity";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
      std::fprintf(f, "#!/bin/sh\necho $$ > '%s/pid'\nexec /bin/sleep 600\n", dir.c_str());
      std::fclose(f);
    }
    chmod(script.c_str(), 0755);
  }
  ~FakeDialogProgram() {
    std::remove((dir + "/zenity").c_str());
    std::remove((dir + "/pid").c_str());
    rmdir(dir.c_str());
  }
  pid_t Pid() const {
    long pid = 0;
    if (FILE* f = std::fopen((dir + "/pid").c_str(), "r")) {
      if (std::fscanf(f, "%ld", &pid) != 1) pid = 0;
      std::fclose(f);
    }
    return static_cast<pid_t>(pid);
  }
};

// Sets PATH for the lifetime of the object (the file prompt looks for its dialog program there).
struct ScopedPath {
  std::string old;
  explicit ScopedPath(const std::string& path) : old(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", path.c_str(), 1);
  }
  ~ScopedPath() { setenv("PATH", old.c_str(), 1); }
};

} // namespace

class IGraphicsX11Closing : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    host = XOpenDisplay(nullptr);
    if (!host) GTEST_SKIP() << "display cannot be opened";
  }
  void TearDown() override {
    if (host) XCloseDisplay(host);
  }
  // A host window with the delegate's editor inside.
  Window OpenInHostWindow(TestDelegate& d) {
    d.mCreateGraphics = [&d]() { return new IGraphics(d, 800, 600, 60, 1.f); };
    d.mBuildLayout = [](IGraphics* g) { Layout(g); };
    const Window parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow(host, parent);
    XSync(host, False);
    EXPECT_NE(d.OpenWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(parent))), nullptr);
    return parent;
  }
  Display* host = nullptr;
};

// The host's window is destroyed while a prompt runs: the prompt ends unanswered (nothing is
// chosen, entered or completed), its dialog program is ended with it, and the editor closes
// cleanly afterwards.
TEST_F(IGraphicsX11Closing, PromptsEndUnansweredWhenTheHostWindowIsDestroyedUnderThem) {
  FakeDialogProgram program;
  ASSERT_FALSE(program.dir.empty());
  const std::string noDialogs = program.dir + "/none";
  struct Case {
    const char* what;
    std::string path;      // PATH while it runs: with the fake dialog program or without any
    bool dialogProgram;
    // Runs the prompt; returns true when an answer reached the editor.
    std::function<bool(IGraphics&, TestDelegate&)> run;
  };
  const Case cases[] = {
      {"menu", noDialogs, false, [](IGraphics& g, TestDelegate&) {
         bool chosen = false;
         IPopupMenu menu;
         menu.SetCompletion([&chosen](IPopupMenu*) { chosen = true; });
         menu.AppendItem("First");
         MenuCaller caller;
         g.ShowPopupMenu(&caller, menu, IRECT(100, 100, 200, 120), -1);
         // The context lives on: its control hears the menu went, as after any dismissal.
         EXPECT_EQ(caller.dismissals, 1) << "the caller never heard the menu was dismissed";
         return chosen || caller.choices > 0;
       }},
      {"value prompt", noDialogs, false, [](IGraphics& g, TestDelegate& d) {
         const double before = d.GetParam(kGain)->Value();
         g.PromptForParameter(g.GetControl(1), kKnobRect, 0);
         return d.GetParam(kGain)->Value() != before;
       }},
      {"message box", noDialogs, false, [](IGraphics& g, TestDelegate&) {
         bool completed = false;
         const EMsgBoxResult r = g.ShowMessage("text", "caption", kMB_OKCANCEL, [&completed](EMsgBoxResult) { completed = true; });
         return completed || r != kNoResult;
       }},
      {"file prompt in the window", noDialogs, false, [](IGraphics& g, TestDelegate&) {
         std::string name = "a.fxp", dir = "/tmp";
         g.AskForFile(name, dir, EFileAction::Save, "fxp");
         return !name.empty();
       }},
      {"file prompt of a dialog program", program.dir, true, [](IGraphics& g, TestDelegate&) {
         std::string name = "a.fxp", dir = "/tmp";
         g.AskForFile(name, dir, EFileAction::Open, "fxp");
         return !name.empty();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((program.dir + "/pid").c_str());
    TestDelegate d;
    const Window parent = OpenInHostWindow(d);
    ASSERT_NE(d.Editor(), nullptr);
    Pump(*d.Editor(), 100);

    std::atomic<bool> returned{false};
    bool outlived = false;
    std::thread hostSide([&] {
      // Once the prompt is up (the dialog program has started), the host's window goes.
      const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      if (c.dialogProgram)
        while (program.Pid() == 0 && std::chrono::steady_clock::now() < shown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      DestroyFromOtherConnection(parent);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!returned && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!returned) { // the prompt outlived its window: end it from here so that the test goes on
        outlived = true;
        if (program.Pid() > 0) kill(program.Pid(), SIGKILL);
      }
    });
    bool answered = false;
    {
      ScopedPath path(c.path);
      answered = c.run(*d.Editor(), d);
    }
    returned = true;
    hostSide.join();
    EXPECT_FALSE(outlived) << "the prompt outlived the window";
    EXPECT_FALSE(answered) << "a prompt without its window gave an answer";
    if (c.dialogProgram) {
      ASSERT_GT(program.Pid(), 0) << "the dialog program did not start";
      EXPECT_NE(kill(program.Pid(), 0), 0) << "the dialog program is left running";
    }
    d.CloseWindow();
    EXPECT_EQ(d.Editor(), nullptr);
  }
}

// The host reacts to the gesture a click starts (beginEdit) by closing the editor, or by closing
// it and releasing the plug-in: the click's handling goes on to its end without touching what
// was freed, the graphics context and the plug-in are deleted when it returns, and the host
// hears the gesture end (it would keep the parameter latched otherwise).
TEST_F(IGraphicsX11Closing, HostClosingTheEditorOrReleasingThePluginInsideAnEventIsSafe) {
  struct Gestures { int begun = 0, ended = 0; };
  struct ClosingDelegate : TestDelegate {
    std::function<void(ClosingDelegate&)> onGesture;
    Gestures* gestures = nullptr;
    void BeginInformHostOfParamChangeFromUI(int paramIdx) override {
      TestDelegate::BeginInformHostOfParamChangeFromUI(paramIdx);
      ++gestures->begun;
      if (auto f = std::move(onGesture)) f(*this);
    }
    void EndInformHostOfParamChangeFromUI(int paramIdx) override {
      TestDelegate::EndInformHostOfParamChangeFromUI(paramIdx);
      ++gestures->ended;
    }
  };
  struct Case {
    const char* what;
    bool releasePlugin;
  };
  for (const Case c : {Case{"editor closed", false}, Case{"editor closed and plug-in released", true}}) {
    SCOPED_TRACE(c.what);
    Gestures gestures;
    auto* d = new ClosingDelegate;
    d->gestures = &gestures;
    std::atomic<bool> reacted{false};
    d->onGesture = [&reacted, &c](ClosingDelegate& self) {
      self.CloseWindow();
      if (c.releasePlugin) self.DestroyWhenIdle();
      reacted = true;
    };
    const Window parent = OpenInHostWindow(*d);
    ASSERT_NE(d->Editor(), nullptr);
    const Window editor = static_cast<Window>(d->Editor()->WindowId());
    Pump(*d->Editor(), 100);
    // A press on the knob, sent to the editor's window.
    ASSERT_TRUE(x11test::SendLeftPress(host, editor, 100, 120));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!reacted && std::chrono::steady_clock::now() < end) {
      if (IGraphics* g = d->Editor()) g->OnIdle(); // the host's idle call, as long as there is an editor
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(reacted) << "the press did not reach the knob";
    EXPECT_EQ(gestures.begun, 1);
    EXPECT_EQ(gestures.ended, 1) << "the gesture the host heard begin never ended";
    if (!c.releasePlugin) {
      EXPECT_EQ(d->Editor(), nullptr);
      delete d;
    }
    XDestroyWindow(host, parent);
    XSync(host, False);
  }
}
