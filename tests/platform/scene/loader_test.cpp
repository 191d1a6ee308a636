// Scene and template files, and copying object trees.

#include <fstream>

#include <gtest/gtest.h>

#include "platform/services/heap_counter.h"
#include "platform/scene/probe_components.h"
#include "support/scratch_dir.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

// Small JSON scenes, templates and materials go through the loader here, and the tests check the
// objects, references and errors that come out. References are written as an id, an id with a
// child name ("gun.Muzzle") or an id with a component ("gun/Probe"), and must end up as live
// pointers. A refused file raises LoadError with its file and place, and the scene must be left as
// it was. Later tests bind JSON listeners to an Event, then drive Notification directly from code.
// Tests that need a world or engine build their own, so only constants such as this template are
// shared.
constexpr const char* kGunTemplate = R"({"objects": [
  {"id": "gun", "name": "Gun", "components": [{"type": "Probe", "value": 3, "label": "gun",
     "other": "gun.Muzzle", "partner": "gun.Muzzle/Probe", "points": ["gun.Muzzle", "gun"]}]},
  {"id": "muzzle", "name": "Muzzle", "parent": "gun", "position": [0, 0, 0.5],
   "components": [{"type": "LoudProbe", "volume": 5}]}
]})";

// The hub names the player in "other" and "partner" although the player comes later in the file,
// so references can only be resolved once the objects they name exist.
TEST(Loader, ReadsEveryKindOfFieldAndWiresReferences) {
  TestWorld w;
  SceneObject* first = w.Load(R"({"objects": [
    {"id": "hub", "name": "Hub", "tag": "GameController", "layer": 6, "position": [1, 2, 3], "rotation": [0, 90, 0],
     "components": [{"type": "Probe", "value": 4, "speed": 2.5, "label": "hi", "other": "player",
                     "partner": "player/LoudProbe", "offset": [1, 0, -1], "tint": "#ff000080", "mode": 2}]},
    {"id": "player", "active": false, "components": [{"type": "LoudProbe", "value": 1, "volume": 3, "tint": [0, 1, 0]}]}
  ]})");
  // Load hands back the first object of the file, the hub; the later checks dereference it, so a
  // null has to end the test here.
  ASSERT_NE(first, nullptr);
  SceneObject* hub = w.scene().FindWithTag("GameController");
  ASSERT_EQ(hub, first);
  EXPECT_EQ(hub->name(), "Hub");
  EXPECT_EQ(hub->layer(), 6);
  // A yaw of 90 degrees turns +z to +x, so forward.x close to 1 shows that the rotation was read
  // as degrees and applied.
  EXPECT_NEAR(hub->node().forward().x, 1, 1e-5f);
  const Probe& p = *hub->GetComponent<Probe>();
  EXPECT_EQ(p.value, 4);
  EXPECT_FLOAT_EQ(p.speed, 2.5f);
  EXPECT_EQ(p.label, "hi");
  EXPECT_EQ(p.offset, Vec3(1, 0, -1));
  // The eight-digit colour is read as red, green, blue, alpha: ff gives 1, 00 gives 0, and the
  // last pair, hex 80, is 128 out of 255.
  EXPECT_EQ(p.tint, (Color{1, 0, 0, 128 / 255.0f}));
  EXPECT_EQ(p.mode, Probe::Mode::Busy);
  ASSERT_TRUE(p.other);
  // The player is switched off in the file, yet it is still created and can still be the target of
  // a reference.
  EXPECT_FALSE(p.other->activeSelf());
  ASSERT_TRUE(p.partner);
  // The partner field holds its target as a Probe, while the file names a LoudProbe. The cast is
  // valid only because the component built really is that derived type; volume 3 is the value from
  // the player's entry.
  EXPECT_EQ(static_cast<LoudProbe*>(p.partner.get())->volume, 3);
  EXPECT_EQ(p.creates, 1);
}

