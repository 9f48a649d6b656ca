// AssetBundleBuilder: writes the bundle container (a zip archive, doc/bundle.md) from named entries.
// The output is deterministic: entries sorted by name, deflated at a fixed level, fixed time stamps and
// attributes, so the same entries always give the same bytes.
// Build answers an empty vector when libzip fails (out of memory); the reason goes into `error`.
// Any thread (no shared state).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AssetBundleBuilder {
 public:
  // Adds or replaces an entry.
  void Add(std::string name, std::vector<std::uint8_t> bytes) { entries_[std::move(name)] = std::move(bytes); }
  void Add(std::string name, std::string_view text) {
    Add(std::move(name), std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  bool empty() const { return entries_.empty(); }

  std::vector<std::uint8_t> Build(std::string* error = nullptr) const;

 private:
  std::map<std::string, std::vector<std::uint8_t>> entries_;
};

}  // namespace engine
