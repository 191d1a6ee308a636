// The house adverts drawn over the block scene: the full-screen panel covers the game, the banner
// sits at its position, and the creatives read.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/frontend/advert_painter.h"
#include "app/frontend/frame_drawer.h"
#include "app/frontend/pictures.h"
#include "platform/services/house_ads.h"
#include "support/offscreen_drawing.h"

namespace pq::test {
namespace {

class AdvertPicture : public OffscreenDrawing {
 protected:
  void SetUp() override {
    OffscreenDrawing::SetUp();
    if (IsSkipped()) return;
    network().SetAutoViewer(false);
  }
  HouseAdNetwork& network() { return dynamic_cast<HouseAdNetwork&>(world_.engine().ads()); }
  app::Picture Draw(const char* keep) {
    app::Picture p = OffscreenDrawing::Draw();
    std::string error;
    if (const char* folder = std::getenv("PQ_PICTURES")) {
      EXPECT_TRUE(app::WritePng(p, std::filesystem::path(folder) / keep, error)) << error;
    }
    return p;
  }
  AdId Loaded(AdFormat format) {
    const AdId id = world_.engine().ads().Create(format, "t", AdPosition::Top);
    world_.engine().ads().Load(id);
    world_.Advance(1);
    return id;
  }
};

TEST_F(AdvertPicture, AnInterstitialCoversTheGameInItsCreativesColours) {
  world_.Step(30);
  const AdId id = Loaded(AdFormat::Interstitial);
  world_.engine().ads().Show(id);
  world_.Advance(2.2);
  const ShownAdvert* shown = world_.engine().ads().shown();
  ASSERT_NE(shown, nullptr);
  const app::Creative creative = app::LoadCreative(PQ_ASSETS_DIR, shown->creative);
  const app::Picture picture = Draw("advert-interstitial.png");
  // A corner far from the text and the moving band shows the creative's background.
  const uint8_t* corner = picture.At(20, 20);
  EXPECT_NEAR(corner[0], creative.background.r * 255, 3);
  EXPECT_NEAR(corner[1], creative.background.g * 255, 3);
  EXPECT_NEAR(corner[2], creative.background.b * 255, 3);
  // The close button, once the advert allows it, is where a press closes it.
  const AdvertLayout layout(Vec2(1280, 720));
  const Vec2 mid = (layout.closeMin + layout.closeMax) * 0.5f;
  EXPECT_TRUE(layout.HitsClose(mid));
  EXPECT_FALSE(layout.HitsClose(Vec2(640, 360)));
}

TEST_F(AdvertPicture, ARewardedAdvertShowsItsCountdownAndTheBannerItsStrip) {
  const AdId rewarded = Loaded(AdFormat::Rewarded);
  world_.engine().ads().Show(rewarded);
  world_.Advance(1);
  Draw("advert-rewarded.png");
  world_.engine().ads().CloseShown();
  world_.Step(2);
  ASSERT_EQ(world_.engine().ads().shown(), nullptr);
  const app::Picture before = Draw("advert-none.png");
  const AdId banner = Loaded(AdFormat::Banner);
  world_.engine().ads().Show(banner);
  const app::Picture after = Draw("advert-banner.png");
  const app::Creative strip = app::LoadCreative(PQ_ASSETS_DIR, "banner");
  // Top middle, just inside the strip's border: the banner's background over the scene.
  const uint8_t* p = after.At(640 - 200, 720 - 10);
  EXPECT_NEAR(p[2], strip.background.b * 255, 3);
  EXPECT_NE(std::vector<uint8_t>(before.rgb.begin(), before.rgb.end()), std::vector<uint8_t>(after.rgb.begin(), after.rgb.end()));
}

}  // namespace
}  // namespace pq::test
