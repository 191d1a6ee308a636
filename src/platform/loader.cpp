/*
 * Builds scene objects from the JSON text of a scene or template and hands them back as a tree
 * that owns them. The text is parsed first; then one pass creates the objects and components, a
 * second links parents, and a third reads component fields, so a reference can name something
 * further down the file. While it works, the loader keeps the JSON pointer of the place it is
 * reading. A failure carries that pointer up to one catch, where a small scanner walks the text
 * again to turn it into a line and column.
 */
#include "platform/loader.h"

#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/renderer.h"
#include "platform/resources.h"

namespace pq {

using nlohmann::json;

// The base class is initialised before the members, so the message is built while `file`,
// `pointer` and `problem` still hold their text; the moves come after. A message reads like
// "a.json:3:5: missing name (at /objects/0)", and the bracketed part is dropped when the pointer
// is empty.
LoadError::LoadError(std::string file, int line, int column, std::string pointer, std::string problem)
    : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + problem +
                         (pointer.empty() ? "" : " (at " + pointer + ")")),
      file_(std::move(file)),
      line_(line),
      column_(column),
      pointer_(std::move(pointer)),
      problem_(std::move(problem)) {}

// --- locating a JSON pointer in the text ---------------------------------------------------------

namespace {

// Walks JSON text by byte offset, since the parsed values carry no positions. It does not
// validate: the loader uses it on text the parser has already accepted. Offsets it returns may lie
// past the end, so they are compared with the size before they index the text.
class JsonScanner {
 public:
  explicit JsonScanner(std::string_view t) : text_(t) {}

  size_t SkipSpace(size_t i) const {
    while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\n' || text_[i] == '\r' || text_[i] == '\t')) ++i;
    return i;
  }
  // Returns the position just past the string starting at i (a quote), and its raw contents.
  size_t SkipString(size_t i, std::string* contents) const {
    ++i;
    while (i < text_.size() && text_[i] != '"') {
      // Steps over the backslash and takes the next character as it stands, so an escaped quote
      // does not end the string.
      if (text_[i] == '\\') ++i;
      if (contents && i < text_.size()) contents->push_back(text_[i]);
      ++i;
    }
    return i + 1;
  }
  // Returns the position just past the value at i, after any leading space. Containers recurse
  // once per nesting level. In "[1, 2]" the elements end at 2 and 5, and the result is 6, past the
  // bracket.
  size_t SkipValue(size_t i) const {
    i = SkipSpace(i);
    if (i >= text_.size()) return i;
    const char c = text_[i];
    if (c == '"') return SkipString(i, nullptr);
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      i = SkipSpace(i + 1);
      while (i < text_.size() && text_[i] != close) {
        if (c == '{') {
          i = SkipString(SkipSpace(i), nullptr);
          i = SkipSpace(i) + 1;  // ':'
        }
        i = SkipSpace(SkipValue(i));
        if (i < text_.size() && text_[i] == ',') i = SkipSpace(i + 1);
      }
      return i + 1;
    }
    // A number, true, false or null has no closing mark, so it runs to the next comma, bracket or
    // space.
    while (i < text_.size() && text_[i] != ',' && text_[i] != '}' && text_[i] != ']' && text_[i] != ' ' &&
           text_[i] != '\n' && text_[i] != '\r' && text_[i] != '\t')
      ++i;
    return i;
  }
  // The start of the member or element `token` of the container at i, or npos.
  size_t Child(size_t i, const std::string& token) const {
    i = SkipSpace(i);
    if (i >= text_.size()) return std::string_view::npos;
    if (text_[i] == '{') {
      i = SkipSpace(i + 1);
      while (i < text_.size() && text_[i] == '"') {
        std::string key;
        i = SkipSpace(SkipString(i, &key));
        i = SkipSpace(i + 1);  // ':'
        // By now i is past the colon and its space, so the result is where the member's value
        // starts, not its key.
        if (key == token) return i;
        i = SkipSpace(SkipValue(i));
        if (i < text_.size() && text_[i] == ',') i = SkipSpace(i + 1);
      }
    } else if (text_[i] == '[') {
      const long wanted = std::strtol(token.c_str(), nullptr, 10);
      i = SkipSpace(i + 1);
      for (long n = 0; i < text_.size() && text_[i] != ']'; ++n) {
        if (n == wanted) return i;
        i = SkipSpace(SkipValue(i));
        if (i < text_.size() && text_[i] == ',') i = SkipSpace(i + 1);
      }
    }
    return std::string_view::npos;
  }

