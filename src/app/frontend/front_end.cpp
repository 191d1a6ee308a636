#include "app/frontend/front_end.h"

#include <SDL.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "app/frontend/frame_drawer.h"
#include "app/frontend/pause_menu.h"
#include "app/frontend/pictures.h"
#include "app/run/run_driver.h"
#include "app/run/stop_signals.h"
#include "app/frontend/main_loop.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_input.h"
#include "population/path_builder.h"
#include "presentation/guide.h"

namespace pq::app {

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class FrontEnd {
 public:
  FrontEnd(const FrontEndOptions& o, std::ostream& out, std::ostream& err)
      : o_(o), out_(out), err_(err), run_(RunSettingsOf(o), out, err) {}

  std::optional<int> Run();

 private:
  static RunSettings RunSettingsOf(const FrontEndOptions& o);
  Engine& engine() { return run_.engine(); }
  bool OpenWindow(bool offscreen);
  // Fills `in` with what the window supplies: the clock's step, the screen, the presses and (when
  // nobody else holds the controls) the devices; the run driver does the rest.
  bool NextInput(FrameInput& in, float liveStep);
  void Frame(const FrameInput& in);
  void DrawNow();
  // The surface the run driver draws on at a frame's drawing step; true when it drew.
  bool DrawAtFrame();
  bool FinishPictures();
  void TakePicture();
  // The game's screen captures of this frame, as PNG files at the drawable's size.
  void WriteCaptures();
  void ReportPictureFailures();
  void HandleEvent(const SDL_Event& e);
  // False when an output the run was asked for (the replay, the summary, a picture) could not be
  // written.
  bool Finish();
  int ExitStatus(bool outputsWritten) const;
  int RunHeadless();
  // Empty when the run goes on after the call (in a browser: see RunTurns).
  std::optional<int> RunWindow();
  Turn WindowTurn();
  // Waits until the next frame is due at the game's target frame rate.
  void KeepFramePace(Clock::time_point& nextFrameAt);

  const FrontEndOptions& o_;
  std::ostream& out_;
  std::ostream& err_;
  RunDriver run_;
  std::unique_ptr<sdl::Window> window_;
  std::unique_ptr<FrameDrawer> drawer_;
  std::unique_ptr<PictureWriter> pictures_;  // created with the window: only a drawn frame makes pictures
  sdl::SdlAudio* audio_ = nullptr;
  sdl::SdlInput devices_;
  PauseMenu menu_;
  SoundSettings sound_;
  std::vector<PointerEvent> pendingPointers_;
  bool pendingRestart_ = false;
  bool drawThisFrame_ = false;
  bool insideFrame_ = false;
  bool pictureWanted_ = false;
  bool focusLost_ = false;
  bool quit_ = false;
  int picturesFailed_ = 0;  // a run that asked for pictures and lost some did not succeed
  float fixedStep_ = 1.0f / 60;
  Clock::time_point lastTurn_;
  Clock::time_point nextFrameAt_;
};

RunSettings FrontEnd::RunSettingsOf(const FrontEndOptions& o) {
  RunSettings r;
  r.scene = o.scene;
  r.assets = o.assets;
  r.dataDir = o.dataDir;
  r.seed = o.seed;
  r.handheld = o.handheld;
  r.bot = o.bot;
  // Headless runs watch every advert to its end; in a window the player closes it.
  r.watchAdverts = o.headless || o.bot;
  r.ads = o.ads;
  r.record = o.record;
  r.replay = o.replay;
  r.summary = o.summary;
  r.statusLine = o.statusLine;
  return r;
}

bool FrontEnd::OpenWindow(bool offscreen) {
  sdl::WindowSettings ws;
  ws.width = o_.width;
  ws.height = o_.height;
  ws.offscreen = offscreen;
  // The game sets the pace it wants (the display's refresh rate) and the loop keeps it, so a
  // driver's vsync must not add a second wait on top.
  ws.vsync = false;
  ws.fullscreen = o_.fullscreen && !offscreen;
  std::string error;
  window_ = sdl::Window::Open(ws, error);
  if (!window_) {
    err_ << error << '\n';
    return false;
  }
  pictures_ = std::make_unique<PictureWriter>();
  try {
    drawer_ = std::make_unique<FrameDrawer>(*window_, PQ_FONT_FILE);
    drawer_->SetAssetsFolder(run_.assets());
    drawer_->renderer().SetRenderScale(o_.renderScale);
  } catch (const std::exception& e) {
    err_ << "cannot draw: " << e.what() << '\n';
    return false;
  }
  if (!offscreen) {
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 && !run_.replaying())
      engine().time().displayRefreshRate = mode.refresh_rate;
  }
  return true;
}

