/*
 * Gives the messenger a foothold in the scene: Create builds the object, Awake keeps it across
 * loads, and each load triggers a table cleanup.
 */
#include "framework/Lua/MessengerHelper.h"

#include "engine/core/GameObject.h"
#include "framework/Lua/Messenger.h"

MessengerHelper* MessengerHelper::Create() {
  engine::GameObject* go = engine::GameObject::Create("MessengerHelper");
  return go ? go->AddComponent<MessengerHelper>() : nullptr;
}

void MessengerHelper::Awake() { engine::Object::DontDestroyOnLoad(gameObject()); }

void MessengerHelper::OnSceneLoaded(const engine::Scene&) { Messenger::Cleanup(); }
