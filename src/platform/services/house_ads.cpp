#include "platform/services/house_ads.h"

namespace pq {

std::optional<AdsMode> ParseAdsMode(std::string_view word) {
  if (word == "always") return AdsMode::Always;
  if (word == "never") return AdsMode::Never;
  if (word == "flaky") return AdsMode::Flaky;
  return std::nullopt;
}

HouseAdNetwork::HouseAdNetwork(uint64_t seed) : fill_(seed ^ 0xad5eedULL) {}

HouseAdNetwork::~HouseAdNetwork() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

const std::vector<std::string>& HouseAdNetwork::Creatives() {
  static const std::vector<std::string> names{"bank_job", "bridge_open"};
  return names;
}

const std::string* HouseAdNetwork::CreativeFor(std::string_view placement) {
  static const std::map<std::string, std::string, std::less<>> placed{{"EscapeHospital", "clean_bill"},
                                                                      {"EscapePolice", "clean_record"}};
  const auto it = placed.find(placement);
  return it == placed.end() ? nullptr : &it->second;
}

// --- main thread ---------------------------------------------------------------------------------

void HouseAdNetwork::SetMode(AdsMode mode) {
  mode_ = mode;
  Configure(sceneSettings_);
}

void HouseAdNetwork::SetAutoViewer(bool on) { Post({.kind = Command::Kind::Viewer, .flag = on}); }

AdNetworkSettings HouseAdNetwork::Effective(AdNetworkSettings s) const {
  switch (mode_) {
    case AdsMode::Always: s.fillRate = 1; break;
    case AdsMode::Never: s.fillRate = 0; break;
    case AdsMode::Flaky: s.fillRate = 0.5f; break;
    case AdsMode::Scene: break;
  }
  return s;
}

void HouseAdNetwork::Initialize() {}

void HouseAdNetwork::Configure(const AdNetworkSettings& settings) {
  sceneSettings_ = settings;
  Post({.kind = Command::Kind::Configure, .settings = Effective(settings)});
}

AdId HouseAdNetwork::Create(AdFormat format, const std::string& /*unitId*/, AdPosition position) {
  const AdId id = nextId_++;
  Advert advert;
  advert.format = format;
  advert.position = position;
  adverts_.emplace(id, std::move(advert));
  return id;
}

void HouseAdNetwork::Load(AdId id) {
  auto it = adverts_.find(id);
  if (it == adverts_.end()) return;
  it->second.loading = true;
  Post({.kind = Command::Kind::Load, .id = id, .format = it->second.format});
}

bool HouseAdNetwork::IsLoaded(AdId id) const {
  auto it = adverts_.find(id);
  return it != adverts_.end() && it->second.loaded;
}

void HouseAdNetwork::Show(AdId id, std::string_view placement) {
  auto it = adverts_.find(id);
  if (it == adverts_.end()) return;
  it->second.placement = placement;
  if (it->second.format == AdFormat::Banner) {
    // A banner shows beside the game, not over it: nothing for the network to decide.
    if (it->second.loaded) shownBanner_ = id;
    return;
  }
  it->second.showing = true;
  Post({.kind = Command::Kind::Show, .id = id});
}

void HouseAdNetwork::Destroy(AdId id) {
  if (shownBanner_ == id) shownBanner_ = 0;
  auto it = adverts_.find(id);
  if (it == adverts_.end()) return;
  // An advert on its way to the screen, or on it, ends its show first: its reward and its closing
  // still reach whoever listens.
  if (it->second.showing) {
    it->second.released = true;
    return;
  }
  Forget(id);
}

void HouseAdNetwork::Forget(AdId id) {
  adverts_.erase(id);
  Post({.kind = Command::Kind::Destroy, .id = id});
}

AdNotifications* HouseAdNetwork::notifications(AdId id) {
  auto it = adverts_.find(id);
  return it == adverts_.end() ? nullptr : it->second.notes.get();
}

void HouseAdNetwork::CloseShown() {
  if (shown_) Post({.kind = Command::Kind::Close, .id = shown_->id});
}

AdPosition HouseAdNetwork::bannerPosition() const {
  auto it = adverts_.find(shownBanner_);
  return it == adverts_.end() ? AdPosition::Bottom : it->second.position;
}

bool HouseAdNetwork::Awaiting() const {
  for (const auto& [id, ad] : adverts_)
    if (ad.loading || ad.showing) return true;
  return false;
}

void HouseAdNetwork::Post(Command command) {
  if (command.kind != Command::Kind::Clock) command.clock = networkClock_;
  if (!thread_.joinable()) thread_ = std::thread([this] { Serve(); });
  {
    std::lock_guard lock(mutex_);
    inbox_.push_back(command);
  }
  wake_.notify_one();
}

void HouseAdNetwork::Play(std::vector<std::vector<Recorded>> frames) {
  playback_ = std::move(frames);
  playbackNext_ = 0;
}

void HouseAdNetwork::Deliver(double realNow) {
  lastAnswers_.clear();
  // The answers change hands by swapping buffers, so neither side allocates once both have grown.
  std::vector<struct Answer>& answers = received_;
  answers.clear();
  // Answers come only from loads and shows under way: with none, the thread has nothing to say
  // this frame and the round trip to it is saved. Its clock still moves on with the next command.
  if (thread_.joinable() && Awaiting()) {
    const uint64_t serial = ++serial_;
    Post({.kind = Command::Kind::Clock, .clock = realNow, .serial = serial});
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return served_ >= serial; });
    answers.swap(outbox_);
  }
  if (thread_.joinable()) networkClock_ = realNow;
  if (playback_) {
    answers.clear();
    if (playbackNext_ < playback_->size())
      for (const Recorded& r : (*playback_)[playbackNext_]) answers.push_back({r.id, r.say});
    ++playbackNext_;
  }
  for (const struct Answer& a : answers) {
    lastAnswers_.push_back({a.id, a.say});
    Apply(a, realNow);
  }
  if (shown_) {
    shown_->seconds = realNow - shownSince_;
    shown_->closable = shown_->format == AdFormat::Rewarded || shown_->seconds >= kCloseAfterSeconds;
    if (shown_->format == AdFormat::Rewarded && shown_->rewardIn > 0)
      shown_->rewardIn = std::max(0.0, kRewardSeconds - shown_->seconds);
  }
}

