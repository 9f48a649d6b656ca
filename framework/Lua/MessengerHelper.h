// MessengerHelper: the behaviour on the "MessengerHelper" scene object that the messenger creates for
// itself. The object survives scene loads; after each scene load the helper calls Messenger::Cleanup(),
// so every event not marked permanent loses its listeners. Main thread only.
#pragma once

#include "engine/core/Behaviour.h"

class MessengerHelper : public engine::Behaviour {
 public:
  // Creates the "MessengerHelper" object with this behaviour in the current player's scene.
  static MessengerHelper* Create();

 protected:
  void Awake() override;
  void OnSceneLoaded(const engine::Scene& scene) override;
};
