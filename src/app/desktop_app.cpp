#include "app/desktop_app.h"

#include <SDL.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>
#include <unistd.h>

#include "app/desktop_draw.h"
#include "app/desktop_menu.h"
#include "app/desktop_pointer.h"
#include "app/game_store.h"
#include "app/main_loop.h"
#include "app/pictures.h"
#include "app/play_bot.h"
#include "app/replay.h"
#include "app/replay_check.h"
#include "app/replayed_store.h"
#include "app/run_report.h"
#include "app/state_hash.h"
#include "app/stop_signals.h"
#include "core/character.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "economy/cash_man.h"
#include "economy/stacking.h"
#include "platform/scene/loader.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_input.h"
#include "population/path_builder.h"

namespace pq::app {

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What one frame takes from outside, whichever source it came from.
struct FrameInput {
  float step = 1.0f / 60;
  glm::ivec2 screen{1280, 720};
  RawInput raw;
  std::vector<PointerEvent> pointers;
  bool restart = false;
};

// The scene as a replay names it: inside the assets folder relative to it, so a replay made in one
// checkout plays in another.
std::string SceneForReplay(const std::filesystem::path& scene, const std::filesystem::path& assets) {
  std::error_code ec;
  const auto absolute = std::filesystem::weakly_canonical(scene, ec);
  const auto root = std::filesystem::weakly_canonical(assets, ec);
  const auto relative = absolute.lexically_relative(root);
  if (!relative.empty() && *relative.begin() != "..") return relative.generic_string();
  return scene.string();
}

std::filesystem::path SceneFromReplay(const std::string& scene, const std::filesystem::path& assets) {
  const std::filesystem::path p(scene);
  return p.is_absolute() ? p : assets / p;
}

class FrontEnd {
 public:
  FrontEnd(const FrontEndOptions& o, std::ostream& out, std::ostream& err)
      : o_(o), out_(out), err_(err), status_(out, o.statusLine), bot_(o.seed * 0x9E3779B97F4A7C15ull) {}

  std::optional<int> Run();