// Copying has to tell two kinds of reference apart: those that point inside the copied tree move
// to the matching node of the copy, and those that lead outside keep their target. The template's
// points list gets one outside entry by hand, because its JSON can only name its own objects.
TEST(Loader, InstantiateCopiesFieldsAndRepointsReferencesInsideTheCopy) {
  TestWorld w;
  const Template& gun = w.AddTemplate("Items/Gun", kGunTemplate);
  SceneObject& outside = w.Create("outside");
  gun.root().GetComponent<Probe>()->points.push_back(Ref<Node>(&outside.node()));  // leads outside

  SceneObject& holder = w.Create("holder", {10, 0, 0});
  // The position passed in is a world position even though a parent is given: under a holder at x
  // = 10 the copy lands at x = 10, not 20.
  SceneObject& copy = w.scene().Instantiate(gun, {10, 1, 0}, EulerToQuat({0, 90, 0}), &holder.node());
  EXPECT_EQ(copy.node().parent(), &holder.node());
  EXPECT_NEAR(glm::distance(copy.node().position(), Vec3(10, 1, 0)), 0, 1e-5f);
  Node* muzzle = copy.node().Find("Muzzle");
  ASSERT_NE(muzzle, nullptr);
  // The muzzle sits 0.5 along the gun's +z. The 90 degree yaw turns that to +x, so 10 + 0.5 gives
  // 10.5.
  EXPECT_NEAR(glm::distance(muzzle->position(), Vec3(10.5f, 1, 0)), 0, 1e-5f);  // turned with its root

  const Probe& p = *copy.GetComponent<Probe>();
  EXPECT_EQ(p.value, 3);
  EXPECT_EQ(p.label, "gun");
  EXPECT_EQ(p.other.get(), &muzzle->object());              // into the copy, not the template
  // The muzzle carries only a LoudProbe, so this also relies on GetComponent<Probe> finding a
  // component of a derived type.
  EXPECT_EQ(p.partner.get(), muzzle->object().GetComponent<Probe>());
  EXPECT_EQ(static_cast<LoudProbe*>(p.partner.get())->volume, 5);
  // Two entries come from the template's JSON and the third is the one pushed above. The size is
  // asserted first because the lines below index the list.
  ASSERT_EQ(p.points.size(), 3u);
  EXPECT_EQ(p.points[0].get(), muzzle);
  EXPECT_EQ(p.points[1].get(), &copy.node());
  EXPECT_EQ(p.points[2].get(), &outside.node());             // outside the tree: kept

  // A live object copies the same way, and the copy is independent.
  SceneObject& second = w.scene().Instantiate(copy, nullptr);
  // Had the references been copied as they stand, both guns would share the first copy's muzzle;
  // the next line checks that the second one's muzzle hangs under its own root.
  EXPECT_NE(second.GetComponent<Probe>()->other.get(), p.other.get());
  EXPECT_EQ(second.GetComponent<Probe>()->other->node().parent(), &second.node());
}

// The scene gives the placed gun an id of its own, and paths through that id reach into the
// instance. A component entry on a template instance changes the fields it lists on the template's
// component and leaves the rest alone.
TEST(Loader, SceneFilesPlaceTemplatesWithOverrides) {
  TestWorld w;
  w.AddTemplate("Items/Gun", kGunTemplate);
  w.Load(R"({"objects": [
    {"id": "player", "components": [{"type": "Probe", "partner": "gun/Probe", "other": "gun.Muzzle"}]},
    {"id": "gun", "template": "@Items/Gun", "parent": "player", "name": "Held",
     "components": [{"type": "Probe", "value": 9}]}
  ]})");
  // The player's Probe is expected first in the search, ahead of the Probe and LoudProbe that the
  // gun instance brings along.
  Probe* player = w.scene().FindAll<Probe>()[0];
  ASSERT_TRUE(player->partner);
  EXPECT_EQ(player->partner->value, 9);             // the override
  EXPECT_EQ(player->partner->label, "gun");         // the template's own value
  EXPECT_EQ(player->partner->object().name(), "Held");
  EXPECT_EQ(player->other->name(), "Muzzle");
  EXPECT_EQ(player->partner->other.get(), player->other.get());  // the instance's own muzzle
}