 private:
  std::string_view text_;
};

std::pair<int, int> LineColumnOf(std::string_view text, size_t offset) {
  int line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

}  // namespace

// Follows the pointer one token at a time: "/objects/1/name" goes through the member `objects`,
// its element 1, then `name`. A pointer that is not empty must start with a slash, because the
// first character is dropped unread.
std::pair<int, int> LocateJsonPointer(std::string_view text, std::string_view pointer) {
  const JsonScanner scanner(text);
  size_t at = scanner.SkipSpace(0);
  while (!pointer.empty()) {
    pointer.remove_prefix(1);  // '/'
    const size_t slash = pointer.find('/');
    std::string token(pointer.substr(0, slash));
    pointer = slash == std::string_view::npos ? std::string_view{} : pointer.substr(slash);
    const size_t next = scanner.Child(at, token);
    // A step that is not in the text ends the walk at the deepest container found, so an error
    // about a missing member points at the object that should hold it.
    if (next == std::string_view::npos) break;
    at = next;
  }
  return LineColumnOf(text, at);
}

// --- building objects ----------------------------------------------------------------------------

namespace {

// A component whose fields wait until the parents are linked. `fields` points into the document
// parsed in Build, so it is valid only while Build runs and that document stays unchanged.
struct PendingFields {
  Component* component;
  const json* fields;
  std::string pointer;  // of the component entry
};

// Holds the state for loading one text, so it serves a single Load. Objects belong to `created_`
// until they move into the result; if loading throws, those still there are destroyed with the
// loader. The text is a view and must outlive it.
class FileLoader final : public ReadContext {
 public:
  FileLoader(Engine& engine, std::string_view text, std::string fileName)
      : engine_(engine), text_(text), file_(std::move(fileName)) {}

  // The one place where a FieldError gains a file position. A LoadError, from the parser or from a
  // broken template's own file, passes through with the position it already has.
  ObjectTree Load(bool requireSingleRoot) {
    try {
      return Build(requireSingleRoot);
    } catch (const FieldError& e) {
      throw Error(e.pointer(), e.what());
    }
  }

  // Resolves "id", "id.Child.Grandchild" and either of them with "/Type" added.
  // "door.Frame.Hinge/BoxShape" splits into the id "door", the descendant path "Frame/Hinge" and
  // the component type BoxShape. Null gives an empty handle. A null `componentType` means that the
  // caller wants an object, and naming a type is then an error.
  Handle ResolveReference(const json& value, const TypeInfo* componentType) override {
    if (value.is_null()) return {};
    if (!value.is_string()) Fail(std::string("expected a reference (\"id\" or \"id/Type\"), found ") + value.type_name());
    const std::string text = value.get<std::string>();
    const size_t slash = text.find('/');
    std::string path = text.substr(0, slash);
    const std::string typeName = slash == std::string::npos ? "" : text.substr(slash + 1);

    const size_t dot = path.find('.');
    const std::string id = path.substr(0, dot);
    auto it = ids_.find(id);
    if (it == ids_.end()) Fail("unknown id \"" + id + "\"");
    SceneObject* target = it->second;
    if (dot != std::string::npos) {
      std::string childPath = path.substr(dot + 1);
      std::replace(childPath.begin(), childPath.end(), '.', '/');
      Node* n = target->node().Find(childPath);
      if (!n) Fail("\"" + id + "\" has no descendant \"" + childPath + "\"");
      target = &n->object();
    }

    // A type named in the reference can only narrow the field's own: it must pass IsA against it,
    // and the search below then uses the named one.
    const TypeInfo* wanted = componentType;
    if (!typeName.empty()) {
      const TypeInfo* named = TypeRegistry::Instance().Find(typeName);
      if (!named) Fail("unknown component type \"" + typeName + "\"");
      if (!componentType) Fail("this field refers to an object, not to a component");
      if (!named->IsA(*componentType)) Fail("\"" + typeName + "\" is not a " + componentType->name);
      wanted = named;
    }
    if (!wanted) return target->handle();
    Component* c = target->FindComponent(*wanted);
    if (!c) Fail("\"" + path + "\" has no " + wanted->name);
    return c->handle();
  }