 private:
  bool Prepare();
  HouseAdNetwork& Network() { return dynamic_cast<HouseAdNetwork&>(engine_->ads()); }
  bool OpenWindow(bool offscreen);
  void Apply(const FrameInput& in);
  bool NextInput(FrameInput& in, float liveStep);
  void DrawNow();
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
  StatusLine status_;
  PlayBot bot_;
  std::filesystem::path assets_;
  std::filesystem::path scene_;
  bool handheld_ = false;
  std::optional<Replay> playback_;
  size_t playbackNext_ = 0;
  Replay recording_;
  std::unique_ptr<Engine> engine_;
  ScriptedInput* feed_ = nullptr;
  std::unique_ptr<sdl::Window> window_;
  std::unique_ptr<FrameDrawer> drawer_;
  std::unique_ptr<PictureWriter> pictures_;  // created with the window: only a drawn frame makes pictures
  sdl::SdlAudio* audio_ = nullptr;
  sdl::SdlInput devices_;
  PointerRouter router_;
  PauseMenu menu_;
  SoundSettings sound_;
  std::vector<PointerEvent> pendingPointers_;
  bool pendingRestart_ = false;
  bool drawThisFrame_ = false;
  bool insideFrame_ = false;
  bool pictureWanted_ = false;
  bool focusLost_ = false;
  bool quit_ = false;
  double runSeconds_ = 0;
  double drawMs_ = 0;
  double totalGameMs_ = 0;
  FrameTimes frameTimes_;
  AllocationRate allocations_;
  HeapPeaks heap_;
  double totalDrawMs_ = 0;
  int drawnFrames_ = 0;
  Clock::time_point started_ = Clock::now();
  int picturesFailed_ = 0;  // a run that asked for pictures and lost some did not succeed
  bool reproduced_ = true;  // false when a replay ended elsewhere than its recording did
  float fixedStep_ = 1.0f / 60;
  Clock::time_point lastTurn_;
  Clock::time_point nextFrameAt_;
};

bool FrontEnd::Prepare() {
  assets_ = o_.assets.empty() ? std::filesystem::path(PQ_ASSETS_DIR) : o_.assets;
  EngineSettings settings;
  settings.assetsFolder = assets_;
  auto feed = std::make_unique<ScriptedInput>();
  feed_ = feed.get();
  settings.input = std::move(feed);
  settings.seed = o_.seed;
  scene_ = o_.scene;
  handheld_ = o_.handheld;
  if (!o_.replay.empty()) {
    try {
      playback_ = ReadReplay(o_.replay);
    } catch (const ReplayError& e) {
      err_ << e.what() << '\n';
      return false;
    }
    settings.seed = playback_->seed;
    scene_ = SceneFromReplay(playback_->scene, assets_);
    handheld_ = playback_->handheld;
    // The store as the recording found it, in memory: replaying never touches the player's own.
    std::vector<std::vector<PreferenceChange>> storeChanges;
    for (const ReplayFrame& f : playback_->frames) storeChanges.push_back(f.storeChanges);
    settings.preferences = std::make_unique<ReplayedStore>(playback_->preferences, std::move(storeChanges));
  } else if (o_.bot && o_.dataDir.empty()) {
    settings.preferences = std::make_unique<MemoryPreferences>();  // the bot starts from nothing saved
  }
  engine_ = std::make_unique<Engine>(std::move(settings));
  engine_->log().SetEcho(true);
  if (!playback_ && !(o_.bot && o_.dataDir.empty())) {
    engine_->device().SetPersistentDataPath(o_.dataDir.empty() ? Device::DefaultDataPath() : o_.dataDir);
    if (!OpenGameStore(*engine_, err_)) return false;
  }
  engine_->device().SetHandheld(handheld_);
  if (playback_) engine_->time().displayRefreshRate = playback_->refreshRate;
  HouseAdNetwork& network = Network();
  const AdsMode adsMode = playback_ ? playback_->ads : ParseAdsMode(o_.ads).value_or(AdsMode::Scene);
  network.SetMode(adsMode);
  // Headless runs watch every advert to its end; in a window the player closes it.
  network.SetAutoViewer(o_.headless || o_.bot);
  if (playback_) {
    std::vector<std::vector<HouseAdNetwork::Recorded>> answers;
    for (const ReplayFrame& f : playback_->frames) answers.push_back(f.adverts);
    network.Play(std::move(answers));
  }
  recording_.ads = adsMode;
  recording_.seed = settings.seed;
  recording_.handheld = handheld_;
  recording_.scene = SceneForReplay(scene_, assets_);
  recording_.sceneDigest = FileDigest(scene_);
  recording_.preferences = engine_->preferences().List();
  try {
    engine_->LoadScene(scene_);
  } catch (const LoadError& e) {
    err_ << e.what() << '\n';
    return false;
  }
  engine_->onDraw = [this] {
    // A capture the game asked for is drawn even between the run's own pictures.
    if (drawThisFrame_ || (window_ && !engine_->capture().pending().empty())) DrawNow();
  };
  return true;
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
    drawer_->SetAssetsFolder(assets_);
    drawer_->renderer().SetRenderScale(o_.renderScale);
  } catch (const std::exception& e) {
    err_ << "cannot draw: " << e.what() << '\n';
    return false;
  }
  if (!offscreen) {
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 && !playback_)
      engine_->time().displayRefreshRate = mode.refresh_rate;
  }
  return true;
}

void FrontEnd::Apply(const FrameInput& in) {
  Engine& e = *engine_;
  if (in.restart) {
    router_.CancelAll();
    e.LoadScene(scene_);  // the same file loaded at the start: it cannot fail differently now
  }
  e.screen() = Screen{in.screen.x, in.screen.y};
  Joystick* stick = FindJoystick(e.scene());
  const HudLayout layout{Vec2(in.screen)};
  for (const PointerEvent& p : in.pointers) {
    // A full-screen advert takes every press; only its close button does anything. Releases still
    // reach the HUD, so a button held when the advert opened does not stay held.
    if (const ShownAdvert* shown = e.ads().shown()) {
      if (p.phase == PointerPhase::Up && shown->closable && AdvertLayout(Vec2(in.screen)).HitsClose(p.pixel))
        e.ads().CloseShown();
      if (p.phase != PointerPhase::Up) continue;
    }
    router_.Handle(e.scene(), layout, stick, handheld_, p);
  }
  // Keys and buttons do not reach a game covered by an advert.
  feed_->SetRaw(e.ads().shown() ? RawInput{} : in.raw);
  const auto start = Clock::now();
  drawMs_ = 0;
  insideFrame_ = true;
  e.Frame(in.step);
  insideFrame_ = false;
  const double gameMs = MillisecondsSince(start) - drawMs_;
  totalGameMs_ += gameMs;
  totalDrawMs_ += drawMs_;
  drawnFrames_ += drawMs_ > 0;
  runSeconds_ += in.step;
  if (!o_.record.empty()) {
    recording_.frames.push_back({in.step, uint16_t(in.screen.x), uint16_t(in.screen.y), in.raw, in.pointers, in.restart,
                                 Network().lastAnswers(), e.preferences().TakenIn()});
  }
  frameTimes_.Add(gameMs);
  allocations_.FrameDone();
  heap_.FrameDone(e.time().gameTime);
  status_.Update(e, gameMs, drawMs_, false);
}

