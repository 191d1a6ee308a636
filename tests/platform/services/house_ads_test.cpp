// The house ad network: answers take their time, fill by the rate, come from the network's own
// thread and reach listeners only on the main thread, inside the frame.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/services/house_ads.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

// What one advert told its listeners, in order, and on which thread.
struct Heard {
  // Both lists grow together, so threads[i] is the thread on which said[i] was heard.
  std::vector<std::string> said;
  std::vector<std::thread::id> threads;
  // The listeners capture this, so a Heard must stay at its address while its advert can still
  // notify it.
  void Listen(AdNotifications& n) {
    auto note = [this](const char* what) {
      return [this, what] {
        said.push_back(what);
        threads.push_back(std::this_thread::get_id());
      };
    };
    n.loaded.Add(this, note("loaded"));
    n.failedToLoad.Add(this, note("failed to load"));
    n.opening.Add(this, note("opening"));
    n.failedToShow.Add(this, note("failed to show"));
    n.earnedReward.Add(this, note("earned reward"));
    n.closed.Add(this, note("closed"));
  }
};

// The network alone, driven by a clock of real seconds as the engine drives it.
struct Net {
  HouseAdNetwork ads{7};
  double now = 0;
  // Time carries over from call to call: Run(0.45) then Run(0.1) ends near 0.55. The small
  // tolerance keeps rounding in the summed steps from adding an extra frame.
  void Run(double seconds, double step = 1.0 / 60) {
    for (double end = now + seconds; now < end - 1e-9;) {
      now += step;
      ads.Deliver(now);
    }
  }
  // Listens before loading, so that no answer can come unheard. It returns with the load still
  // pending; frames must run before the advert is ready.
  AdId Loaded(AdFormat format, Heard& heard) {
    const AdId id = ads.Create(format, std::string(TestUnitId(format, false)), AdPosition::Bottom);
    heard.Listen(*ads.notifications(id));
    ads.Load(id);
    return id;
  }
};

TEST(HouseAds, ALoadIsAnsweredAfterItsLatencyOnTheMainThread) {
  Net net;
  net.ads.Configure({.latencySeconds = 0.5f, .fillRate = 1});
  Heard heard;
  const AdId id = net.Loaded(AdFormat::Interstitial, heard);
  // 0.45 s stops just short of the 0.5 s latency; the next 0.1 s crosses it.
  net.Run(0.45);
  EXPECT_TRUE(heard.said.empty());
  EXPECT_FALSE(net.ads.IsLoaded(id));
  net.Run(0.1);
  EXPECT_EQ(heard.said, std::vector<std::string>{"loaded"});
  EXPECT_TRUE(net.ads.IsLoaded(id));
  for (std::thread::id t : heard.threads) EXPECT_EQ(t, std::this_thread::get_id());
}

// Scene follows the configured fill rate, Always and Never override it, and Flaky gives a mixture
// even where the scene would fill every request.
TEST(HouseAds, TheModeOverridesTheScenesFill) {
  struct Case {
    AdsMode mode;
    float sceneFill;
    int loadedOfTwenty;  // -1: some but not all
  };
  for (auto [mode, fill, expected] : {Case{AdsMode::Scene, 1, 20}, Case{AdsMode::Scene, 0, 0},
                                      Case{AdsMode::Always, 0, 20}, Case{AdsMode::Never, 1, 0},
                                      Case{AdsMode::Flaky, 1, -1}}) {
    Net net;
    net.ads.SetMode(mode);
    net.ads.Configure({.latencySeconds = 0.1f, .fillRate = fill});
    // Sized up front and never grown, since the listeners keep the address of each element.
    std::vector<Heard> heard(20);
    std::vector<AdId> ids;
    for (Heard& h : heard) ids.push_back(net.Loaded(AdFormat::Rewarded, h));
    // Twice the configured latency, so all twenty answers are in.
    net.Run(0.2);
    int loaded = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
      ASSERT_EQ(heard[i].said.size(), 1u);  // every load is answered, filled or not
      loaded += net.ads.IsLoaded(ids[i]);
    }
    if (expected < 0) {
      EXPECT_GT(loaded, 0) << int(mode);
      EXPECT_LT(loaded, 20) << int(mode);
    } else {
      EXPECT_EQ(loaded, expected) << int(mode);
    }
  }
}

