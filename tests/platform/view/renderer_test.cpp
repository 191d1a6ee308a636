// Renderers: world bounds, materials from files and inline, and the per-renderer material copy.

#include <cstring>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/view/renderer.h"
#include "support/scratch_dir.h"
#include "support/expect_near.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

// The expected numbers follow the whole chain. The child sits at 10 + 1 * 2 = 12 on x, and the
// centre offset of 1 on local z doubles and turns to +x, giving 14. Half of the size is (0.5, 1,
// 2), doubled to (1, 2, 4), and the quarter turn about y exchanges x and z.
TEST(Renderer, BoundsFollowTheWholeNodeChain) {
  TestWorld w;
  SceneObject& parent = w.Create("parent", {10, 0, 0});
  parent.node().SetLocalScale(Vec3(2));
  SceneObject& child = w.Create("child", Vec3(0), &parent.node());
  child.node().SetLocalPosition({1, 0, 0});
  child.node().SetLocalEulerAngles({0, 90, 0});  // local x turns to world -z, local z to world +x
  Renderer& r = child.AddComponent<Renderer>();
  // Three different sizes, so a box that forgot the turn or exchanged the wrong axes cannot pass
  // by luck.
  r.size = {1, 2, 4};
  r.center = {0, 0, 1};
  const Bounds b = r.bounds();
  ExpectNear(b.center, {14, 0, 0}, 1e-4f, "centre: node at 12, offset 1 scaled to 2 along world +x");
  ExpectNear(b.extents, {4, 2, 1}, 1e-4f, "extents: half sizes scaled by 2 and swapped by the turn");

  // A turn that is not a quarter grows the box around the diagonal.
  SceneObject& tilted = w.Create("tilted");
  tilted.node().SetEulerAngles({0, 45, 0});
  Renderer& cube = tilted.AddComponent<Renderer>();
  // A renderer left at its default size has half sizes of 0.5. At 45° both x and z gather 0.5 *
  // cos 45° + 0.5 * sin 45° = 0.7071, which is the square root of a half.
  const float h = std::sqrt(0.5f);
  ExpectNear(cube.bounds().extents, {h, 0.5f, h}, 1e-4f, "45° about y");
  // The box was already read once above, so this also checks that a scale set afterwards reaches
  // the next read. Only y grows, to 0.5 * 3, because the turn is about y.
  tilted.node().SetLocalScale({1, 3, 1});
  ExpectNear(cube.bounds().extents, {h, 1.5f, h}, 1e-4f, "stretched along y");
}

