#pragma once
// A reference to a template by resource path ("@Items/Gun" in files).

#include <string>

namespace pq {

class Template;

struct TemplateRef {
  const Template* target = nullptr;  // owned by the engine's resource cache, which outlives scenes
  std::string path;

  explicit operator bool() const { return target != nullptr; }
  friend bool operator==(const TemplateRef& a, const TemplateRef& b) { return a.target == b.target; }
};

}  // namespace pq
