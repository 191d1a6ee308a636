/*
 * Builds the objects of a scene or template from a parsed JSON document and returns them as an
 * ObjectTree, parents first. Build works in a fixed order: create the objects and their
 * components, link parents, read component fields, run the types' own checks, then move the
 * objects out. References are resolved through the ids gathered in the first step, so that step
 * has to finish before the later ones. The loader is also the ReadContext given to field readers,
 * which lets them resolve references, templates and materials through it. A FieldError raised on
 * the way leaves as a LoadError placed in the document.
 */
#include "platform/scene/loader.h"

#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/scene/asset_source.h"
#include "platform/scene/template.h"
#include "platform/view/renderer.h"

namespace pq {

using nlohmann::json;

// --- building objects ----------------------------------------------------------------------------

namespace {

// A component entry met in pass 1, whose fields are read once all objects exist. `fields` points
// into the document's parsed value, which must therefore stay alive and unchanged during the load.
struct PendingFields {
  Component* component;
  const json* fields;
  std::string pointer;  // of the component entry
};

// Loads one document, once: the containers below fill up during Load and are not reset, so each
// file needs a new loader. Engine and document are held by reference and must outlive it.
class FileLoader final : public ReadContext {
 public:
  FileLoader(Engine& engine, const JsonDocument& document) : engine_(engine), document_(document) {}

  ObjectTree Load(bool requireSingleRoot) {
    try {
      return Build(requireSingleRoot);
    } catch (const FieldError& e) {
      throw Error(e.pointer(), e.what());
    }
  }

  // For "door.Hinge.Pin/Light" the id is "door", the descendant path "Hinge/Pin" and the type
  // "Light". Dots separate the descendants because the slash already marks the type. A null
  // `componentType` means that an object is wanted, and a JSON null gives an empty handle.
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

    const TypeInfo* wanted = componentType;
    if (!typeName.empty()) {
      const TypeInfo* named = TypeRegistry::Instance().Find(typeName);
      if (!named) Fail("unknown component type \"" + typeName + "\"");
      if (!componentType) Fail("this field refers to an object, not to a component");
      // A type named in the reference can only narrow the field's type, never replace it with an
      // unrelated one.
      if (!named->IsA(*componentType)) Fail("\"" + typeName + "\" is not a " + componentType->name);
      wanted = named;
    }
    if (!wanted) return target->handle();
    Component* c = target->FindComponent(*wanted);
    if (!c) Fail("\"" + path + "\" has no " + wanted->name);
    return c->handle();
  }

  TemplateRef ResolveTemplate(const json& value) override {
    if (value.is_null()) return {};
    if (!value.is_string() || value.get<std::string>().rfind('@', 0) != 0)
      Fail("expected a template reference (\"@Resource/Path\")");
    const std::string path = value.get<std::string>().substr(1);
    return {&LoadTemplate(path), path};
  }

  // An inline object makes a new Material for this value and is read with this loader as context,
  // so its errors are placed in this file. A JSON null means no material.
  MaterialRef ResolveMaterial(const json& value) override {
    if (value.is_null()) return nullptr;
    if (value.is_object()) {
      auto material = std::make_shared<Material>();
      ReadMaterial(*material, value, *this);
      return material;
    }
    if (!value.is_string() || value.get<std::string>().rfind('@', 0) != 0)
      Fail("expected a material (\"@Materials/Name\" or a material object)");
    const std::string path = value.get<std::string>().substr(1);
    if (const std::string problem = OutsideAssetsProblem(path); !problem.empty()) Fail("material " + problem);
    // As with templates: a missing file is this file's fault, a broken one names its own file.
    if (!engine_.assets().Exists(path)) Fail("missing material \"" + path + "\"");
    return engine_.assets().LoadMaterialOrThrow(path);
  }

 private:
  LoadError Error(const std::string& pointer, const std::string& problem) const {
    return document_.ErrorAt(pointer, problem);
  }

  const Template& LoadTemplate(const std::string& path) {
    if (const std::string problem = OutsideAssetsProblem(path); !problem.empty()) Fail("template " + problem);
    // A missing template is this file's fault; a broken one names its own file.
    if (!engine_.assets().Exists(path)) Fail("missing template \"" + path + "\"");
    return engine_.assets().LoadOrThrow(path);
  }

  ObjectTree Build(bool requireSingleRoot) {
    const json& root = document_.value;
    if (!root.is_object()) Fail("a scene or template file is a JSON object with an \"objects\" array");
    // Push and Pop keep the path that errors report. A failing step skips its Pop, which does no
    // harm because the exception ends the load.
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
    for (size_t i = 0; i < objects.size(); ++i) {
      Push(i);
      // CreateEntry adds exactly one object to entryObjects_ per entry, so the indices match;
      // created_ would not do, as a template adds its whole subtree there.
      LinkParent(objects[i], *entryObjects_[i]);
      Pop();
    }
    // The path must be back at the root here, because ReadFields pushes complete pointers.
    Pop();
    for (const PendingFields& p : pending_) ReadFields(p);
    // With every field read and the hierarchy linked, types that ask for more of the file than
    // each field's own value (a manager that needs objects below it) have their say.
    for (const PendingFields& p : pending_) {
      const TypeInfo& type = p.component->type();
      if (!type.checkLoaded) continue;
      const std::string problem = type.checkLoaded(*p.component);
      // The path no longer leads to the component, so the pointer saved in pass 1 places the error
      // at its entry.
      if (!problem.empty()) throw Error(p.pointer, problem);
    }

    ObjectTree tree;
    tree.objects.reserve(created_.size());
    for (size_t i = 0; i < created_.size(); ++i) createdIndex_.emplace(created_[i].get(), i);
    for (auto& owned : created_) {
      // A child listed before its root is skipped here and moved when the root's turn comes.
      // SetParent refuses cycles, so each object has a root to be reached from.
      if (!owned || owned->node().parent()) continue;  // taken with its root already, or not a root
      AppendSubtree(*owned, tree);
    }
    // An empty "objects" array has 0 roots: an error when a single root is required, an empty tree
    // otherwise.
    if (requireSingleRoot) {
      size_t roots = 0;
      for (auto& o : tree.objects) roots += o->node().parent() ? 0 : 1;
      if (roots != 1) throw Error("/objects", "a template has exactly one root object, this file has " + std::to_string(roots));
    }
    return tree;
  }

