// Texture: an image asset (".png", ".jpg", ".jpeg", ".tga", ".bmp"); the headless engine keeps the
// encoded file bytes and never decodes pixels. Empty once destroyed. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"

namespace engine {

class Texture : public Asset {
 public:
  Texture(std::string name, std::vector<std::uint8_t> bytes) : Asset(std::move(name)), bytes_(std::move(bytes)) {}

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 protected:
  void ReleaseContent() override { std::vector<std::uint8_t>().swap(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace engine