// The log of answers depends on the seed and on the order of the loads. Both runs ask in the same
// order, so a differing log can only come from the seed.
TEST(HouseAds, OneSeedGivesTheSameAnswers) {
  auto run = [](uint64_t seed) {
    HouseAdNetwork ads(seed);
    ads.SetMode(AdsMode::Flaky);
    std::vector<AdId> ids;
    for (int i = 0; i < 30; ++i) {
      ids.push_back(ads.Create(AdFormat::Interstitial, "x", AdPosition::Bottom));
      ads.Load(ids.back());
    }
    for (int f = 1; f <= 60; ++f) ads.Deliver(f / 60.0);
    return ads.answerLog();
  };
  EXPECT_EQ(run(3), run(3));
  EXPECT_NE(run(3), run(4));
}

// The second network has another seed and the Never mode, so left to itself it would fill nothing.
// Matching logs therefore show that its answers come from the recording.
TEST(HouseAds, PlayingBackRecordedAnswersIgnoresWhatTheNetworkWouldSayNow) {
  auto loads = [](HouseAdNetwork& ads) {
    std::vector<AdId> ids;
    for (int i = 0; i < 12; ++i) {
      ids.push_back(ads.Create(AdFormat::Rewarded, "r", AdPosition::Bottom));
      ads.Load(ids.back());
    }
    return ids;
  };
  HouseAdNetwork live(9);
  live.SetMode(AdsMode::Flaky);
  const std::vector<AdId> liveIds = loads(live);
  // One entry for each Deliver, taken right after it, so that playback can give every answer in
  // the frame where it was first heard.
  std::vector<std::vector<HouseAdNetwork::Recorded>> frames;
  for (int f = 1; f <= 60; ++f) {
    live.Deliver(f / 60.0);
    frames.push_back(live.lastAnswers());
  }
  HouseAdNetwork replayed(1234);
  replayed.SetMode(AdsMode::Never);
  // Handed over before the first load and the first Deliver, so playback begins with the same
  // frame as the recording.
  replayed.Play(frames);
  const std::vector<AdId> replayedIds = loads(replayed);
  for (int f = 1; f <= 60; ++f) replayed.Deliver(f / 60.0);
  EXPECT_EQ(replayed.answerLog(), live.answerLog());
  int loaded = 0;
  for (size_t i = 0; i < liveIds.size(); ++i) {
    // Adverts are matched by the order they were created in, not by assuming that both networks
    // hand out equal ids.
    EXPECT_EQ(replayed.IsLoaded(replayedIds[i]), live.IsLoaded(liveIds[i]));
    loaded += live.IsLoaded(liveIds[i]);
  }
  EXPECT_GT(loaded, 0);  // the recording had answers the "never" network would not give
}

// Long stretches with nothing asked of the network must not shorten a later load's latency or a
// later show's running time: both count from the frame they were asked in.
TEST(HouseAds, AfterQuietFramesLoadsAndShowsTakeTheirTimeFromTheirOwnFrame) {
  // The first round times a load, the second a show. For the show, the advert is loaded beforehand
  // so that only its running time is measured.
  for (bool show : {false, true}) {
    Net net;
    net.ads.Configure({.latencySeconds = 0.5f, .fillRate = 1});
    Heard heard;
    AdId id = 0;
    if (show) {
      id = net.Loaded(AdFormat::Interstitial, heard);
      net.Run(1);
      ASSERT_TRUE(net.ads.IsLoaded(id));
    }
    // Ten seconds of frames with no request pending; a deadline counted from the last activity
    // would already have passed.
    net.Run(10);
    if (show) {
      net.ads.Show(id);
    } else {
      id = net.Loaded(AdFormat::Interstitial, heard);
    }
    const double wait = show ? AdService::kCloseAfterSeconds : 0.5;
    // Stops 0.05 s before the deadline, where nothing new may have been heard, then runs to 0.05 s
    // after it.
    net.Run(wait - 0.05);
    const std::vector<std::string> before =
        show ? std::vector<std::string>{"loaded", "opening"} : std::vector<std::string>{};
    EXPECT_EQ(heard.said, before) << show;
    net.Run(0.1);
    const std::vector<std::string> after = show ? std::vector<std::string>{"loaded", "opening", "closed"}
                                                : std::vector<std::string>{"loaded"};
    EXPECT_EQ(heard.said, after) << show;
  }
}