// Loading is all or nothing: whatever stage fails, from parsing to wiring references, the error
// must give the right line and the world must hold exactly what it held before.
TEST(Loader, BrokenFilesAreRefusedWithOneMessageAndNothingIsLoaded) {
  struct Case {
    const char* name;
    const char* json;
    const char* problem;  // part of the message
    // Counted from 1. The line breaks inside each JSON text put the faulty part on a known line,
    // so reflowing a text means changing this number too.
    int line;
  };
  // Several numbers guard against silent narrowing. Cut to 32 bits, 4294967302 (2^32 + 6) would
  // pass as layer 6 and 4294967296 would become 0. 3e9 is above the largest int, 2147483647, while
  // 2000000000 fits an int and is refused only by the field's own range.
  const Case cases[] = {
      {"bad JSON", "{\"objects\": [\n  {\"id\": \"a\",,}\n]}", "bad JSON", 2},
      {"unknown type", "{\"objects\": [\n {\"id\": \"a\",\n  \"components\": [{\"type\": \"Nope\"}]}]}",
       "unknown component type \"Nope\"", 3},
      {"unknown field", "{\"objects\": [{\"id\": \"a\", \"components\": [\n{\"type\": \"Probe\",\n \"valu\": 1}]}]}",
       "unknown field \"valu\" on Probe", 3},
      {"wrong value type", "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Probe\",\n\n \"value\": \"x\"}]}]}",
       "expected an integer, found string", 3},
      {"wrong vector", "{\"objects\": [{\"id\": \"a\",\n \"position\": [1, 2]}]}", "expected [x, y, z]", 2},
      {"unknown id", "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Probe\",\n \"other\": \"ghost\"}]}]}",
       "unknown id \"ghost\"", 2},
      {"missing component on id",
       "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Probe\",\n \"partner\": \"a/LoudProbe\"}]}]}",
       "\"a\" has no LoudProbe", 2},
      {"missing template", "{\"objects\": [\n{\"id\": \"a\", \"template\": \"@Items/Nothing\"}]}",
       "missing template \"Items/Nothing\"", 2},
      {"template at an absolute path", "{\"objects\": [\n{\"id\": \"a\", \"template\": \"@/etc/passwd\"}]}",
       "template \"/etc/passwd\" is absolute", 2},
      {"template climbing out of the assets", "{\"objects\": [\n{\"id\": \"a\", \"template\": \"@Items/../../../scenes/block\"}]}",
       "climbs out of the assets folder", 2},
      {"material climbing out of the assets",
       "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Renderer\",\n \"materials\": [\"@../x\"]}]}]}",
       "material \"../x\" climbs out", 2},
      {"unknown parent", "{\"objects\": [{\"id\": \"a\",\n \"parent\": \"b\"}]}", "unknown id \"b\"", 2},
      {"duplicate id", "{\"objects\": [{\"id\": \"a\"},\n {\"id\": \"a\"}]}", "duplicate id \"a\"", 2},
      {"not a scene", "[1, 2]", "\"objects\"", 1},
      {"enum number not in the enum", "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Probe\",\n \"mode\": 1}]}]}",
       "unknown value 1 for this enum (Idle, Busy)", 2},
      {"enum name not in the enum", "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Probe\",\n \"mode\": \"Off\"}]}]}",
       "unknown value \"Off\" for this enum (Idle, Busy)", 2},
      {"integer wider than an int", "{\"objects\": [{\"id\": \"a\",\n \"layer\": 4294967302}]}", "outside", 2},
      {"float beyond an int", "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Probe\",\n \"value\": 3e9}]}]}",
       "outside", 2},
      {"huge float for an int", "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Probe\",\n \"value\": 1e300}]}]}",
       "outside", 2},
      {"enum number wider than an int",
       "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Probe\",\n \"mode\": 4294967296}]}]}", "", 2},
      {"count beyond its range",
       "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"ParticleEffect\",\n \"burstCount\": 2000000000}]}]}",
       "outside 0..10000", 2},
      {"number beyond a double", "{\"objects\": [{\"id\": \"a\", \"position\": [1e400, 0, 0]}]}", "bad JSON", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld w;
    w.Create("existing");
    // Taken after the existing object is made, so the comparison at the end counts only what the
    // failed load left behind.
    const size_t registered = w.engine().registry().LiveCount();
    try {
      w.Load(c.json, "broken.json");
      // This records a failure without ending the test, so the remaining cases still run. An
      // exception of another type is not caught below and fails the test as well.
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& e) {
      EXPECT_EQ(e.file(), "broken.json");
      EXPECT_NE(e.problem().find(c.problem), std::string::npos) << e.what();
      EXPECT_EQ(e.line(), c.line) << e.what();
      // The full message must carry the place as file, line and a further colon, for example
      // "broken.json:2:", not just expose it through the accessors.
      EXPECT_NE(std::string(e.what()).find("broken.json:" + std::to_string(c.line) + ":"), std::string::npos);
    }
    EXPECT_EQ(w.scene().objectCount(), 1u);
    EXPECT_EQ(w.engine().registry().LiveCount(), registered);  // nothing half-built is left behind
  }
}

// A broken template reached from game code behaves differently from one named in a scene file:
// Load returns an empty reference and writes to the log, and the exception comes only when that
// reference is used.
TEST(Loader, ABrokenTemplateFileNamesItselfAndGameCodeGetsAnEmptyReference) {
  const testing_support::ScratchDir scratch;
  const std::filesystem::path& folder = scratch.Path();
  // The name "Items/Bad" is looked up as resources/Items/Bad.json below the assets folder, so the
  // test has to build that layout.
  std::filesystem::create_directories(folder / "resources/Items");
  // The stream is a temporary, closed and flushed at the end of this statement, so the file is
  // complete before an engine reads it.
  std::ofstream(folder / "resources/Items/Bad.json") << "{\"objects\": [{\"id\": \"x\", \"components\": [{\"type\": 5}]}]}";
  {
    EngineSettings settings;
    settings.assetsFolder = folder;
    Engine engine(std::move(settings));
    EXPECT_FALSE(engine.resources().Load("Items/Bad"));
    EXPECT_FALSE(engine.resources().Load("Items/Missing"));
    ASSERT_EQ(engine.log().Lines().size(), 2u);
    EXPECT_NE(engine.log().Lines()[0].text.find("Bad.json:1:"), std::string::npos) << engine.log().Lines()[0].text;
    EXPECT_THROW(engine.scene().Instantiate(engine.resources().Load("Items/Bad")), MissingReference);
  }
}

// 1e400 is past the largest double, about 1.8e308. The scene text itself is valid, so the message
// has to name the template or material file at fault instead of scene.json.
TEST(Loader, NumbersBeyondADoubleInTemplateAndMaterialFilesAreRefusedNamingTheFile) {
  const testing_support::ScratchDir scratch;
  const std::filesystem::path& folder = scratch.Path();
  std::filesystem::create_directories(folder / "resources/Items");
  std::filesystem::create_directories(folder / "resources/Materials");
  std::ofstream(folder / "resources/Items/Huge.json") << R"({"objects": [{"id": "x", "position": [0, 1e400, 0]}]})";
  std::ofstream(folder / "resources/Materials/Huge.json") << R"({"name": "Huge", "color": [1e400, 0, 0, 1]})";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"objects": [{"id": "a", "template": "@Items/Huge"}]})", "Items/Huge.json"},
      {R"({"objects": [{"id": "a", "components": [{"type": "Renderer", "materials": ["@Materials/Huge"]}]}]})",
       "Materials/Huge.json"},
  };
  for (const auto& [scene, file] : cases) {
    SCOPED_TRACE(file);
    EngineSettings settings;
    settings.assetsFolder = folder;
    Engine engine(std::move(settings));
    try {
      // The text is loaded in full before Attach is called, so a throwing load never reaches the
      // scene.
      engine.scene().Attach(LoadObjectText(engine, scene, "scene.json", false));
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& e) {
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("bad JSON"), std::string::npos) << e.what();
    }
  }
}

