// Plain-number setters, layers, destroyed objects, trigger callbacks and the renderer listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/SpriteRenderer.h"
#include "framework/UI/BattleUtils.h"
#include "framework/UI/ColliderCmp.h"
#include "framework/UI/EngineObjectExtention.h"
#include "framework/UI/GetRenders.h"
#include "tests/common/FrameStepper.h"

namespace {

// Checks the BattleUtils setters, the null test for engine objects, trigger callbacks and the
// renderer listing against live engine objects. Setter results are read back straight after the
// call. Destruction, trigger entries and the listing need the fixture's frames to be stepped
// first, 0.02 s each. The player must stay declared before the stepper, since members are built in
// declaration order and the stepper is built from the player.
struct RenderHelpersTest : ::testing::Test {
  engine::Player player;
  testing_support::FrameStepper frames{player, 0.02};
};

TEST_F(RenderHelpersTest, PropertySettersChangeOnlyTheirRendererAndKeepItsOtherValues) {
  auto shared = std::make_shared<engine::Material>("Shared");
  // The material holds this one property, which serves as the fallback value for both renderers
  // and lets the size check below notice any write that lands in the material.
  shared->properties.Set("_Glow", 1.0f);
  auto* a = engine::GameObject::Create("A")->AddComponent<engine::SpriteRenderer>();
  auto* b = engine::GameObject::Create("B")->AddComponent<engine::SpriteRenderer>();
  a->set_sharedMaterial(shared);
  b->set_sharedMaterial(shared);

  BattleUtils::SetRendererMaterialPropertyBlockFloat(*a, "_Glow", 0.5f);
  BattleUtils::SetRendererMaterialPropertyBlockColor2(*a, "_Tint", 1, 0, 0, 1);
  BattleUtils::SetRendererMaterialPropertyBlockInt(*b, "_Frame", 7);
  BattleUtils::SetRendererMaterialPropertyBlockVector2(*a, "_Uv", 1, 2, 3, 4);
  engine::Matrix4x4 m = engine::Matrix4x4::identity();
  BattleUtils::SetRendererMaterialPropertyBlockMaterix(*a, "_M", m);

  // A renderer's own value wins over the material's. Four more values of other types may be
  // written after _Glow, yet 0.5 must still be there: each setter has to add to what the renderer
  // already holds instead of replacing it.
  EXPECT_EQ(*a->GetEffective<float>("_Glow"), 0.5f);
  EXPECT_EQ(*a->GetEffective<engine::Color>("_Tint"), (engine::Color{1, 0, 0, 1}));
  EXPECT_EQ(*a->GetEffective<engine::Vector4>("_Uv"), (engine::Vector4{1, 2, 3, 4}));
  EXPECT_EQ(*a->GetEffective<engine::Matrix4x4>("_M"), m);
  // Only b was given _Frame and the material does not define it, so the lookup on a finds nothing
  // and returns null.
  EXPECT_EQ(a->GetEffective<int>("_Frame"), nullptr);
  EXPECT_EQ(*b->GetEffective<float>("_Glow"), 1.0f) << "the other renderer still sees the material";
  EXPECT_EQ(*b->GetEffective<int>("_Frame"), 7);
  EXPECT_EQ(*shared->properties.Get<float>("_Glow"), 1.0f);
  EXPECT_EQ(shared->properties.size(), 1u) << "the material is never written";
  // Still the same material object, so the setters did not give the renderer a private copy, as
  // happens in the renderer listing test below.
  EXPECT_EQ(a->sharedMaterial(), shared);
}

TEST_F(RenderHelpersTest, TransformAnimationAndViewportSetters) {
  engine::GameObject* go = engine::GameObject::Create("Unit");
  engine::Transform* t = go->transform();
  BattleUtils::SetLocalPosition(*t, 1, 2, 3);
  BattleUtils::SetLocalScale(*t, 2, 2, 2);
  BattleUtils::SetLocalEulerAngles(*t, 0, 90, 0);
  EXPECT_EQ(t->localPosition(), (engine::Vector3{1, 2, 3}));
  EXPECT_EQ(t->localScale(), (engine::Vector3{2, 2, 2}));
  EXPECT_NEAR(t->localEulerAngles().y, 90, 1e-3);

  auto* anim = go->AddComponent<engine::Animation>();
  anim->AddClip(std::make_shared<engine::AnimationClip>(engine::AnimationClip{"walk", 1, true}), "walk");
  BattleUtils::SetAnimationSpeed(*anim, 3);  // no default clip yet: nothing
  EXPECT_EQ(anim->GetState("walk")->speed, 1);
  // The speed setter reaches the state through the default clip, so the first call left the speed
  // at 1 and the same call works once a clip is assigned.
  anim->clip = anim->GetState("walk")->clip;
  BattleUtils::SetAnimationSpeed(*anim, 3);
  EXPECT_EQ(anim->GetState("walk")->speed, 3);

  auto* cam = engine::GameObject::Create("Cam")->AddComponent<engine::Camera>();
  // The camera is unmoved, so a point 5 units straight ahead lands in the middle of the view, 0.5
  // by 0.5, and z carries the distance of 5.
  const engine::Vector3 v = BattleUtils::WorldToViewportPoint(*cam, 0, 0, 5);
  EXPECT_NEAR(v.x, 0.5, 1e-5);
  EXPECT_NEAR(v.y, 0.5, 1e-5);
  EXPECT_NEAR(v.z, 5, 1e-5);
}

TEST_F(RenderHelpersTest, SetAllLayerSkipsInactiveDescendants) {
  engine::GameObject* root = engine::GameObject::Create("Root");
  auto child = [](const char* name, engine::GameObject* parent) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->SetParent(parent);
    // Layer 3 differs from the 8 applied later, so an object that was skipped can be told from one
    // that was reached.
    go->set_layer(3);
    return go;
  };
  engine::GameObject* on = child("On", root);
  engine::GameObject* deep = child("Deep", on);
  engine::GameObject* off = child("Off", root);
  // This object is never switched off itself. It keeps layer 3 only because its parent is
  // inactive, which shows that the walk does not go below an inactive object.
  engine::GameObject* underOff = child("UnderOff", off);
  off->SetActive(false);
  BattleUtils::SetAllLayer(*root, 8);
  EXPECT_EQ(root->layer(), 8);
  EXPECT_EQ(on->layer(), 8);
  EXPECT_EQ(deep->layer(), 8);
  EXPECT_EQ(off->layer(), 3);
  EXPECT_EQ(underOff->layer(), 3);
}