void HouseAdNetwork::Apply(const struct Answer& a, double realNow) {
  static constexpr const char* kWords[] = {"loaded", "failed to load", "opening", "failed to show", "earned reward", "closed"};
  // A session left running keeps only the recent answers.
  if (answerLog_.size() >= kAnswerLogLines) answerLog_.erase(answerLog_.begin(), answerLog_.begin() + kAnswerLogLines / 4);
  answerLog_.push_back(std::to_string(a.id) + " " + kWords[int(a.say)]);
  auto it = adverts_.find(a.id);
  if (a.say == Say::Closed && shown_ && shown_->id == a.id) shown_.reset();
  if (it == adverts_.end()) return;  // destroyed while the answer was on its way
  Advert& ad = it->second;
  const std::shared_ptr<AdNotifications> notes = ad.notes;
  // Handlers may create and destroy adverts: the record is only written before they run.
  switch (a.say) {
    case Say::Loaded:
      ad.loaded = true;
      ad.loading = false;
      notes->loaded.Invoke();
      break;
    case Say::FailedToLoad:
      ad.loaded = false;
      ad.loading = false;
      notes->failedToLoad.Invoke();
      break;
    case Say::Opening: {
      ad.loaded = false;  // an advert is shown once
      const std::string* placed = CreativeFor(ad.placement);
      shown_ = ShownAdvert{a.id, ad.format, placed ? *placed : Creatives()[a.id % Creatives().size()], 0, false,
                           ad.format == AdFormat::Rewarded ? kRewardSeconds : 0};
      shownSince_ = realNow;
      notes->opening.Invoke();
      break;
    }
    case Say::FailedToShow:
      ad.showing = false;
      notes->failedToShow.Invoke();
      break;
    case Say::EarnedReward:
      if (shown_ && shown_->id == a.id) shown_->rewardIn = 0;
      notes->earnedReward.Invoke();
      break;
    case Say::Closed:
      ad.showing = false;
      notes->closed.Invoke();
      break;
  }
  // Reached again: the handlers may have changed the map.
  it = adverts_.find(a.id);
  if (it != adverts_.end() && it->second.released && !it->second.showing) Forget(a.id);
}

// --- the network's thread ------------------------------------------------------------------------

void HouseAdNetwork::Serve() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || !inbox_.empty(); });
    if (stopping_) return;
    // Handled under the lock, so nothing joins the inbox meanwhile; emptied, it keeps its buffer for
    // the next frame's commands.
    for (const Command& c : inbox_) {
      Handle(c);
      if (c.kind == Command::Kind::Clock) served_ = c.serial;
    }
    inbox_.clear();
    done_.notify_all();
  }
}

void HouseAdNetwork::Handle(const Command& c) {
  // Frames without loads or shows under way are not sent here; the command brings their clock.
  clock_ = c.clock;
  switch (c.kind) {
    case Command::Kind::Configure: settings_ = c.settings; break;
    case Command::Kind::Viewer: autoViewer_ = c.flag; break;
    case Command::Kind::Load: {
      Stock& s = stock_[c.id];
      s.format = c.format;
      s.loaded = false;
      s.filled = std::uniform_real_distribution<float>(0, 1)(fill_) < settings_.fillRate;
      s.answerAt = clock_ + settings_.latencySeconds;
      break;
    }
    case Command::Kind::Show: {
      auto it = stock_.find(c.id);
      if (it == stock_.end() || !it->second.loaded || showing_) {
        Answer(c.id, Say::FailedToShow);
        break;
      }
      it->second.loaded = false;
      showing_ = Showing{c.id, it->second.format, clock_};
      Answer(c.id, Say::Opening);
      break;
    }
    case Command::Kind::Close:
      // Closing a rewarded advert before its countdown ends forfeits the reward.
      if (showing_ && showing_->id == c.id) {
        showing_.reset();
        Answer(c.id, Say::Closed);
      }
      break;
    case Command::Kind::Destroy: stock_.erase(c.id); break;
    case Command::Kind::Clock: Tick(c.clock); break;
  }
}

void HouseAdNetwork::Tick(double clock) {
  clock_ = clock;
  for (auto& [id, s] : stock_) {
    if (!s.answerAt || *s.answerAt > clock) continue;
    s.answerAt.reset();
    s.loaded = s.filled;
    Answer(id, s.filled ? Say::Loaded : Say::FailedToLoad);
  }
  if (!showing_) return;
  const double seconds = clock - showing_->openedAt;
  if (showing_->format == AdFormat::Rewarded && !showing_->rewarded && seconds >= kRewardSeconds) {
    showing_->rewarded = true;
    Answer(showing_->id, Say::EarnedReward);
  }
  const bool watched = showing_->format == AdFormat::Rewarded ? showing_->rewarded : seconds >= kCloseAfterSeconds;
  if (autoViewer_ && watched) {
    Answer(showing_->id, Say::Closed);
    showing_.reset();
  }
}

}  // namespace pq