TEST(Loader, NamesAndFilesTheSystemRefusesAreRefusedWithAMessage) {
  // Common file systems allow 255 bytes for one name, so asking about this one gives an error
  // other than "not found". It must still come out as a LoadError; a std::filesystem exception
  // would escape the catch below.
  const std::string longName(300, 'n');
  struct Case {
    const char* name;
    // Owns its text, unlike the table above: these texts are joined at run time, and a plain
    // pointer to the joined result would dangle.
    std::string json;
    const char* problem;
  };
  const Case cases[] = {
      {"template name over 255 bytes", R"({"objects": [{"id": "a", "template": "@Items/)" + longName + R"("}]})",
       "missing template"},
      {"material name over 255 bytes",
       R"({"objects": [{"id": "a", "components": [{"type": "Renderer", "materials": ["@Materials/)" + longName + R"("]}]}]})",
       "missing material"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld w;
    try {
      w.Load(c.json, "broken.json");
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& e) {
      EXPECT_NE(e.problem().find(c.problem), std::string::npos) << e.what();
    }
  }
}

// The path is checked before its content is read. /dev/zero has no end, so a loader that simply
// read to the end of the file would not return.
TEST(Loader, SceneFilesThatAreNotPlainJsonTextSayWhatThePathIs) {
  const testing_support::ScratchDir scratch;
  const std::filesystem::path& folder = scratch.Path();
  std::filesystem::create_directories(folder / "a folder");
  std::ofstream(folder / "marked.json", std::ios::binary) << "\xEF\xBB\xBF{\"objects\": [\n {\"id\": \"a\",,}]}";
  std::ofstream(folder / "marked-type.json", std::ios::binary) << "\xEF\xBB\xBF{\"objects\": [\n {\"id\": \"a\", \"layer\": \"x\"}]}";
  struct Case {
    std::filesystem::path file;
    const char* problem;
    int line, column;
  };
  const Case cases[] = {
      {"/dev/zero", "not a regular file", 1, 1},
      {folder / "a folder", "is a folder", 1, 1},
      // Counted from after the byte-order mark, for the parser's errors and the loader's alike.
      {folder / "marked.json", "bad JSON", 2, 13},
      {folder / "marked-type.json", "", 2, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    Engine engine;
    try {
      engine.LoadScene(c.file);
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& e) {
      EXPECT_EQ(e.file(), c.file.string());
      EXPECT_NE(e.problem().find(c.problem), std::string::npos) << e.what();
      // Compared as a pair, so that a failure prints line and column together.
      EXPECT_EQ(std::make_pair(e.line(), e.column()), std::make_pair(c.line, c.column)) << e.what();
    }
  }
}

// With 200000 open brackets, a search that recursed once per level could exhaust the stack. The
// value of "x" opens at column 31, and each further "/0" moves one bracket to the right: 32, 33,
// 34.
TEST(Loader, AnErrorInsideDeeplyNestedBracketsIsPlaced) {
  const std::string text = "{\"objects\": [{\"id\": \"a\", \"x\": " + std::string(200000, '[') + std::string(200000, ']') + "}]}";
  EXPECT_EQ(LocateJsonPointer(text, "/objects/0/x/0/0/0"), std::make_pair(1, 34));
}

TEST(Loader, PointerLocationsAreLinesAndColumns) {
  const std::string text = "{\n  \"objects\": [\n    {\"id\": \"a\"},\n    {\"id\": \"b\", \"x\": [1, 2]}\n  ]\n}";
  EXPECT_EQ(LocateJsonPointer(text, "/objects/1/x"), std::make_pair(4, 22));
  EXPECT_EQ(LocateJsonPointer(text, "/objects/1/x/1"), std::make_pair(4, 26));
  EXPECT_EQ(LocateJsonPointer(text, "/objects/0/id"), std::make_pair(3, 12));
  EXPECT_EQ(LocateJsonPointer(text, "/objects/7"), std::make_pair(2, 14));  // the nearest that exists
}

// A button wired in the scene to methods of other components.
class Button : public Component {
 public:
  // The name that scene files put in "type"; it differs from the class name, and the JSON in the
  // tests below depends on it.
  static constexpr std::string_view kTypeName = "TestButton";
  using Base = Component;
  Event onClick;
  // Makes the event known to the loader under this name; an unlisted field would be refused as
  // unknown.
  static void Reflect(TypeBuilder<Button>& t) { t.Field("onClick", &Button::onClick); }
};
// Built during static initialisation, before the tests run. Without it, the loader would not know
// "TestButton" and would refuse every scene below that uses it.
const TypeRegistration<Button> kButtonType;

// Bindings are checked when the scene loads, not when the button is pressed: an argument for a
// method that takes none, or a method name the target does not have, refuses the file.
TEST(Events, SceneBoundListenersCallMethodsWithTheirArguments) {
  TestWorld w;
  w.Load(R"({"objects": [
    {"id": "target", "components": [{"type": "Probe"}]},
    {"id": "button", "components": [{"type": "TestButton", "onClick": [
        {"target": "target/Probe", "method": "SetLabel", "argument": "Fire"},
        {"target": "target/Probe", "method": "Poke"}]}]}
  ]})");
  Probe& target = *w.scene().FindAll<Probe>()[0];
  Button& button = *w.scene().FindAll<Button>()[0];
  button.onClick.Invoke();
  EXPECT_EQ(target.label, "Fire");
  EXPECT_EQ(target.value, 1);
  // The target reference must not be used after this line, as its object is gone.
  w.scene().DestroyNow(target.object());
  button.onClick.Invoke();  // a listener whose target is gone is skipped
  // Skipping a vanished target is normal for an event and must not be counted as a missing
  // reference.
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);

  EXPECT_THROW(w.Load(R"({"objects": [{"id": "t", "components": [{"type": "Probe"}, {"type": "TestButton",
      "onClick": [{"target": "t/Probe", "method": "Poke", "argument": "x"}]}]}]})"), LoadError);
  EXPECT_THROW(w.Load(R"({"objects": [{"id": "t", "components": [{"type": "Probe"}, {"type": "TestButton",
      "onClick": [{"target": "t/Probe", "method": "Explode"}]}]}]})"), LoadError);
}

