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
GameObject* Create(std::optional<std::string> name) { return GameObject::Create(name.value_or("GameObject")); }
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
      .Property("name", &Getter<&Object::name>, &Setter<&Object::set_name>)
      .Method("GetInstanceID", &Thunk<&Object::GetInstanceID>)
      .Static("Destroy", &Thunk<&Destroy>)
      .Static("DestroyImmediate", &Thunk<&DestroyImmediate>)
      .Static("DontDestroyOnLoad", &Thunk<&DontDestroyOnLoad>);
  Class<GameObject>(L, "engine.GameObject")
      .Base<Object>()
      .Static("Create", &Thunk<&Create>)
      .Static("Find", &Thunk<&Find>)
      .Property("activeSelf", &Getter<&GameObject::activeSelf>)
      .Property("activeInHierarchy", &Getter<&GameObject::activeInHierarchy>)
      .Property("parent", &Getter<&GameObject::parent>)
      .Property("childCount", &Getter<&GameObject::childCount>)
      .Property("path", &Thunk<&Path>)
      .Method("SetActive", &Thunk<&GameObject::SetActive>)
      .Method("SetParent", &Thunk<&SetParent>)
      .Method("GetChild", &Thunk<&GameObject::GetChild>)
      .Method("FindChild", &Thunk<&GameObject::FindChild>)
      .Method("AddComponent", &Thunk<&AddComponent>)
      .Method("GetComponent", &Thunk<&GetComponent>);
  Class<Component>(L, "engine.Component").Base<Object>().Property("gameObject", &Getter<&Component::gameObject>);
  Class<Behaviour>(L, "engine.Behaviour")
      .Base<Component>()
      .Property("enabled", &Getter<&Behaviour::enabled>, &Setter<&Behaviour::set_enabled>);
  Class<Application>(L, "engine.Application")
      .Static("Quit", &Thunk<&Application::Quit>)
      .StaticProperty("persistentDataPath", &Thunk<&Application::persistentDataPath>)
      .StaticProperty("streamingAssetsPath", &Thunk<&Application::streamingAssetsPath>)
      .StaticProperty("platform", &Thunk<&Platform>)
      .StaticProperty("isMobilePlatform", &Thunk<&Application::isMobilePlatform>)
      .StaticProperty("isEditor", &Thunk<&Application::isEditor>)
      .StaticProperty("internetReachability", &Thunk<&Reachability>);
  Class<Time>(L, "engine.Time")
      .StaticProperty("deltaTime", &Thunk<&Time::deltaTime>)
      .StaticProperty("unscaledDeltaTime", &Thunk<&Time::unscaledDeltaTime>)
      .StaticProperty("time", &Thunk<&Time::time>)
      .StaticProperty("unscaledTime", &Thunk<&Time::unscaledTime>)
      .StaticProperty("timeScale", &Thunk<&Time::timeScale>, &Thunk<&Time::set_timeScale>)
      .StaticProperty("fixedDeltaTime", &Thunk<&Time::fixedDeltaTime>)
      .StaticProperty("fixedTime", &Thunk<&Time::fixedTime>)
      .StaticProperty("frameCount", &Thunk<&Time::frameCount>)
      .StaticProperty("realtimeSinceStartup", &Thunk<&Time::realtimeSinceStartup>);
  Enum(L, "engine.RuntimePlatform",
       {{"OSXEditor", 0}, {"OSXPlayer", 1}, {"WindowsPlayer", 2}, {"WindowsEditor", 7}, {"IPhonePlayer", 8},
        {"Android", 11}, {"LinuxPlayer", 13}, {"LinuxEditor", 16}});
  Enum(L, "engine.NetworkReachability",
       {{"NotReachable", 0}, {"ReachableViaCarrierDataNetwork", 1}, {"ReachableViaLocalAreaNetwork", 2}});
}

}  // namespace luabind