TEST_F(RenderHelpersTest, IsNullSeesDestroyedObjects) {
  engine::GameObject* go = engine::GameObject::Create("Doomed");
  // Handles are taken while both objects live, so that they can be asked again after the frame
  // without using the raw pointer.
  engine::Handle<engine::GameObject> h(go);
  engine::Handle<engine::SpriteRenderer> r(go->AddComponent<engine::SpriteRenderer>());
  EXPECT_TRUE(EngineObjectExtention::IsNull(static_cast<engine::Object*>(nullptr)));
  EXPECT_FALSE(EngineObjectExtention::IsNull(go));
  engine::Object::Destroy(go);
  EXPECT_FALSE(EngineObjectExtention::IsNull(h)) << "destruction takes effect at the end of the frame";
  frames.Step();
  EXPECT_TRUE(EngineObjectExtention::IsNull(h));
  // Only the game object was passed to Destroy; its component goes with it.
  EXPECT_TRUE(EngineObjectExtention::IsNull(r));
}

TEST_F(RenderHelpersTest, ColliderCmpForwardsEachEntry) {
  engine::GameObject* zone = engine::GameObject::Create("Zone");
  zone->AddComponent<engine::BoxCollider>()->isTrigger = true;
  auto* cmp = zone->AddComponent<ColliderCmp>();
  std::vector<std::string> entered;
  cmp->onTriggerEnterCallback = [&](engine::Collider* c) { entered.push_back(c->name()); };
  engine::GameObject* ball = engine::GameObject::Create("Ball");
  ball->AddComponent<engine::SphereCollider>();
  ball->transform()->set_position({0.9f, 0, 0});
  frames.Step(3);
  // Moving away ends the overlap. Three frames inside and two outside must still give a single
  // entry, so the callback runs once per entry and not once per frame.
  ball->transform()->set_position({3, 0, 0});
  frames.Step(2);
  EXPECT_EQ(entered, (std::vector<std::string>{"Ball"}));
}

TEST_F(RenderHelpersTest, GetRendersListsEveryRendererInOneMessageAndLiftsTheirQueues) {
  std::vector<std::string> lines;
  engine::Console::set_printing(false);
  const int id = engine::Console::AddLogListener([&](std::string_view text, std::string_view, engine::LogType type) {
    // Other log types are ignored, so the exact comparison below covers plain messages only.
    if (type == engine::LogType::Log) lines.emplace_back(text);
  });
  auto shared = std::make_shared<engine::Material>("Shared");
  engine::GameObject* root = engine::GameObject::Create("Hero");
  auto* body = root->AddComponent<engine::SpriteRenderer>();
  body->set_sharedMaterial(shared);
  engine::GameObject* weapon = engine::GameObject::Create("Weapon");
  weapon->SetParent(root);
  auto* blade = weapon->AddComponent<engine::SpriteRenderer>();
  blade->set_sharedMaterial(shared);
  weapon->SetActive(false);  // inactive ones are listed too
  // Added last, when the hierarchy is complete, since the listing covers whatever renderers exist
  // when it runs during the next frame.
  root->AddComponent<GetRenders>();
  frames.Step();
  // The listener writes into a local vector, so it has to be gone before the test returns.
  engine::Console::RemoveLogListener(id);
  engine::Console::set_printing(true);

  // One entry with a line break inside: both renderers share a single message, the parent's before
  // the child's.
  EXPECT_EQ(lines, (std::vector<std::string>{"Hero Hero SpriteRenderer\nWeapon Weapon SpriteRenderer"}));
  EXPECT_EQ(body->material()->renderQueue, GetRenders::kRenderQueue);
  EXPECT_EQ(blade->material()->renderQueue, GetRenders::kRenderQueue);
  EXPECT_NE(body->sharedMaterial(), blade->sharedMaterial()) << "each has its own copy";
  // Both renderers began with this material. The raised queue went to their own copies, so
  // anything else using the shared one would keep the default.
  EXPECT_EQ(shared->renderQueue, engine::Material::kDefaultRenderQueue);
}

}  // namespace