  TemplateRef ResolveTemplate(const json& value) override {
    // Null gives an empty reference rather than an error; CreateEntry, which needs a real
    // template, checks for that itself.
    if (value.is_null()) return {};
    if (!value.is_string() || value.get<std::string>().rfind('@', 0) != 0)
      Fail("expected a template reference (\"@Resource/Path\")");
    const std::string path = value.get<std::string>().substr(1);
    return {&LoadTemplate(path), path};
  }

  MaterialRef ResolveMaterial(const json& value) override {
    if (value.is_null()) return nullptr;
    // An object written in place makes a new material for each reading, while an "@" path goes
    // through the engine's resources. Passing this context on keeps errors inside the object tied
    // to this file.
    if (value.is_object()) {
      auto material = std::make_shared<Material>();
      ReadMaterial(*material, value, *this);
      return material;
    }
    if (!value.is_string() || value.get<std::string>().rfind('@', 0) != 0)
      Fail("expected a material (\"@Materials/Name\" or a material object)");
    const std::string path = value.get<std::string>().substr(1);
    // As with templates: a missing file is this file's fault, a broken one names its own file.
    if (!engine_.resources().Exists(path)) Fail("missing material \"" + path + "\"");
    return engine_.resources().LoadMaterialOrThrow(path);
  }

 private:
  LoadError Error(const std::string& pointer, const std::string& problem) const {
    auto [line, column] = LocateJsonPointer(text_, pointer);
    return LoadError(file_, line, column, pointer, problem);
  }

  const Template& LoadTemplate(const std::string& path) {
    // A missing template is this file's fault; a broken one names its own file.
    if (!engine_.resources().Exists(path)) Fail("missing template \"" + path + "\"");
    return engine_.resources().LoadOrThrow(path);
  }

  json Parse() {
    try {
      return json::parse(text_);
    } catch (const json::parse_error& e) {
      // The parser counts bytes from 1 and uses 0 for an unknown place, so byte 5 becomes offset 4
      // and 0 stays at the start.
      auto [line, column] = LineColumnOf(text_, e.byte == 0 ? 0 : e.byte - 1);
      std::string what = e.what();
      // Keep the parser's own explanation, without its prefix and position.
      if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
      throw LoadError(file_, line, column, "", "bad JSON: " + what);
    }
  }

  ObjectTree Build(bool requireSingleRoot) {
    // Must live until ReadFields has run, because the pending entries point into it.
    const json root = Parse();
    if (!root.is_object()) Fail("a scene or template file is a JSON object with an \"objects\" array");
    // Stays pushed through both passes below, so that an index pushed there gives a pointer such
    // as "/objects/3".
    Push("objects");
    auto objectsIt = root.find("objects");
    if (objectsIt == root.end() || !objectsIt->is_array()) Fail("missing \"objects\" array");
    const json& objects = *objectsIt;

    // Pass 1: every object exists, with its components, before any field is read, so references
    // may point forwards.
    for (size_t i = 0; i < objects.size(); ++i) {
      Push(i);
      CreateEntry(objects[i]);
      Pop();
    }
    // Runs once every id is known, so a parent may be listed after its child.
    for (size_t i = 0; i < objects.size(); ++i) {
      Push(i);
      LinkParent(objects[i], *entryObjects_[i]);
      Pop();
    }
    Pop();
    // Comes after the linking so that a reference with a descendant path can pass through children
    // attached by this file. The pointer stack is empty by now; ReadFields restores each saved
    // pointer itself.
    for (const PendingFields& p : pending_) ReadFields(p);

    ObjectTree tree;
    for (auto& owned : created_) {
      if (!owned || owned->node().parent()) continue;  // taken with its root already, or not a root
      AppendSubtree(*owned, tree);
    }
    if (requireSingleRoot) {
      size_t roots = 0;
      for (auto& o : tree.objects) roots += o->node().parent() ? 0 : 1;
      // No pointer is pushed at this stage, so the place is given by hand and the LoadError is
      // thrown directly.
      if (roots != 1) throw Error("/objects", "a template has exactly one root object, this file has " + std::to_string(roots));
    }
    return tree;
  }

  // Moves the owned objects into the tree parents first, keeping the children's order.
  void AppendSubtree(SceneObject& o, ObjectTree& tree) {
    // The object is expected to be found: plain objects and the copies made from templates are
    // both put in `created_`. Moving the owner leaves an empty slot but not a new address, so `o`
    // stays usable below.
    auto it = std::find_if(created_.begin(), created_.end(), [&o](const auto& p) { return p.get() == &o; });
    tree.objects.push_back(std::move(*it));
    for (Node* child : o.node().children()) AppendSubtree(child->object(), tree);
  }