  // Moves the owned objects into the tree parents first, keeping the children's order.
  // Iterative, so a long chain of parents cannot exhaust the stack.
  void AppendSubtree(SceneObject& root, ObjectTree& tree) {
    std::vector<SceneObject*> pending{&root};
    while (!pending.empty()) {
      SceneObject& o = *pending.back();
      pending.pop_back();
      tree.objects.push_back(std::move(created_[createdIndex_.at(&o)]));
      const auto& children = o.node().children();
      // Pushed in reverse so that the first child is popped first: a root with children A and B,
      // where A has a child C, comes out as root, A, C, B.
      for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(&(*child)->object());
    }
  }

  // Callers pass the object's current value as `fallback`, so an entry changes only what it names
  // and a template copy keeps the rest. A key that is present, even as null, goes to the type's
  // reader.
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

  // A misspelt key stops the load instead of being ignored. A new key read in CreateEntry or
  // LinkParent has to be added here too, or files using it are refused.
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
      object = copy.root();
      // The whole copy is owned here, but only its root gets the entry's id, so the objects below
      // it are reached as "id.Child". Moving the owners does not move the objects, and `object`
      // stays valid.
      for (auto& o : copy.objects) created_.push_back(std::move(o));
    } else {
      created_.push_back(std::make_unique<SceneObject>(engine_, id.empty() ? "Object" : id));
      object = created_.back().get();
    }
    entryObjects_.push_back(object);
    if (!id.empty()) {
      // emplace leaves the first object in place when the id is taken, and the load then fails.
      // Objects without an id are not recorded and cannot be referred to by one.
      if (!ids_.emplace(id, object).second) {
        Push("id");
        Fail("duplicate id \"" + id + "\"");
      }
    }
    object->SetName(Optional<std::string>(entry, "name", object->name()));
    object->SetTag(Optional<std::string>(entry, "tag", object->tag()));
    const int layer = Optional<int>(entry, "layer", object->layer());
    if (layer < 0 || layer > 31) {
      Push("layer");
      Fail("a layer is 0..31");
    }
    object->SetLayer(layer);
    object->SetActive(Optional<bool>(entry, "active", object->activeSelf()));
    Node& n = object->node();
    n.SetLocalPosition(Optional<Vec3>(entry, "position", n.localPosition()));
    // Set only when given: the zero fallback would otherwise wipe out the rotation a template
    // brings.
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
    // On a template copy, an entry whose type is already there overrides that component's fields;
    // otherwise a component is added. The type must match exactly, so a component of a derived
    // type is not taken over.
    if (!component || &component->type() != type) component = &object.AddComponent(*type);
    pending_.push_back({component, &c, Pointer()});
  }

  // No parent, or null, leaves the object where it is. The parent may be a later entry or an
  // object inside a template copy, as in "car.Body", but not a component, since no component type
  // is passed.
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
  // Here "enabled" is an ordinary field: {"fields": {"enabled": true}} writes the type's field of
  // that name and leaves the component's own enabled state alone.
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

  // nlohmann::json keeps object keys sorted, so fields are set in name order, not in the order the
  // file gives them. A reader must not count on another field having been set by its position in
  // the file.
  void ReadFields(const PendingFields& p) {
    const TypeInfo& type = p.component->type();
    for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
      if (it.key() == "type") continue;
      // One push covers the complete location, such as "objects/2/components/0/speed", without the
      // leading slash, and one Pop undoes it.
      Push(p.pointer.substr(1) + "/" + it.key());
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
  const JsonDocument& document_;
  // Owns the objects until AppendSubtree moves them out, which leaves null slots but shifts
  // nothing, so createdIndex_ stays right. If the load fails, the objects still here are destroyed
  // with the loader.
  std::vector<std::unique_ptr<SceneObject>> created_;
  std::unordered_map<const SceneObject*, size_t> createdIndex_;  // where each is in created_
  std::vector<SceneObject*> entryObjects_;
  std::unordered_map<std::string, SceneObject*> ids_;
  std::vector<PendingFields> pending_;
};

}  // namespace

ObjectTree LoadObjectText(Engine& engine, std::string_view text, const std::string& fileName, bool requireSingleRoot) {
  // Kept as a named local because FileLoader holds only a reference to it and pending_ points into
  // its value.
  const JsonDocument document = ParseJsonText(std::string(text), fileName);
  return FileLoader(engine, document).Load(requireSingleRoot);
}

ObjectTree LoadObjectFile(Engine& engine, const std::filesystem::path& file, bool requireSingleRoot) {
  const JsonDocument document = ReadJsonFile(file);
  return FileLoader(engine, document).Load(requireSingleRoot);
}

}  // namespace pq