// Bounds are kept between reads; each change that moves the mesh box must show at the next read,
// as the very bits a renderer read for the first time gives: a twin built the same way, beside it.
TEST(Renderer, KeptBoundsFollowTheNodeChainAndTheMesh) {
  TestWorld w;
  SceneObject& car = w.Create("car", {10, 0, 0});
  SceneObject& body = w.Create("body", Vec3(0), &car.node());
  body.node().SetLocalPosition({0, 1, 0});
  Renderer& r = body.AddComponent<Renderer>();
  r.size = {2, 1, 4};
  // Builds a sibling under the same parent with the same local pose and mesh box, reads it once
  // and destroys it at once. It copies the rotation itself rather than angles, since a trip
  // through angles could round differently and spoil the comparison of bits.
  const auto twinBounds = [&] {
    SceneObject& o = w.Create("twin", Vec3(0), &car.node());
    o.node().SetLocalPosition(body.node().localPosition());
    o.node().SetLocalRotation(body.node().localRotation());
    o.node().SetLocalScale(body.node().localScale());
    Renderer& twin = o.AddComponent<Renderer>();
    twin.size = r.size;
    twin.center = r.center;
    const Bounds b = twin.bounds();
    w.scene().DestroyNow(o);
    return b;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps add up: each one works on the state the earlier ones left, so changing their order
  // changes the boxes compared. The lambdas hold references to the locals above and must not
  // outlive this test.
  const Step steps[] = {
      {"the parent moved", [&] { car.node().SetPosition({-3, 0, 7}); }},
      {"the parent turned", [&] { car.node().SetEulerAngles({0, 30, 0}); }},
      {"the parent grew", [&] { car.node().SetLocalScale(Vec3(2)); }},
      {"the node itself moved", [&] { body.node().SetLocalPosition({0, 2, 1}); }},
      {"the mesh grew", [&] { r.size = {2, 3, 4}; }},
      {"the mesh moved off its node", [&] { r.center = {0, 0, 1}; }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // This read leaves a kept box from before the change. Without it the next read could be a
    // first one, and a stale result would go unnoticed.
    const Bounds before = r.bounds();
    step.change();
    // Initialised from left to right, so the renderer under test is read before the twin is
    // created and destroyed under the same parent.
    const Bounds after = r.bounds(), fresh = twinBounds();
    // Guards the check below: a step that left the box as it was would let a stale box match the
    // twin.
    EXPECT_NE(std::memcmp(&after, &before, sizeof after), 0);
    // Comparing bytes is stricter than comparing floats: even 0 and -0 count as different, so the
    // kept path has to arrive at the same arithmetic as a first read.
    EXPECT_EQ(std::memcmp(&after, &fresh, sizeof after), 0);
  }
}

// The loose box turns far objects away unread: after any change it must still hold the exact box
// a fresh renderer would get, and with nothing changed it is that box, bit for bit.
TEST(Renderer, TheLooseBoxHoldsTheMeshHoweverItMoved) {
  TestWorld w;
  SceneObject& car = w.Create("car", {10, 0, 0});
  SceneObject& trailer = w.Create("trailer", {0, 0, 30});
  SceneObject& body = w.Create("body", Vec3(0), &car.node());
  SceneObject& door = w.Create("door", Vec3(0), &body.node());
  door.node().SetLocalPosition({1, 1, 0});
  Renderer& r = door.AddComponent<Renderer>();
  // Thin, long and off its node, so a turn anywhere in the chain moves and reshapes the exact box
  // strongly.
  r.size = {0.1f, 1, 2};
  r.center = {0, 0, 1};
  // True when the exact box lies within the loose one on all three axes. Touching faces count as
  // held, so a loose box equal to the exact one passes.
  const auto holds = [](const Bounds& loose, const Bounds& exact) {
    const Vec3 lo = loose.min(), hi = loose.max(), elo = exact.min(), ehi = exact.max();
    return lo.x <= elo.x && lo.y <= elo.y && lo.z <= elo.z && hi.x >= ehi.x && hi.y >= ehi.y && hi.z >= ehi.z;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps add up here too. They change the chain at its top, middle and bottom, then hang it
  // on another parent, so what was kept about the old ancestors has to give way to the new ones.
  const Step steps[] = {
      {"the top drove off", [&] { car.node().SetPosition({-40, 0, 7}); }},
      {"the top turned", [&] { car.node().SetEulerAngles({0, 130, 20}); }},
      {"the top grew", [&] { car.node().SetLocalScale({1, 3, 1}); }},
      {"the door swung out", [&] { door.node().SetLocalEulerAngles({0, 80, 0}); }},
      {"the body slid out as the top drove on", [&] {
         // Two levels move between one read and the next, so allowing for the movement of the top
         // alone would not be enough.
         body.node().SetLocalPosition({0, 0, 25});
         car.node().SetPosition({-30, 0, 7});
       }},
      {"the body slid out from under the top", [&] { body.node().SetLocalPosition({0, 0, 6}); }},
      {"the body hung on another top", [&] { body.node().SetParent(&trailer.node(), false); }},
      {"the old top drove off, the new one too", [&] {
         // The body hangs under the trailer by now, so the car's move must not matter while the
         // trailer's must.
         car.node().SetPosition({5, 0, 5});
         trailer.node().SetPosition({-20, 3, 0});
       }},
      {"the top itself hung under another", [&] { trailer.node().SetParent(&car.node(), false); }},
      {"the mesh grew", [&] { r.size = {0.1f, 1, 9}; }},
      {"the mesh moved off its node", [&] { r.center = {0, 4, 0}; }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    r.looseBounds();  // made before the change, so what is kept is from before
    step.change();
    // The loose box has to be read first. Once bounds() has made the exact box anew, the loose one
    // is that same box, and the check would prove nothing.
    const Bounds loose = r.looseBounds(), exact = r.bounds();
    EXPECT_TRUE(holds(loose, exact));
    // Both reads come after the exact box was made and with nothing moving between them, so they
    // must agree to the bit.
    const Bounds again = r.looseBounds(), settled = r.looseBounds();
    EXPECT_EQ(std::memcmp(&again, &settled, sizeof again), 0);
  }
  // Nothing moved since the exact box was last made: the loose box is that box.
  car.node().SetLocalScale(car.node().localScale());  // a set counts as a move
  // A loose read while the exact box is out of date, so that the bounds() call below has to
  // replace whatever this one left behind.
  r.looseBounds();
  const Bounds exact = r.bounds(), loose = r.looseBounds();
  EXPECT_EQ(std::memcmp(&loose, &exact, sizeof loose), 0);
}

TEST(Renderer, MaterialsComeFromFilesSharedOrInline) {
  TestWorld w;
  w.Load(R"({"objects": [
    {"id": "wall", "components": [{"type": "Renderer", "mesh": "Box", "size": [4, 3, 0.2],
       "materials": ["@Materials/Brick", null, {"name": "Trim", "color": "#ff8000", "texture": "wood",
                     "textureOffset": [0.25, 0], "textureScale": [3, 1], "transparent": true}]}]},
    {"id": "other", "components": [{"type": "Renderer", "mesh": "Vehicle", "castShadows": false,
       "materials": ["@Materials/Brick"]}]}
  ]})");
  // The checks below rely on the renderers coming back in the order of the file: the wall first,
  // then the other.
  const auto renderers = w.scene().FindAll<Renderer>();
  ASSERT_EQ(renderers.size(), 2u);
  const Renderer& wall = *renderers[0];
  const Renderer& other = *renderers[1];
  EXPECT_EQ(wall.mesh, MeshKind::Box);
  EXPECT_EQ(other.mesh, MeshKind::Vehicle);
  EXPECT_FALSE(other.castShadows);
  ASSERT_EQ(wall.materials().size(), 3u);

  const MaterialRef& brick = wall.materials()[0];
  ASSERT_TRUE(brick);
  EXPECT_EQ(brick, other.materials()[0]) << "one file, one shared material";
  // The "@" in the scene file marks a reference and is not part of the path: loading the bare path
  // from code gives the very same material.
  EXPECT_EQ(brick, w.engine().resources().LoadMaterial("Materials/Brick"));
  EXPECT_EQ(brick->name, "Brick");
  EXPECT_EQ(brick->texture, "brick");
  EXPECT_EQ(brick->textureScale, Vec2(2, 2));
  EXPECT_EQ(brick->textureOffset, Vec2(0, 0));
  EXPECT_NEAR(brick->color.r, 0.72f, 1e-6f);
  EXPECT_FALSE(brick->transparent);

  // A null entry keeps its place as an empty reference, so the inline material after it stays at
  // index 2. Code that walks the list must expect empty entries.
  EXPECT_FALSE(wall.materials()[1]);

  const Material& trim = *wall.materials()[2];
  EXPECT_EQ(trim.name, "Trim");
  // The hex pair 80 is 128, so green is 128 / 255, about 0.502. A colour written without alpha is
  // opaque.
  EXPECT_EQ(trim.color, (Color{1, 128 / 255.0f, 0, 1}));
  EXPECT_EQ(trim.texture, "wood");
  EXPECT_EQ(trim.GetTextureOffset("_MainTex"), Vec2(0.25f, 0));
  EXPECT_EQ(trim.textureScale, Vec2(3, 1));
  EXPECT_TRUE(trim.transparent);

  // What the inspector shows reads back the same.
  const nlohmann::json written = wall.type().FindField("materials")->Write(wall);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_TRUE(written[1].is_null());
  EXPECT_EQ(written[2]["texture"], "wood");
  // 0.25 has an exact binary form, so it goes from float to the JSON number unchanged and can be
  // compared with plain equality.
  EXPECT_EQ(written[2]["textureOffset"], nlohmann::json::array({0.25, 0.0}));
}

TEST(Renderer, OwnMaterialIsACopyThatSurvivesTheSwapAndRestore) {
  TestWorld w;
  const MaterialRef brick = w.engine().resources().LoadMaterial("Materials/Brick");
  const MaterialRef glass = w.engine().resources().LoadMaterial("Materials/Glass");
  ASSERT_TRUE(brick && glass);
  Renderer& scrolling = w.Create("road").AddComponent<Renderer>();
  Renderer& neighbour = w.Create("kerb").AddComponent<Renderer>();
  scrolling.SetMaterials({brick, glass});
  neighbour.SetMaterials({brick});

  // The first call copies the first material and puts the copy into this renderer's list in place
  // of the shared one. Writing through the reference therefore leaves the asset and the neighbour
  // as they were.
  Material& own = scrolling.material();
  own.SetTextureOffset("_MainTex", {0.5f, 0.1f});
  own.SetTextureOffset("_BumpMap", {9, 9});  // no such slot: nothing changes
  EXPECT_EQ(own.GetTextureOffset("_MainTex"), Vec2(0.5f, 0.1f));
  EXPECT_EQ(own.GetTextureOffset("_BumpMap"), Vec2(0));
  EXPECT_EQ(own.texture, "brick") << "copied from the asset";
  EXPECT_EQ(brick->textureOffset, Vec2(0)) << "the asset is untouched";
  EXPECT_EQ(neighbour.sharedMaterial(), brick);
  EXPECT_EQ(&scrolling.material(), &own) << "copied once";
  EXPECT_EQ(scrolling.materials()[1], glass) << "only the first is copied";

  // The see-through swap: everything glass, then the old list back in order.
  const std::vector<MaterialRef> saved = scrolling.materials();
  scrolling.SetMaterials({glass, glass});
  EXPECT_EQ(scrolling.sharedMaterial(), glass);
  scrolling.SetMaterials(saved);
  EXPECT_EQ(&scrolling.material(), &own) << "the restored list still holds the copy";
  EXPECT_EQ(scrolling.material().textureOffset, Vec2(0.5f, 0.1f));

  // A new list without the copy gets a fresh one on demand; no material at all starts from defaults.
  scrolling.SetMaterials({brick});
  EXPECT_NE(&scrolling.material(), &own);
  EXPECT_EQ(scrolling.material().textureOffset, Vec2(0));
  Renderer& bare = w.Create("bare").AddComponent<Renderer>();
  EXPECT_EQ(bare.material().color, Color{});
  // The list was never set; asking for material() is what put this one entry there.
  EXPECT_EQ(bare.materials().size(), 1u);
}

TEST(Renderer, BadMaterialsAreRefusedWithTheFileAndLine) {
  struct Case {
    const char* name;
    const char* json;
    const char* problem;
    int line;
  };
  const Case cases[] = {
      {"missing file", "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Renderer\",\n \"materials\": [\"@Materials/Nope\"]}]}]}",
       "missing material \"Materials/Nope\"", 2},
      {"not a reference", "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Renderer\",\n\n \"materials\": [\"Brick\"]}]}]}",
       "expected a material", 3},
      {"unknown key inline", "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Renderer\", \"materials\": [\n{\"colour\": [1, 0, 0]}]}]}]}",
       "unknown key \"colour\" in a material", 2},
      {"wrong value inline", "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Renderer\", \"materials\": [\n{\"transparent\": 1}]}]}]}",
       "expected a boolean", 2},
      {"not a list", "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Renderer\",\n \"materials\": \"@Materials/Brick\"}]}]}",
       "expected an array", 2},
      {"unknown mesh", "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Renderer\",\n \"mesh\": \"Teapot\"}]}]}",
       "unknown value \"Teapot\" for this enum", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so the object count at the end speaks for this load alone.
    TestWorld w;
    try {
      w.Load(c.json, "street.json");
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& e) {
      EXPECT_EQ(e.file(), "street.json");
      EXPECT_NE(e.problem().find(c.problem), std::string::npos) << e.what();
      EXPECT_EQ(e.line(), c.line) << e.what();
    }
    // A refused file leaves nothing behind, not even the object whose component was at fault.
    EXPECT_EQ(w.scene().objectCount(), 0u);
  }
}

TEST(Renderer, ABrokenMaterialFileNamesItselfAndGameCodeGetsNull) {
  // Declared before the engine and so destroyed after it: the folder outlasts whatever reads from
  // it.
  testing_support::ScratchDir folder;
  std::filesystem::create_directories(folder.Path() / "resources/Materials");
  // The stream is a temporary that closes at the end of this statement, so the whole text is on
  // disk before the engine looks for it. The fault, one number where two are needed, stands on the
  // second line.
  std::ofstream(folder.Path() / "resources/Materials/Bad.json") << "{\"name\": \"Bad\",\n \"textureScale\": [1]}";
  EngineSettings settings;
  settings.assetsFolder = folder.Path();
  Engine engine(std::move(settings));

  try {
    LoadObjectText(engine, R"({"objects": [{"components": [{"type": "Renderer", "materials": ["@Materials/Bad"]}]}]})",
                   "scene.json", false);
    ADD_FAILURE() << "loaded";
  } catch (const LoadError& e) {
    // The error points into the material file, not at scene.json, which only refers to it.
    EXPECT_NE(e.file().find("Bad.json"), std::string::npos) << e.what();
    EXPECT_EQ(e.line(), 2) << e.what();
    EXPECT_NE(e.problem().find("expected [x, y]"), std::string::npos) << e.what();
  }

  EXPECT_FALSE(engine.resources().LoadMaterial("Materials/Bad"));
  EXPECT_FALSE(engine.resources().LoadMaterial("Materials/Missing"));
  // Exactly two: the scene load above reported its error by throwing and logged nothing, while
  // each of the two direct loads returned null and logged one line. The assert also guards the
  // indexing below.
  ASSERT_EQ(engine.log().Lines().size(), 2u);
  EXPECT_NE(engine.log().Lines()[0].text.find("Bad.json:2:"), std::string::npos) << engine.log().Lines()[0].text;
  EXPECT_NE(engine.log().Lines()[1].text.find("missing material \"Materials/Missing\""), std::string::npos)
      << engine.log().Lines()[1].text;
}

}  // namespace
}  // namespace pq::test