// The next frame's input from the replay, the bot or the devices; false when the replay is over.
bool FrontEnd::NextInput(FrameInput& in, float liveStep) {
  if (playback_) {
    if (playbackNext_ >= playback_->frames.size()) return false;
    const ReplayFrame& f = playback_->frames[playbackNext_++];
    in = {f.step, {f.screenWidth, f.screenHeight}, f.input, f.pointers, f.restart};
    return true;
  }
  in.step = liveStep;
  in.screen = window_ && !window_->offscreen() ? window_->DrawableSize() : glm::ivec2(1280, 720);
  in.pointers = std::move(pendingPointers_);
  pendingPointers_.clear();
  in.restart = std::exchange(pendingRestart_, false);
  if (o_.bot) {
    in.raw = bot_.Next(*engine_);
    for (const PointerEvent& e : bot_.Pointers(*engine_, Vec2(in.screen))) in.pointers.push_back(e);
  } else {
    devices_.Sample(in.raw);
  }
  return true;
}

void FrontEnd::DrawNow() {
  const auto start = Clock::now();
  std::vector<gl::LineSegment> lines;
  DebugLines& debug = engine_->debugLines();
  if (debug.visible()) {
    // The paths' drawing only adds lines, so the debug view leaves the game (and replays) alone.
    engine_->scene().ForEach<PathBuilder>([](PathBuilder& p) { p.DrawLoop(); });
    for (const DebugLine& l : debug.lines()) lines.push_back({l.from, l.to, l.color});
    // Outside a frame (paused) nothing else empties the list.
    if (!insideFrame_) debug.Clear();
  }
  const auto overlay = [this] {
    if (!window_->offscreen()) {
      const glm::ivec2 points = window_->Size();
      const bool restartable = !playback_;
      const MenuChoice choice = menu_.Draw(float(points.x), float(points.y), sound_, restartable);
      if (choice == MenuChoice::Quit) quit_ = true;
      if (choice == MenuChoice::Restart) pendingRestart_ = true, menu_.Close();
      if (focusLost_ && !menu_.open()) ImGui::GetForegroundDrawList()->AddText({20, 20}, IM_COL32_WHITE, "Paused");
    }
  };
  drawer_->Draw(*engine_, lines, overlay);
  if (pictureWanted_) TakePicture();
  WriteCaptures();
  if (audio_) {
    audio_->SetMasterVolume(sound_.volume);
    audio_->SetMuted(sound_.muted);
  }
  if (!window_->offscreen()) window_->Present();
  drawMs_ = MillisecondsSince(start);
}

// The frame is read back here, which waits for its last pixel (part of the drawing's cost); the
// file is encoded and written on the writer's thread.
void FrontEnd::TakePicture() {
  pictureWanted_ = false;
  const std::filesystem::path folder = o_.pictures.empty() ? std::filesystem::current_path() : o_.pictures;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  char name[64];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(engine_->time().frameCount));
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
  std::vector<CaptureRequest> requests = engine_->capture().Take(engine_->device());
  if (requests.empty()) return;
  // A player's own capture is rare and asked for: written here, inside the frame's drawing cost.
  const glm::ivec2 size = window_->DrawableSize();
  const Picture picture = ReadFramebuffer(size.x, size.y);
  for (const CaptureRequest& r : requests) {
    std::error_code ec;
    std::filesystem::create_directories(r.file.parent_path(), ec);
    std::string error;
    if (!WritePng(picture, r.file, error)) err_ << error << '\n';
  }
}