TEST(Events, MethodsTakingOneNumberAreBoundWithTheValueWrittenInTheBinding) {
  TestWorld w;
  w.Load(R"({"objects": [
    {"id": "target", "components": [{"type": "Probe"}]},
    {"id": "button", "components": [{"type": "TestButton", "onClick": [
        {"target": "target/Probe", "method": "Add", "argument": 40},
        {"target": "target/Probe", "method": "Add", "argument": -2},
        {"target": "target/Probe", "method": "SetSpeed", "argument": 0.25}]}]}
  ]})");
  Probe& target = *w.scene().FindAll<Probe>()[0];
  w.scene().FindAll<Button>()[0]->onClick.Invoke();
  // Both Add listeners run on the same Probe, each with its own stored argument: 40 - 2 = 38.
  EXPECT_EQ(target.value, 38);
  // 0.25 has an exact binary form, so plain equality holds without a tolerance.
  EXPECT_EQ(target.speed, 0.25f);

  // An int takes whole numbers in its range only; either number must be there and be a number.
  for (const char* argument : {R"("method": "Add", "argument": 1.5)", R"("method": "Add", "argument": 3000000000)",
                               R"("method": "Add", "argument": "7")", R"("method": "Add")",
                               R"("method": "SetSpeed", "argument": "fast")", R"("method": "SetSpeed")"}) {
    const std::string text = std::string(R"({"objects": [{"id": "t", "components": [{"type": "Probe"}, {"type": "TestButton",
        "onClick": [{"target": "t/Probe", )") + argument + "}]}]}]}";
    // Each text is otherwise a valid scene, so the argument is the only thing that can cause the
    // refusal. 1.5 is not whole, and 3000000000 is above 2147483647.
    EXPECT_THROW(w.Load(text), LoadError) << argument;
  }
}