// With the automatic viewer off, the advert stays up until CloseShown. Closed after about 0.1 s it
// pays nothing; left for kRewardSeconds more it pays first and reports the close afterwards.
TEST(HouseAds, ARewardedAdvertPaysOnlyWhenWatchedToTheEnd) {
  for (bool closeEarly : {false, true}) {
    Net net;
    net.ads.SetAutoViewer(false);
    Heard heard;
    const AdId id = net.Loaded(AdFormat::Rewarded, heard);
    net.Run(1);
    net.ads.Show(id);
    net.Run(0.1);
    ASSERT_NE(net.ads.shown(), nullptr);
    EXPECT_TRUE(net.ads.shown()->closable);
    // About 0.1 s has been watched and more than 4.5 s are still to go. The advert can already be
    // closed, at the price of the reward.
    EXPECT_GT(net.ads.shown()->rewardIn, 4.5);
    EXPECT_FALSE(net.ads.IsLoaded(id));  // shown once
    if (closeEarly) net.ads.CloseShown();
    net.Run(AdService::kRewardSeconds);
    if (!closeEarly) net.ads.CloseShown();
    // Gives the close requested above frames in which to reach the listeners.
    net.Run(0.1);
    const std::vector<std::string> expected =
        closeEarly ? std::vector<std::string>{"loaded", "opening", "closed"}
                   : std::vector<std::string>{"loaded", "opening", "earned reward", "closed"};
    EXPECT_EQ(heard.said, expected) << closeEarly;
    EXPECT_EQ(net.ads.shown(), nullptr);
  }
}

// Checked on both sides of the limit: at 1.9 s the advert cannot be closed yet, at 2.1 s it can.
TEST(HouseAds, AnInterstitialCanBeClosedAfterTwoSeconds) {
  Net net;
  net.ads.SetAutoViewer(false);
  Heard heard;
  const AdId id = net.Loaded(AdFormat::Interstitial, heard);
  net.Run(1);
  net.ads.Show(id);
  net.Run(1.9);
  ASSERT_NE(net.ads.shown(), nullptr);
  EXPECT_FALSE(net.ads.shown()->closable);
  net.Run(0.2);
  EXPECT_TRUE(net.ads.shown()->closable);
  EXPECT_FALSE(net.ads.shown()->creative.empty());
}

TEST(HouseAds, ShowingWhatIsNotLoadedFailsAndADestroyedAdvertOnScreenStillPays) {
  Net net;
  Heard unloaded;
  const AdId early = net.Loaded(AdFormat::Rewarded, unloaded);
  // No frame has run since the load was asked for, so there is no answer yet and the show must
  // fail.
  net.ads.Show(early);
  net.Run(0.1);
  EXPECT_EQ(unloaded.said, std::vector<std::string>{"failed to show"});

  Heard heard;
  const AdId id = net.Loaded(AdFormat::Rewarded, heard);
  net.Run(1);
  net.ads.Show(id);
  // Destroy must not cut off a show already asked for: the notifications have to live until the
  // close is reported, or the player would lose the reward.
  net.ads.Destroy(id);  // replaced while on its way to the screen
  net.Run(AdService::kRewardSeconds + 0.5);
  EXPECT_EQ(heard.said, (std::vector<std::string>{"loaded", "opening", "earned reward", "closed"}));
  EXPECT_EQ(net.ads.notifications(id), nullptr);  // gone once its show ended
}

// Runs in the whole engine, since it is the engine's clock that must stop.
TEST(HouseAds, GameTimeStandsStillWhileAFullScreenAdvertShows) {
  TestWorld w;
  AdService& ads = w.engine().ads();
  Heard heard;
  const AdId id = ads.Create(AdFormat::Interstitial, "x", AdPosition::Bottom);
  heard.Listen(*ads.notifications(id));
  ads.Load(id);
  w.Advance(1);
  ads.Show(id);
  const double before = w.time().gameTime;
  w.Advance(1);
  // Exact equality: not even the first frame after Show may add game time.
  EXPECT_EQ(w.time().gameTime, before);
  w.Advance(2);  // the headless viewer closes it once it has run its time
  EXPECT_EQ(heard.said.back(), "closed");
  w.Advance(1);
  // The clock runs again after the close; the 0.1 s of slack leaves room for frame rounding.
  EXPECT_GT(w.time().gameTime, before + 0.9);
}

TEST(HouseAds, ABannerShowsOnceLoadedAtItsPosition) {
  Net net;
  Heard heard;
  const AdId id = net.ads.Create(AdFormat::Banner, "b", AdPosition::TopLeft);
  heard.Listen(*net.ads.notifications(id));
  net.ads.Show(id);
  // An id of 0 means that no banner is up. The early Show leaves it so, and the test asks again
  // once the load is answered.
  EXPECT_EQ(net.ads.shownBanner(), 0u);  // not loaded yet
  net.ads.Load(id);
  net.Run(1);
  net.ads.Show(id);
  EXPECT_EQ(net.ads.shownBanner(), id);
  EXPECT_EQ(net.ads.bannerPosition(), AdPosition::TopLeft);
  EXPECT_EQ(net.ads.shown(), nullptr);  // beside the game, not over it
  // Destroying the banner on show also takes it off the screen.
  net.ads.Destroy(id);
  EXPECT_EQ(net.ads.shownBanner(), 0u);
}

}  // namespace
}  // namespace pq::test
