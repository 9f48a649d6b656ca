// StoreCommonSdk: store pages. OpenReviewPage answers once, on the main thread, whether the page opened.
#pragma once

#include <functional>
#include <string>

namespace engine::platform {

class StoreCommonSdk {
 public:
  virtual ~StoreCommonSdk() = default;
  virtual void OpenReviewPage(const std::string& gameId, std::function<void(bool opened)> done) = 0;
};

}  // namespace engine::platform