void FrontEnd::Frame(const FrameInput& in) {
  insideFrame_ = true;
  run_.Frame(in);
  insideFrame_ = false;
}

bool FrontEnd::NextInput(FrameInput& in, float liveStep) {
  in.step = liveStep;
  in.screen = window_ && !window_->offscreen() ? window_->DrawableSize() : glm::ivec2(1280, 720);
  in.pointers = std::move(pendingPointers_);
  pendingPointers_.clear();
  in.restart = std::exchange(pendingRestart_, false);
  if (run_.readsDevices()) devices_.Sample(in.raw);
  return run_.NextInput(in);
}

bool FrontEnd::DrawAtFrame() {
  // A capture the game asked for is drawn even between the run's own pictures.
  if (!drawThisFrame_ && !(window_ && !engine().capture().pending().empty())) return false;
  DrawNow();
  return true;
}

void FrontEnd::DrawNow() {
  std::vector<gl::LineSegment> lines;
  DebugLines& debug = engine().debugLines();
  if (debug.visible()) {
    // The paths' drawing only adds lines, so the debug view leaves the game (and replays) alone.
    engine().scene().ForEach<PathBuilder>([](PathBuilder& p) { p.DrawLoop(); });
    for (const DebugLine& l : debug.lines()) lines.push_back({l.from, l.to, l.color});
    // Outside a frame (paused) nothing else empties the list.
    if (!insideFrame_) debug.Clear();
  }
  const auto overlay = [this] {
    if (!window_->offscreen()) {
      const glm::ivec2 points = window_->Size();
      const bool restartable = !run_.replaying();
      // The switch edits the preference itself: the guide reads it every frame.
      Preferences& store = engine().preferences();
      bool hints = Guide::HintsOn(store);
      const MenuChoice choice = menu_.Draw(float(points.x), float(points.y), sound_, restartable, &hints);
      if (hints != Guide::HintsOn(store)) store.SetInt(Guide::kHintsKey, hints ? 1 : 0);
      if (choice == MenuChoice::Quit) quit_ = true;
      if (choice == MenuChoice::Restart) pendingRestart_ = true, menu_.Close();
      if (focusLost_ && !menu_.open()) ImGui::GetForegroundDrawList()->AddText({20, 20}, IM_COL32_WHITE, "Paused");
    }
  };
  drawer_->Draw(engine(), lines, overlay);
  if (pictureWanted_) TakePicture();
  WriteCaptures();
  if (audio_) {
    audio_->SetMasterVolume(sound_.volume);
    audio_->SetMuted(sound_.muted);
  }
  if (!window_->offscreen()) window_->Present();
}

// The frame is read back here, which waits for its last pixel (part of the drawing's cost); the
// file is encoded and written on the writer's thread.
void FrontEnd::TakePicture() {
  pictureWanted_ = false;
  const std::filesystem::path folder = o_.pictures.empty() ? std::filesystem::current_path() : o_.pictures;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  char name[64];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(engine().time().frameCount));
  const glm::ivec2 size = window_->DrawableSize();
  pictures_->Write(ReadFramebuffer(size.x, size.y), folder / name);
  ReportPictureFailures();
}

void FrontEnd::ReportPictureFailures() {
  if (!pictures_) return;
  for (const PictureFailure& failure : pictures_->TakeFailures()) {
    err_ << failure.why << '\n';
    ++picturesFailed_;
  }
}

void FrontEnd::WriteCaptures() {
  std::vector<CaptureRequest> requests = engine().capture().Take(engine().device());
  if (requests.empty()) return;
  // A player's own capture is rare and asked for: written here, inside the frame's drawing cost.
  const glm::ivec2 size = window_->DrawableSize();
  const Picture picture = ReadFramebuffer(size.x, size.y);
  for (const CaptureRequest& r : requests) {
    std::error_code ec;
    std::filesystem::create_directories(r.file.parent_path(), ec);
    std::string error;
    if (!WritePng(picture, r.file, error)) {
      // As a lost picture of the run's own: said, counted against the run, and not kept as taken.
      err_ << error << '\n';
      ++picturesFailed_;
      engine().capture().Failed(r, engine().preferences());
    }
  }
}