  // Reads a key if the entry has it and returns `fallback` otherwise. Callers mostly pass the
  // object's current value, so an entry made from a template keeps what it does not mention. The
  // key is pushed before reading so that a bad value is reported at its own place.
  template <class T>
  T Optional(const json& entry, const char* key, T fallback) {
    auto it = entry.find(key);
    if (it == entry.end()) return fallback;
    Push(key);
    T value = fallback;
    FieldTraits<T>::Read(value, *it, *this);
    Pop();
    return value;
  }

  // The keys an object entry may have. CreateEntry rejects others, so a misspelt key is an error;
  // a new key has to be added here as well as read there.
  static const std::set<std::string, std::less<>>& EntryKeys() {
    static const std::set<std::string, std::less<>> keys{"id",       "name",     "tag",   "layer",     "active", "parent",
                                                          "position", "rotation", "scale", "components", "template"};
    return keys;
  }

  void CreateEntry(const json& entry) {
    if (!entry.is_object()) Fail("an object entry is a JSON object");
    for (auto it = entry.begin(); it != entry.end(); ++it) {
      if (!EntryKeys().contains(it.key())) {
        Push(it.key());
        Fail("unknown key \"" + it.key() + "\" in an object entry");
      }
    }
    const std::string id = Optional<std::string>(entry, "id", "");
    SceneObject* object;
    if (entry.contains("template")) {
      Push("template");
      const TemplateRef t = ResolveTemplate(entry["template"]);
      if (!t) Fail("expected a template reference (\"@Resource/Path\")");
      Pop();
      ObjectTree copy = engine_.scene().CopyTree(t.target->root());
      // Taken before the owners move into `created_`; the object itself does not move, so the
      // pointer stays good. The entry's own settings then apply to this root.
      object = copy.root();
      for (auto& o : copy.objects) created_.push_back(std::move(o));
    } else {
      created_.push_back(std::make_unique<SceneObject>(engine_, id.empty() ? "Object" : id));
      object = created_.back().get();
    }
    // Added once per entry, so its index matches the entry's. `created_` can be longer: a template
    // of three objects followed by a plain entry leaves four there and two here.
    entryObjects_.push_back(object);
    if (!id.empty()) {
      if (!ids_.emplace(id, object).second) {
        Push("id");
        Fail("duplicate id \"" + id + "\"");
      }
    }
    object->SetName(Optional<std::string>(entry, "name", object->name()));
    object->SetTag(Optional<std::string>(entry, "tag", object->tag()));
    const int layer = Optional<int>(entry, "layer", object->layer());
    // Checked before the layer is set, since layer sets are 32-bit masks with one bit for each
    // layer.
    if (layer < 0 || layer > 31) {
      Push("layer");
      Fail("a layer is 0..31");
    }
    object->SetLayer(layer);
    object->SetActive(Optional<bool>(entry, "active", object->activeSelf()));
    Node& n = object->node();
    n.SetLocalPosition(Optional<Vec3>(entry, "position", n.localPosition()));
    // Set only when given, so a template's rotation is left as it is instead of being replaced by
    // the zero fallback.
    if (entry.contains("rotation")) n.SetLocalEulerAngles(Optional<Vec3>(entry, "rotation", Vec3(0)));
    n.SetLocalScale(Optional<Vec3>(entry, "scale", n.localScale()));

    auto comps = entry.find("components");
    if (comps == entry.end()) return;
    Push("components");
    if (!comps->is_array()) Fail("\"components\" is an array");
    for (size_t j = 0; j < comps->size(); ++j) {
      Push(j);
      CreateComponentEntry(*object, (*comps)[j], entry.contains("template"));
      Pop();
    }
    Pop();
  }

