// Scene objects seen from Lua: identity, destruction through handles, registered component types.
#include <gtest/gtest.h>

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "luabind/Luabind.h"
#include "tests/common/FrameStepper.h"
#include "tests/common/LuaTestSupport.h"

using luabind::LuaEnv;
using luabind::LuaException;

namespace {

// The initial 3 is what a script reads before it writes, which tells a working getter from a zero.
struct Mover : engine::Behaviour {
  int speed = 3;
};

class EngineTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Brings in Behaviour's own members, such as enabled, which Mover then inherits through Base.
    luabind::RegisterEngineTypes(env.State());
    luabind::Class<Mover>(env.State(), "Test.Mover")
        .Base<engine::Behaviour>()
        .Property("speed", &luabind::Getter<&Mover::speed>, &luabind::Setter<&Mover::speed>);
    // A registration separate from the Lua class: AddComponent and GetComponent look up "Mover",
    // while tostring and error texts show "Test.Mover".
    engine::ComponentRegistry::Register<Mover>("Mover");
  }
  std::string ErrorOf(const std::string& chunk) {
    return testing_support::WithoutPosition(testing_support::ErrorOf(env, chunk));
  }

  // Members are destroyed in reverse order, so the Lua environment goes first, while the player
  // its scene objects belong to still exists.
  engine::Player player{"Main"};
  testing_support::FrameStepper frames{player};
  LuaEnv env;
};

TEST_F(EngineTypes, ObjectsKeepIdentityAndComponentsTheirType) {
  env.DoString(R"(
    local GameObject = host.engine.GameObject
    go = GameObject.Create('Boot')
    assert(rawequal(GameObject.Find('Boot'), go))
    local child = GameObject.Create('XLuaManager')
    child:SetParent(go)
    assert(rawequal(child.parent, go) and go.childCount == 1 and child.path == 'Boot/XLuaManager')
    assert(rawequal(go:GetChild(0), child) and rawequal(go:FindChild('XLuaManager'), child))
    mover = go:AddComponent('Mover')
    assert(tostring(mover):find('^Test.Mover'))
    assert(mover.speed == 3 and mover.enabled == true)   -- own and inherited properties
    mover.speed = 8
    mover.enabled = false
    assert(rawequal(go:GetComponent('Mover'), mover) and rawequal(mover.gameObject, go))
    assert(go:GetComponent('Nothing') == nil and go:AddComponent('Nothing') == nil)
    assert(go.name == 'Boot')
    go.name = 'Boot2'
  )");
  // Finding the object by its new name shows that the script's rename reached the host object.
  engine::GameObject* go = engine::GameObject::Find("Boot2");
  ASSERT_NE(go, nullptr);
  Mover* m = go->GetComponent<Mover>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->speed, 8);
  EXPECT_FALSE(m->enabled());
}

TEST_F(EngineTypes, DestroyedSceneObjectsRaiseInsteadOfDangling) {
  env.DoString(R"(
    go = host.engine.GameObject.Create('Doomed')
    mover = go:AddComponent('Mover')
    host.engine.Object.Destroy(go)
    assert(go.name == 'Doomed')   -- destruction takes effect at the end of the frame
  )");
  // Destroy only marks the object; the end of this frame carries it out, and the component goes
  // with its object.
  frames.Step(1);
  EXPECT_EQ(ErrorOf("return go.name"), "attempt to use a destroyed engine.GameObject");
  EXPECT_EQ(ErrorOf("go:SetActive(true)"), "attempt to use a destroyed engine.GameObject");
  EXPECT_EQ(ErrorOf("return mover.speed"), "attempt to use a destroyed Test.Mover");
  // A dead handle is refused as an argument too, not just as the object a member is called on.
  EXPECT_EQ(ErrorOf("host.engine.Object.Destroy(mover)"), "attempt to use a destroyed Test.Mover");
  env.DoString("assert(host.engine.GameObject.Find('Doomed') == nil)");
  // Destroyed while Lua still holds it, also when the memory is long gone.
  env.DoString("other = host.engine.GameObject.Create('Other')");
  // Needs no frame step, unlike Destroy. The full collection that follows must not disturb the
  // handle still held in "other".
  engine::Object::DestroyImmediate(engine::GameObject::Find("Other"));
  env.FullGc();
  EXPECT_EQ(ErrorOf("other:GetChild(0)"), "attempt to use a destroyed engine.GameObject");
}

TEST_F(EngineTypes, ApplicationAndTime) {
  // Three frames run first, so that frameCount has reached 3 and deltaTime is above zero when the
  // script looks.
  frames.Step(3);
  env.DoString(R"(
    local Time, Application = host.engine.Time, host.engine.Application
    assert(Time.frameCount >= 3 and Time.deltaTime > 0)
    Time.timeScale = 0.5
    assert(Time.timeScale == 0.5)
    Time.timeScale = 1
    assert(Application.platform == host.engine.RuntimePlatform.LinuxPlayer or Application.platform >= 0)
    Application.Quit()
  )");
  // The script has asked to quit; these frames give the player the chance to act on it.
  frames.Step(2);
  EXPECT_TRUE(player.hasQuit());
}

}  // namespace