bool FrontEnd::Finish() {
  // Ended here, not by the engine's destructor, so the hash below counts what was settled.
  engine_->EndScene();
  status_.Update(*engine_, 0, 0, true);
  if (const int signal = StopSignal()) out_ << "stopped by signal " << signal << '\n';
  const uint64_t hash = HashState(*engine_);
  bool written = true;
  if (!o_.record.empty()) {
    recording_.end = RecordedEnd{engine_->time().frameCount, hash};
    try {
      WriteReplay(recording_, o_.record);
      out_ << "recorded " << recording_.frames.size() << " frames to " << o_.record.string() << '\n';
    } catch (const ReplayError& e) {
      err_ << e.what() << '\n';
      written = false;
    }
  }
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
    written = false;
  }
  const double wallSeconds = std::chrono::duration<double>(Clock::now() - started_).count();
  const double frames = double(std::max<uint64_t>(engine_->time().frameCount, 1));
  char cost[160];
  std::snprintf(cost, sizeof cost, "frame cost: game %.3f ms, drawing %.3f ms (%d frames drawn); %.1f frames per second\n",
                totalGameMs_ / frames, drawnFrames_ ? totalDrawMs_ / drawnFrames_ : 0.0, drawnFrames_,
                frames / std::max(wallSeconds, 1e-9));
  out_ << cost;
  out_ << "state hash " << FormatHash(hash) << " after " << engine_->time().frameCount << " frames\n";
  if (playback_) {
    const ReplayedEnd replayed{engine_->time().frameCount, hash, FileDigest(scene_),
                               playbackNext_ == playback_->frames.size() && !StopSignal()};
    if (const auto why = WhyNotReproduced(*playback_, o_.replay.string(), replayed)) {
      err_ << *why << '\n';
      reproduced_ = false;
    }
  }
  if (!o_.summary.empty()) {
    const RunSummary summary{TakeSnapshot(*engine_), hash, &frameTimes_, allocations_.perFrame(), &heap_};
    std::string error;
    if (!WriteSummary(o_.summary, summary, error)) {
      err_ << error << '\n';
      written = false;
    }
  }
  return written;
}

int FrontEnd::ExitStatus(bool outputsWritten) const {
  if (const int signal = StopSignal()) return StoppedStatus(signal);
  if (!reproduced_) return kFrontEndNotReproduced;
  return outputsWritten ? kFrontEndOk : kFrontEndOutputFailed;
}

int FrontEnd::RunHeadless() {
  const bool pictures = !o_.pictures.empty() && o_.pictureEvery > 0;
  if (pictures && !OpenWindow(true)) return kFrontEndBadInput;
  const float step = float(1.0 / (o_.fps > 0 ? o_.fps : 60));
  const long limit = o_.seconds > 0 ? std::lround(o_.seconds * (o_.fps > 0 ? o_.fps : 60)) : (playback_ ? -1 : 600);
  double nextPicture = 0;
  FrameInput in;
  for (long i = 0; (limit < 0 || i < limit) && !StopSignal(); ++i) {
    if (!NextInput(in, step)) break;
    // A picture at every multiple of the interval, taken on the frame that reaches it.
    drawThisFrame_ = pictures && runSeconds_ + in.step + 1e-6 >= nextPicture;
    if (drawThisFrame_) {
      pictureWanted_ = true;
      nextPicture += o_.pictureEvery;
    }
    Apply(in);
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
    router_.CancelAll();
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
        router_.CancelAll();
        return;
      case SDL_SCANCODE_F11: window_->ToggleFullscreen(); return;
      case SDL_SCANCODE_F12: pictureWanted_ = true; return;
      case SDL_SCANCODE_F3: engine_->debugLines().SetVisible(!engine_->debugLines().visible()); return;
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
  auto audio = sdl::SdlAudio::Open(assets_ / "sounds", soundError);
  if (audio) {
    audio_ = audio.get();
    sound_ = {audio->masterVolume(), audio->muted(), true};
    engine_->SetAudio(std::move(audio));
  } else {
    engine_->log().Warn(soundError);
  }
  fixedStep_ = float(1.0 / (o_.fps > 0 ? o_.fps : 60));
  lastTurn_ = Clock::now();
  nextFrameAt_ = lastTurn_;
  return RunTurns([this] { return WindowTurn(); },
                  [this] {
                    const bool written = Finish();
                    engine_->SetAudio(nullptr);  // before SDL's audio goes
                    // In a browser nothing else ends the engine: its store writes what is left now.
                    if (!TurnsBlock()) engine_.reset();
                    return ExitStatus(written);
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
  const bool catchUp = (playback_ || o_.bot) && !TurnsBlock();
  const auto drawFrom = catchUp ? now + std::chrono::milliseconds(20) : now;
  FrameInput in;
  do {
    if (!NextInput(in, o_.bot ? fixedStep_ : real)) return Turn::Over;
    drawThisFrame_ = Clock::now() >= drawFrom;
    Apply(in);
    if (o_.seconds > 0 && runSeconds_ >= o_.seconds) return Turn::Over;
  } while (!drawThisFrame_);
  return Turn::Again;
}

void FrontEnd::KeepFramePace(Clock::time_point& nextFrameAt) {
  const int target = engine_->time().targetFrameRate;
  if (target <= 0) return;  // as fast as the machine goes
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target));
  const auto now = Clock::now();
  // A frame that ran late is not made up for by rushing the next ones.
  if (nextFrameAt < now - period) nextFrameAt = now;
  std::this_thread::sleep_until(nextFrameAt);
  nextFrameAt += period;
}

std::optional<int> FrontEnd::Run() {
  if (!Prepare()) return kFrontEndBadInput;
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