  // Creates the component, or picks the template's own to override, and leaves its fields for
  // ReadFields, since they may refer to objects that do not exist yet.
  void CreateComponentEntry(SceneObject& object, const json& c, bool overridesAllowed) {
    if (!c.is_object()) Fail("a component entry is a JSON object with a \"type\"");
    auto typeIt = c.find("type");
    if (typeIt == c.end() || !typeIt->is_string()) Fail("a component entry needs a \"type\" string");
    const std::string typeName = typeIt->get<std::string>();
    const TypeInfo* type = TypeRegistry::Instance().Find(typeName);
    if (!type) {
      Push("type");
      Fail("unknown component type \"" + typeName + "\"");
    }
    if (!type->create) {
      Push("type");
      Fail("component type \"" + typeName + "\" cannot be created on its own");
    }
    Component* component = overridesAllowed ? object.FindComponent(*type) : nullptr;
    // Overrides need the exact type: if the component found has another type, a new one is added
    // beside it. Without a template, two entries of one type give two components.
    if (!component || &component->type() != type) component = &object.AddComponent(*type);
    // The pointer is saved now because the stack will have been popped by the time the fields are
    // read.
    pending_.push_back({component, &c, Pointer()});
  }

  // An absent or null parent changes nothing. Others resolve as an object reference, so "id.Child"
  // can attach to an object inside a template copy, while "id/Type" is refused.
  void LinkParent(const json& entry, SceneObject& object) {
    auto it = entry.find("parent");
    if (it == entry.end() || it->is_null()) return;
    Push("parent");
    SceneObject* parent = ObjectFromHandle(ResolveReference(*it, nullptr));
    if (!object.node().SetParent(&parent->node(), false)) Fail("parenting this object there would make a cycle");
    Pop();
  }

  // Fields whose names the entry itself uses ("type", "enabled") are given in a nested "fields"
  // object, where every key is a field.
  static constexpr std::string_view kNestedFields = "fields";
  void ReadNestedFields(Component& component, const json& fields) {
    if (!fields.is_object()) Fail(std::string("expected an object of fields, found ") + fields.type_name());
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      Push(it.key());
      const FieldInfo* field = component.type().FindField(it.key());
      if (!field) Fail("unknown field \"" + it.key() + "\" on " + component.type().name);
      field->Read(component, *it, *this);
      Pop();
    }
  }

  SceneObject* ObjectFromHandle(const Handle& h) const {
    return Ref<SceneObject>::FromHandle(h).get();
  }

  void ReadFields(const PendingFields& p) {
    const TypeInfo& type = p.component->type();
    // The JSON library keeps an object's keys sorted, so fields are applied in alphabetical order,
    // whatever order the file lists them in.
    for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
      if (it.key() == "type") continue;
      // Pushes the whole saved path as one step, without its leading slash, so the single Pop
      // below undoes it. For `mass` it may be "objects/0/components/1/mass".
      Push(p.pointer.substr(1) + "/" + it.key());
      // A type with a field really called "fields" gets the value as that field, not as a nested
      // group.
      if (it.key() == kNestedFields && !type.FindField(kNestedFields)) {
        ReadNestedFields(*p.component, *it);
      } else if (it.key() == "enabled") {
        if (!it->is_boolean()) Fail(std::string("expected a boolean, found ") + it->type_name());
        p.component->SetEnabled(it->get<bool>());
      } else {
        const FieldInfo* field = type.FindField(it.key());
        if (!field) Fail("unknown field \"" + it.key() + "\" on " + type.name);
        field->Read(*p.component, *it, *this);
      }
      Pop();
    }
  }

  Engine& engine_;
  std::string_view text_;
  std::string file_;
  // Owns the objects until AppendSubtree moves them out, which leaves null slots.
  std::vector<std::unique_ptr<SceneObject>> created_;
  std::vector<SceneObject*> entryObjects_;
  // Holds the ids of this file's entries only; objects inside a template copy are reached by a
  // path from the entry's id.
  std::unordered_map<std::string, SceneObject*> ids_;
  std::vector<PendingFields> pending_;
};

}  // namespace

// `fileName` only labels errors, so the text need not come from a file on disk.
ObjectTree LoadObjectText(Engine& engine, std::string_view text, const std::string& fileName, bool requireSingleRoot) {
  FileLoader loader(engine, text, fileName);
  return loader.Load(requireSingleRoot);
}

ObjectTree LoadObjectFile(Engine& engine, const std::filesystem::path& file, bool requireSingleRoot) {
  // Binary mode keeps the bytes as stored, with no newline translation, so reported columns match
  // the file.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw LoadError(file.string(), 1, 1, "", "cannot read the file");
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  return LoadObjectText(engine, text, file.string(), requireSingleRoot);
}

}  // namespace pq
