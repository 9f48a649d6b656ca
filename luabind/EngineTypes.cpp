#include "luabind/EngineTypes.h"

#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "luabind/ClassBuilder.h"
#include "luabind/Thunk.h"

namespace luabind {

namespace {
using engine::Application;
using engine::Behaviour;
using engine::Component;
using engine::GameObject;
using engine::Object;
using engine::Time;

void Destroy(Object* obj, std::optional<double> delay) { Object::Destroy(obj, delay.value_or(0)); }
void DestroyImmediate(Object* obj) { Object::DestroyImmediate(obj); }
void DontDestroyOnLoad(Object* obj) { Object::DontDestroyOnLoad(obj); }
GameObject* Create(const std::optional<std::string>& name) { return GameObject::Create(name.value_or("GameObject")); }
GameObject* Find(std::string_view nameOrPath) { return GameObject::Find(nameOrPath); }
bool SetParent(GameObject& go, GameObject* parent, std::optional<bool> stays) {
  return go.SetParent(parent, stays.value_or(true));
}
std::string Path(const GameObject& go) { return go.path(); }
Component* AddComponent(GameObject& go, std::string_view typeName) { return go.AddComponent(typeName); }
Component* GetComponent(const GameObject& go, std::string_view typeName) {
  for (Component* c : go.GetComponents<Component>()) {
    const TypeInfo* t = detail::FindDynamicType(typeid(*c));
    std::string_view registered = t ? std::string_view(t->name) : std::string_view();
    std::size_t dot = registered.rfind('.');
    std::string_view shortName = dot == std::string_view::npos ? registered : registered.substr(dot + 1);
    if (!registered.empty() && (registered == typeName || shortName == typeName)) return c;
  }
  return nullptr;
}
int Platform() { return static_cast<int>(Application::platform()); }
int Reachability() { return static_cast<int>(Application::internetReachability()); }
}  // namespace

void RegisterEngineTypes(lua_State* L) {
  Class<Object>(L, "engine.Object")
      .Property<&Object::name, &Object::set_name>("name")
      .Method<&Object::GetInstanceID>("GetInstanceID")
      .Static<&Destroy>("Destroy")
      .Static<&DestroyImmediate>("DestroyImmediate")
      .Static<&DontDestroyOnLoad>("DontDestroyOnLoad");
  Class<GameObject>(L, "engine.GameObject")
      .Base<Object>()
      .Static<&Create>("Create")
      .Static<&Find>("Find")
      .Property<&GameObject::activeSelf>("activeSelf")
      .Property<&GameObject::activeInHierarchy>("activeInHierarchy")
      .Property<&GameObject::parent>("parent")
      .Property<&GameObject::childCount>("childCount")
      .Property<&Path>("path")
      .Method<&GameObject::SetActive>("SetActive")
      .Method<&SetParent>("SetParent")
      .Method<&GameObject::GetChild>("GetChild")
      .Method<&GameObject::FindChild>("FindChild")
      .Method<&AddComponent>("AddComponent")
      .Method<&GetComponent>("GetComponent");
  Class<Component>(L, "engine.Component").Base<Object>().Property<&Component::gameObject>("gameObject");
  Class<Behaviour>(L, "engine.Behaviour")
      .Base<Component>()
      .Property<&Behaviour::enabled, &Behaviour::set_enabled>("enabled");
  Class<Application>(L, "engine.Application")
      .Static<&Application::Quit>("Quit")
      .StaticProperty<&Application::persistentDataPath>("persistentDataPath")
      .StaticProperty<&Application::streamingAssetsPath>("streamingAssetsPath")
      .StaticProperty<&Platform>("platform")
      .StaticProperty<&Application::isMobilePlatform>("isMobilePlatform")
      .StaticProperty<&Application::isEditor>("isEditor")
      .StaticProperty<&Reachability>("internetReachability");
  Class<Time>(L, "engine.Time")
      .StaticProperty<&Time::deltaTime>("deltaTime")
      .StaticProperty<&Time::unscaledDeltaTime>("unscaledDeltaTime")
      .StaticProperty<&Time::time>("time")
      .StaticProperty<&Time::unscaledTime>("unscaledTime")
      .StaticProperty<&Time::timeScale, &Time::set_timeScale>("timeScale")
      .StaticProperty<&Time::fixedDeltaTime>("fixedDeltaTime")
      .StaticProperty<&Time::fixedTime>("fixedTime")
      .StaticProperty<&Time::frameCount>("frameCount")
      .StaticProperty<&Time::realtimeSinceStartup>("realtimeSinceStartup");
  Enum(L, "engine.RuntimePlatform",
       {{"OSXEditor", 0},
        {"OSXPlayer", 1},
        {"WindowsPlayer", 2},
        {"WindowsEditor", 7},
        {"IPhonePlayer", 8},
        {"Android", 11},
        {"LinuxPlayer", 13},
        {"LinuxEditor", 16}});
  Enum(L, "engine.NetworkReachability",
       {{"NotReachable", 0}, {"ReachableViaCarrierDataNetwork", 1}, {"ReachableViaLocalAreaNetwork", 2}});
}

}  // namespace luabind