bool FrontEnd::FinishPictures() {
  if (pictures_) {
    const auto waitStart = Clock::now();
    pictures_->Wait();
    const double waitedMs = MillisecondsSince(waitStart);
    ReportPictureFailures();
    if (pictures_->written() > 0) {
      char line[160];
      std::snprintf(line, sizeof line, " (%.0f ms of encoding beside the frames, %.0f ms waited for at the end)\n",
                    pictures_->writingMilliseconds(), waitedMs);
      out_ << "wrote " << pictures_->written() << " pictures to "
           << (o_.pictures.empty() ? std::filesystem::current_path() : o_.pictures).string() << line;
    }
  }
  if (picturesFailed_ > 0) {
    err_ << picturesFailed_ << " pictures could not be written\n";
    return false;
  }
  return true;
}

bool FrontEnd::Finish() {
  return run_.Finish([this] { return FinishPictures(); });
}

int FrontEnd::ExitStatus(bool outputsWritten) const {
  if (const int signal = StopSignal()) return StoppedStatus(signal);
  if (!run_.reproduced()) return kFrontEndNotReproduced;
  return outputsWritten ? kFrontEndOk : kFrontEndOutputFailed;
}

int FrontEnd::RunHeadless() {
  const bool pictures = !o_.pictures.empty() && o_.pictureEvery > 0;
  if (pictures && !OpenWindow(true)) return kFrontEndBadInput;
  const float step = float(1.0 / (o_.fps > 0 ? o_.fps : 60));
  const long limit = o_.seconds > 0 ? std::lround(o_.seconds * (o_.fps > 0 ? o_.fps : 60)) : (run_.replaying() ? -1 : 600);
  double nextPicture = 0;
  FrameInput in;
  for (long i = 0; (limit < 0 || i < limit) && !StopSignal(); ++i) {
    if (!NextInput(in, step)) break;
    // A picture at every multiple of the interval, taken on the frame that reaches it.
    drawThisFrame_ = pictures && run_.runSeconds() + in.step + 1e-6 >= nextPicture;
    if (drawThisFrame_) {
      pictureWanted_ = true;
      nextPicture += o_.pictureEvery;
    }
    Frame(in);
  }
  return ExitStatus(Finish());
}

void FrontEnd::HandleEvent(const SDL_Event& e) {
  if (e.type == SDL_QUIT) quit_ = true;
  // A hidden window (a browser tab in the background, a minimised window) pauses like one without
  // focus; a browser stops calling the loop meanwhile, so the time away is not a frame's step.
  const bool window = e.type == SDL_WINDOWEVENT;
  if (window && (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_HIDDEN)) {
    focusLost_ = true;
    devices_.ReleaseAll();
    run_.CancelPointers();
  }
  if (window && (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_SHOWN)) {
    focusLost_ = false;
    lastTurn_ = Clock::now();
  }
  if (e.type == SDL_KEYDOWN && !e.key.repeat) {
    switch (e.key.keysym.scancode) {
      case SDL_SCANCODE_ESCAPE:
        menu_.Toggle();
        devices_.ReleaseAll();
        run_.CancelPointers();
        return;
      case SDL_SCANCODE_F11: window_->ToggleFullscreen(); return;
      case SDL_SCANCODE_F12: pictureWanted_ = true; return;
      case SDL_SCANCODE_F3: engine().debugLines().SetVisible(!engine().debugLines().visible()); return;
      default: break;
    }
  }
  const bool forMenu = drawer_->imgui().HandleEvent(e);
  if (menu_.open() || forMenu) return;
  const glm::ivec2 points = window_->Size();
  const glm::ivec2 pixels = window_->DrawableSize();
  devices_.HandleEvent(e, points.y);
  // Pointer events in drawable pixels, bottom-left origin, like the HUD's.
  const Vec2 perPoint = Vec2(pixels) / glm::max(Vec2(points), Vec2(1));
  const auto toPixels = [&](float x, float y) { return Vec2(x * perPoint.x, (float(points.y) - y) * perPoint.y); };
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      pendingPointers_.push_back({e.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up, kMousePointer,
                                  toPixels(float(e.button.x), float(e.button.y))});
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK)) break;
      pendingPointers_.push_back({PointerPhase::Move, kMousePointer, toPixels(float(e.motion.x), float(e.motion.y))});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      // Fingers come in 0..1 of the window.
      const PointerPhase phase = e.type == SDL_FINGERDOWN ? PointerPhase::Down
                                 : e.type == SDL_FINGERUP ? PointerPhase::Up
                                                          : PointerPhase::Move;
      pendingPointers_.push_back({phase, int32_t(e.tfinger.fingerId & 0x7FFFFFFF),
                                  Vec2(e.tfinger.x * float(pixels.x), (1 - e.tfinger.y) * float(pixels.y))});
      break;
    }
    default: break;
  }
}

