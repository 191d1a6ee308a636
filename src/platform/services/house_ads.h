#pragma once
// The house ad network: the engine's own advertising service. It serves the game's own adverts
// (creatives under assets/ads/) and behaves as a network does: a load takes time, the fill rate may
// leave a request unfilled, and it answers from its own thread. The thread is paced by the clock
// that Deliver hands it, so one seed and one sequence of frames give the same answers every time,
// which is what lets a replay reproduce a run.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/services/ads.h"

namespace pq {

// The command-line override of the scene's fill: always filled, never filled, or half the time.
enum class AdsMode { Scene, Always, Never, Flaky };
// "always", "never", "flaky"; nullopt for anything else.
std::optional<AdsMode> ParseAdsMode(std::string_view word);

class HouseAdNetwork final : public AdService {
 public:
  explicit HouseAdNetwork(uint64_t seed);
  ~HouseAdNetwork() override;

  // The creatives the network rotates through, by name under assets/ads/.
  static const std::vector<std::string>& Creatives();
  // The creative written for a placement (a rewarded escape from one bill screen speaks of that
  // bill); nullptr where none was, and the rotation serves.
  static const std::string* CreativeFor(std::string_view placement);

  // Override the scene's settings for tests, the bot and replays.
  void SetMode(AdsMode mode);
  AdsMode mode() const { return mode_; }
  // A viewer who watches every full-screen advert to its end and then closes it (headless runs
  // and tests). A window leaves it to the player.
  void SetAutoViewer(bool on);

  void Initialize() override;
  void Configure(const AdNetworkSettings& settings) override;
  AdId Create(AdFormat format, const std::string& unitId, AdPosition position) override;
  void Load(AdId id) override;
  bool IsLoaded(AdId id) const override;
  void Show(AdId id, std::string_view placement = {}) override;
  void Destroy(AdId id) override;
  AdNotifications* notifications(AdId id) override;
  void CloseShown() override;
  const ShownAdvert* shown() const override { return shown_ ? &*shown_ : nullptr; }
  AdId shownBanner() const override { return shownBanner_; }
  AdPosition bannerPosition() const override;
  void Deliver(double realNow) override;

  // Answers delivered so far, as "<id> <what>" lines, in order (tests and replay checks); the
  // oldest quarter goes when kAnswerLogLines are reached.
  static constexpr size_t kAnswerLogLines = 4096;
  const std::vector<std::string>& answerLog() const { return answerLog_; }

  // One answer of the network, as a recording keeps it.
  enum class Say : uint8_t { Loaded, FailedToLoad, Opening, FailedToShow, EarnedReward, Closed };
  struct Recorded {
    AdId id = 0;
    Say say = Say::Loaded;
  };
  static constexpr int kSayCount = 6;
  // What the last Deliver handed to the game.
  const std::vector<Recorded>& lastAnswers() const { return lastAnswers_; }
  // Playback: from now on the network's own answers are dropped and each Deliver hands over the
  // next frame's recorded answers instead, so a replay sees what the recording saw.
  void Play(std::vector<std::vector<Recorded>> frames);

 private:
  struct Command {
    enum class Kind { Configure, Load, Show, Close, Destroy, Clock, Viewer } kind = Kind::Clock;
    AdId id = 0;
    AdFormat format = AdFormat::Interstitial;
    AdNetworkSettings settings{};
    double clock = 0;
    uint64_t serial = 0;
    bool flag = false;
  };
  struct Answer {
    AdId id;
    Say say;
  };
  // What the network's thread knows of one advert.
  struct Stock {
    AdFormat format = AdFormat::Interstitial;
    std::optional<double> answerAt;  // a load in progress
    bool filled = false;
    bool loaded = false;
  };
  struct Showing {
    AdId id;
    AdFormat format;
    double openedAt;
    bool rewarded = false;
  };
  // What the main thread knows of one advert.
  struct Advert {
    AdFormat format;
    AdPosition position;
    bool loaded = false;
    bool loading = false;   // a load was asked for and has not been answered
    bool showing = false;   // a show was asked for and has not ended (failed, or closed)
    bool released = false;  // destroyed while showing: goes when the show ends
    std::string placement;  // of the show asked for last
    // Shared so a handler that destroys its own advert does not pull the list from under itself.
    std::shared_ptr<AdNotifications> notes = std::make_shared<AdNotifications>();
  };

  void Post(Command command);
  void Serve();
  void Handle(const Command& c);
  void Tick(double clock);
  void Answer(AdId id, Say say) { outbox_.push_back({id, say}); }
  void Apply(const struct Answer& a, double realNow);
  void Forget(AdId id);
  // Whether the network's thread may have something to say at the next clock: a load or a show
  // the main thread has asked for and not heard the end of.
  bool Awaiting() const;
  AdNetworkSettings Effective(AdNetworkSettings s) const;

  // --- main thread ---
  std::map<AdId, Advert> adverts_;
  std::optional<ShownAdvert> shown_;
  double shownSince_ = 0;
  AdId shownBanner_ = 0;
  AdId nextId_ = 1;
  AdsMode mode_ = AdsMode::Scene;
  AdNetworkSettings sceneSettings_;
  uint64_t serial_ = 0;
  // The clock the network's thread goes by: the time of the last frame delivered while it ran. A
  // quiet frame is not sent to the thread, so every command carries this time with it.
  double networkClock_ = 0;
  std::vector<std::string> answerLog_;
  std::vector<Recorded> lastAnswers_;
  std::vector<struct Answer> received_;  // this frame's answers, taken from the network's outbox
  std::optional<std::vector<std::vector<Recorded>>> playback_;
  size_t playbackNext_ = 0;
  std::thread thread_;  // started by the first command

  // --- shared, under mutex_ ---
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<Command> inbox_;
  std::vector<struct Answer> outbox_;
  uint64_t served_ = 0;
  // A plain flag rather than a stop token: the browser build's C++ library has no std::jthread.
  bool stopping_ = false;

  // --- the network's thread only (and the constructor) ---
  std::map<AdId, Stock> stock_;
  std::optional<Showing> showing_;
  AdNetworkSettings settings_;
  bool autoViewer_ = true;
  double clock_ = 0;
  std::mt19937_64 fill_;
};

}  // namespace pq
