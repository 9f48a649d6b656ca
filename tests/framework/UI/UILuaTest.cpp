// The visual components and render helpers as the scripts reach them.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/SpriteRenderer.h"
#include "engine/core/Transform.h"
#include "tests/common/TempDir.h"
#include "tests/framework/Lua/LuaFixture.h"

namespace {

// Runs script chunks against the host's UI classes and checks the outcome from both sides: C++
// looks at the engine objects, and Eval returns the value of a script expression as text. Results
// are stored in script globals, because a local ends with its chunk and a later Run or Eval could
// not reach it. Frames are stepped between chunks where triggers or destruction need them.
class UILuaTest : public LuaFixture {};

TEST_F(UILuaTest, ScriptsDriveHelpersWithPlainNumbers) {
  Run(R"(
    local B = host.BattleUtils
    unit = host.engine.GameObject.Create("Unit")
    B.SetLocalPosition(unit.transform, 1, 2, 3)
    B.SetLocalEulerAngles(unit.transform, 0, 0, 90)
    renderer = unit:AddComponent("SpriteRenderer")
    B.SetRendererMaterialPropertyBlockFloat(renderer, "_Alpha", 0.5)
    B.SetRendererMaterialPropertyBlockColor(renderer, "_Tint", host.engine.Color(1, 0.5, 0, 1))
    B.SetAllLayer(unit, 5)
    cam = host.engine.GameObject.Create("Cam"):AddComponent("Camera")
    vx, vy, vz = B.WorldToViewportPoint(cam, 0, 0, 4)
    renderer.material.renderQueue = 3100
  )");
  // The object is found by the name the script gave it, so the checks below read engine state and
  // not the script's view of it.
  engine::GameObject* unit = engine::GameObject::Find("Unit");
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->transform()->localPosition(), (engine::Vector3{1, 2, 3}));
  auto* r = unit->GetComponent<engine::SpriteRenderer>();
  EXPECT_EQ(*r->GetEffective<float>("_Alpha"), 0.5f);
  EXPECT_EQ(*r->GetEffective<engine::Color>("_Tint"), (engine::Color{1, 0.5f, 0, 1}));
  // Read through material() because the script wrote the queue through the renderer's material
  // property.
  EXPECT_EQ(r->material()->renderQueue, 3100);
  EXPECT_EQ(unit->layer(), 5);
  // The script receives three separate numbers instead of a vector. The depth is a float, so it
  // prints as 4.0, while the integer layer below prints as 5.
  EXPECT_EQ(Eval("vx .. ' ' .. vy .. ' ' .. vz"), "0.5 0.5 4.0");
  EXPECT_EQ(Eval("unit.layer"), "5");
}

TEST_F(UILuaTest, ScriptsDriveEffectsCallbacksAndSeeDestroyedObjects) {
  Run(R"(
    local go = host.engine.GameObject.Create("Fx")
    go:AddComponent("SpriteRenderer")
    fx = go:AddComponent("MySpriteEffect")
    fx.SpriteFrames = { host.engine.GameObject.Find("Fx"):GetComponent("SpriteRenderer").sprite }
    fx:Init(true)
    fx:Play()
    fx.FPS = 10

    zone = host.engine.GameObject.Create("Zone")
    zone:AddComponent("SphereCollider").isTrigger = true
    hits = {}
    zone:AddComponent("ColliderCmp").onTriggerEnterCallback = function(c) hits[#hits + 1] = c.gameObject.name end
    ball = host.engine.GameObject.Create("Ball")
    ball:AddComponent("BoxCollider")

    button = host.engine.GameObject.Create("Btn"):AddComponent("UIScaleButton")
    button.durationStartTime = 0.5
    presses = 0
    button.onPressed:AddListener(function() presses = presses + 1 end)
    drag = host.engine.GameObject.Create("Drag"):AddComponent("UIDrag")
    drag.dragClickCallback = function() clicked = true end
  )");
  // The renderer was never given a sprite, so the script's list holds only nil and counts as
  // empty. Play still sets IsPlaying. The rate was assigned as 10 but comes back as a float, hence
  // 10.0.
  EXPECT_EQ(Eval("fx.FrameCount .. ' ' .. tostring(fx.IsPlaying) .. ' ' .. tostring(fx.Loop) .. ' ' .. fx.FPS"),
            "0 true true 10.0");
  // Ball and zone both sit at the origin and overlap. Two frames together still report a single
  // entry.
  stepper.Step(2);
  EXPECT_EQ(Eval("#hits .. ' ' .. tostring(hits[1])"), "1 Ball");
  EXPECT_EQ(Eval("button.durationStartTime .. ' ' .. tostring(button.scaleable) .. ' ' .. tostring(button.isDown)"),
            "0.5 true false");

  Run("host.engine.Object.Destroy(ball)");
  EXPECT_EQ(Eval("host.EngineObjectExtention.IsNull(ball)"), "false");
  stepper.Step();
  // The script never cleared its variable, so the helper has to look at the object behind it;
  // before the step the same call gave false.
  EXPECT_EQ(Eval("host.EngineObjectExtention.IsNull(ball)"), "true");
  EXPECT_EQ(Eval("host.EngineObjectExtention.IsNull(nil)"), "true");
  EXPECT_EQ(Eval("host.EngineObjectExtention.IsNull(zone)"), "false");
}

TEST_F(UILuaTest, ScriptsWriteASnapshot) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "ui.svg").string();
  Run("ok, why = host.engine.Snapshot('" + path + "', 640, 360)");
  EXPECT_EQ(Eval("ok"), "true");
  EXPECT_TRUE(std::filesystem::exists(path));
  // No size is passed, and the call still gets as far as the write error, so the size is optional
  // for scripts. Both globals are assigned again, so the checks below see this call's result.
  Run("ok, why = host.engine.Snapshot('" + (dir.path() / "no" / "such" / "dir.svg").string() + "')");
  EXPECT_EQ(Eval("ok"), "false");
  EXPECT_NE(Eval("why").find("cannot write"), std::string::npos);
}

}  // namespace