std::optional<int> FrontEnd::RunWindow() {
  if (!OpenWindow(false)) return kFrontEndBadInput;
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  std::string soundError;
  auto audio = sdl::SdlAudio::Open(run_.assets() / "sounds", soundError);
  if (audio) {
    audio_ = audio.get();
    sound_ = {audio->masterVolume(), audio->muted(), true};
    engine().SetAudio(std::move(audio));
  } else {
    engine().log().Warn(soundError);
  }
  fixedStep_ = float(1.0 / (o_.fps > 0 ? o_.fps : 60));
  lastTurn_ = Clock::now();
  nextFrameAt_ = lastTurn_;
  return RunTurns([this] { return WindowTurn(); },
                  [this] {
                    const bool written = Finish();
                    engine().SetAudio(nullptr);  // before SDL's audio goes
                    const int status = ExitStatus(written);
                    // In a browser nothing else ends the engine: its store writes what is left now.
                    if (!TurnsBlock()) run_.CloseEngine();
                    return status;
                  });
}

Turn FrontEnd::WindowTurn() {
  if (quit_ || StopSignal()) return Turn::Over;
  if (TurnsBlock()) KeepFramePace(nextFrameAt_);
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
  const auto now = Clock::now();
  const float real = float(std::chrono::duration<double>(now - lastTurn_).count());
  lastTurn_ = now;
  if (menu_.open() || focusLost_) {
    DrawNow();  // the game stands still; the picture and the menu go on
    if (focusLost_ && TurnsBlock()) SDL_Delay(30);  // nobody is watching closely: spare the machine
    return Turn::Again;
  }
  // A replay or the bot in a browser plays as fast as the page allows (their steps are the
  // recording's or fixed, not the clock's): frames for a share of each of the page's frames, the
  // last of them drawn. Elsewhere every turn is one drawn frame.
  const bool catchUp = (run_.replaying() || o_.bot) && !TurnsBlock();
  const auto drawFrom = catchUp ? now + std::chrono::milliseconds(20) : now;
  FrameInput in;
  do {
    if (!NextInput(in, o_.bot ? fixedStep_ : real)) return Turn::Over;
    drawThisFrame_ = Clock::now() >= drawFrom;
    Frame(in);
    if (o_.seconds > 0 && run_.runSeconds() >= o_.seconds) return Turn::Over;
  } while (!drawThisFrame_);
  return Turn::Again;
}

void FrontEnd::KeepFramePace(Clock::time_point& nextFrameAt) {
  const int target = engine().time().targetFrameRate;
  if (target <= 0) return;  // as fast as the machine goes
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target));
  const auto now = Clock::now();
  // A frame that ran late is not made up for by rushing the next ones.
  if (nextFrameAt < now - period) nextFrameAt = now;
  std::this_thread::sleep_until(nextFrameAt);
  nextFrameAt += period;
}

std::optional<int> FrontEnd::Run() {
  // A stop signal during the preparation (a long replay read) ends the run as it would any other.
  if (!run_.Prepare()) return StopSignal() ? StoppedStatus(StopSignal()) : kFrontEndBadInput;
  run_.SetSurface([this] { return DrawAtFrame(); });
  if (o_.headless) return RunHeadless();
  return RunWindow();
}

// The options and the front end together, so that a run the browser goes on with after
// RunFrontEnd has returned keeps both.
struct HeldRun {
  HeldRun(const FrontEndOptions& o, std::ostream& out, std::ostream& err) : options(o), frontEnd(options, out, err) {}
  FrontEndOptions options;
  FrontEnd frontEnd;
};

}  // namespace

int RunFrontEnd(const FrontEndOptions& options, std::ostream& out, std::ostream& err) {
  auto held = std::make_unique<HeldRun>(options, out, err);
  if (const std::optional<int> status = held->frontEnd.Run()) return *status;
  held.release();  // the page's frames run it to its end, which ends the program
  return kFrontEndOk;
}

}  // namespace pq::app