TEST(Events, NotificationsRunInOrderAndRemoveOneMatchingEntry) {
  struct Listener {
    std::vector<int>* log;
    int id;
    // Packs listener and amount into one number, so the log shows both who was called and with
    // what: listener 2 hearing 5 logs 205.
    void Heard(int amount) { log->push_back(id * 100 + amount); }
  };
  std::vector<int> log;
  Listener a{&log, 1}, b{&log, 2};
  Notification<int> cashChange;
  cashChange.Add(&a, &Listener::Heard);
  cashChange.Add(&b, &Listener::Heard);
  cashChange.Add(&a, &Listener::Heard);
  cashChange.Invoke(5);
  EXPECT_EQ(log, (std::vector<int>{105, 205, 105}));
  log.clear();
  // The order that remains shows which entry went: removing the last leaves 101, 201, while
  // removing the first would have given 201, 101.
  cashChange.Remove(&a, &Listener::Heard);  // only the last of the two
  cashChange.Invoke(1);
  EXPECT_EQ(log, (std::vector<int>{101, 201}));
  cashChange.Remove(&b, &Listener::Heard);
  cashChange.Remove(&b, &Listener::Heard);  // nothing left to match: harmless
  EXPECT_EQ(cashChange.size(), 1u);
}

// A listener may add or remove listeners, itself included: the call under way still runs the list
// as it began, and the change counts from the next call. Running the list copies nothing.
TEST(Events, ListenersAddedOrRemovedWhileANotificationRunsCountFromTheNextCall) {
  std::vector<std::string> heard;
  Notification<int> n;
  // Only the addresses matter: each serves as the key under which a listener is added and later
  // removed.
  int keys[4] = {};
  n.Add(&keys[0], [&](int) {
    heard.push_back("first, leaving");
    // The listener removes itself while its own code is still running, so its captures must stay
    // alive until it returns; the Add below still uses them.
    n.Remove(&keys[0]);
    n.Remove(&keys[2]);
    n.Add(&keys[3], [&](int) { heard.push_back("newcomer"); });
  });
  n.Add(&keys[1], [&](int) { heard.push_back("second"); });
  n.Add(&keys[2], [&](int) { heard.push_back("third"); });
  n.Invoke(1);
  // "third" is heard although it was removed before its turn, and the newcomer is not heard yet.
  EXPECT_EQ(heard, (std::vector<std::string>{"first, leaving", "second", "third"}));
  heard.clear();
  // Only the second Invoke is measured, and the listeners must not allocate either. The cleared
  // vector keeps its room for three entries, and the words pushed are short enough for
  // std::string's internal buffer in the common libraries; longer words could upset the count.
  const std::optional<uint64_t> before = HeapAllocations();
  n.Invoke(2);
  const std::optional<uint64_t> after = HeapAllocations();
  EXPECT_EQ(heard, (std::vector<std::string>{"second", "newcomer"}));
  // The counter gives no value where allocations cannot be counted, and the check is then left
  // out.
  if (before && after) {
    EXPECT_EQ(*after - *before, 0u);
  }
}

// An exception from one listener is held back until the rest have had their turn, then passed on
// to the caller. The third listener adds 1, so 7 and 8 show that both others ran, once each and in
// order.
TEST(Events, ANotificationListenerThatThrowsLetsTheOthersRunOnceFirst) {
  std::vector<int> heard;
  Notification<int> n;
  int keys[3] = {};
  n.Add(&keys[0], [&heard](int v) { heard.push_back(v); });
  n.Add(&keys[1], [](int) { throw MissingReference("gone"); });
  n.Add(&keys[2], [&heard](int v) { heard.push_back(v + 1); });
  EXPECT_THROW(n.Invoke(7), MissingReference);  // the caller still learns of it
  EXPECT_EQ(heard, (std::vector<int>{7, 8}));
}

}  // namespace
}  // namespace pq::test
