// Transforms through the hierarchy, cameras, renderers with shared materials, triggers and animation.
#include <gtest/gtest.h>

#include "engine/core/Animation.h"
#include "engine/core/Camera.h"
#include "engine/core/Collider.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Screen.h"
#include "engine/core/SpriteRenderer.h"
#include "engine/core/Transform.h"
#include "tests/common/FrameStepper.h"

using namespace engine;

namespace {

// The raw components are compared, so 359.9999 degrees does not match 0 although the direction is
// the same. Where angles may come back in another form, compare rotated vectors instead, as the
// round-trip test does.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

struct SceneMathsTest : ::testing::Test {
  // Stays above frames, which takes a reference to it: members are built in declaration order.
  Player player;
  testing_support::FrameStepper frames{player, 0.02};
  // The expected numbers in the camera test depend on this 16:9 size.
  void SetUp() override { Screen::SetResolution(1280, 720); }
};

TEST_F(SceneMathsTest, WorldPlacementComposesThroughTheHierarchy) {
  Transform* parent = GameObject::Create("Parent")->transform();
  parent->set_localPosition({10, 0, 0});
  parent->set_localEulerAngles({0, 90, 0});  // local +x points to world -z
  parent->set_localScale({2, 2, 2});
  GameObject* mid = GameObject::Create("NoTransform");  // counts as the identity
  mid->SetParent(parent->gameObject(), false);
  GameObject* childGo = GameObject::Create("Child");
  childGo->SetParent(mid, false);
  Transform* child = childGo->transform();
  child->set_localPosition({1, 0, 0});

  // The local offset of 1 is scaled to 2, turned from +x to -z and then shifted by the parent:
  // (10, 0, 0) + (0, 0, -2). The object in between adds nothing.
  ExpectNear(child->position(), {10, 0, -2});
  ExpectNear(child->lossyScale(), {2, 2, 2});
  ExpectNear(child->eulerAngles(), {0, 90, 0});

  // Setting a world position solves for the local one. The offset from the parent is (0, 4, 0);
  // undoing a turn about y leaves it alone, and dividing by the scale of 2 gives (0, 2, 0).
  child->set_position({10, 4, 0});
  ExpectNear(child->localPosition(), {0, 2, 0});
  ExpectNear(child->position(), {10, 4, 0});
}

TEST_F(SceneMathsTest, ReparentingKeepsWorldPlacementOnlyWhenAsked) {
  Transform* a = GameObject::Create("A")->transform();
  a->set_localPosition({5, 5, 0});
  a->set_localEulerAngles({0, 0, 45});
  Transform* b = GameObject::Create("B")->transform();
  b->set_localPosition({-3, 1, 2});
  b->set_localEulerAngles({30, 0, 0});
  b->set_localScale({3, 3, 3});
  Transform* t = GameObject::Create("T")->transform();
  t->set_localPosition({1, 2, 3});
  t->set_localEulerAngles({10, 20, 30});
  t->gameObject()->SetParent(a->gameObject());

  // Read after the first SetParent, so the expected values hold whichever way that call treats the
  // placement.
  const Vector3 pos = t->position();
  const Vector3 euler = t->eulerAngles();
  t->gameObject()->SetParent(b->gameObject(), true);
  ExpectNear(t->position(), pos);
  ExpectNear(t->eulerAngles(), euler, 1e-2f);

  // These are the local values that were solved to hold the world placement under b. With false
  // they pass to a unchanged, so the object jumps in the world. Detaching with true then freezes
  // the new spot, which has to equal a's transform of the same local point.
  const Vector3 local = t->localPosition();
  t->gameObject()->SetParent(a->gameObject(), false);
  ExpectNear(t->localPosition(), local);
  t->gameObject()->SetParent(nullptr, true);
  ExpectNear(t->position(), a->TransformPoint(local));
}

TEST_F(SceneMathsTest, EulerAnglesRoundTrip) {
  // Pitches of 90 and 270 are the poles, where yaw and roll turn about the same axis and many
  // angle triples describe one rotation.
  const Vector3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 5, 180}, {45, 270, 90}, {90, 30, 0}, {270, 0, 0}};
  for (Vector3 e : cases) {
    SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
    const Quaternion q = Quaternion::Euler(e);
    const Quaternion back = Quaternion::Euler(q.eulerAngles());
    // Same rotation (the angles themselves may differ at the poles).
    ExpectNear(back * Vector3{1, 2, 3}, q * Vector3{1, 2, 3}, 5e-3f);
  }
  // A round trip would also pass with a mirrored convention, so these two lines pin the signs:
  // positive yaw takes +z to +x, positive pitch takes +z downwards.
  ExpectNear(Quaternion::Euler({0, 90, 0}) * Vector3{0, 0, 1}, {1, 0, 0});
  ExpectNear(Quaternion::Euler({90, 0, 0}) * Vector3{0, 0, 1}, {0, -1, 0});
}

TEST_F(SceneMathsTest, CameraProjectsWorldToViewportAndScreenToRays) {
  auto* cam = GameObject::Create("Cam")->AddComponent<Camera>();
  // Half of a 60 degree vertical field of view, which the new camera is expected to have by
  // default.
  const float tan30 = std::tan(30.0f * 3.14159265f / 180.0f);
  ExpectNear(cam->WorldToViewportPoint({0, 0, 10}), {0.5f, 0.5f, 10});
  // At depth 10 the top edge of the view lies 10 * tan30, about 5.77, above the axis. The right
  // edge is 16/9 times as far out, about 10.26. The z of the result is the depth, not a 0 to 1
  // value.
  ExpectNear(cam->WorldToViewportPoint({0, 10 * tan30, 10}), {0.5f, 1, 10});
  ExpectNear(cam->WorldToViewportPoint({10 * tan30 * 16 / 9, 0, 10}), {1, 0.5f, 10});

  cam->rect = {0.5f, 0, 0.5f, 1};  // right half of the screen
  // A point on the axis lands in the middle of the camera's rectangle: (0.5 + 0.5 / 2) * 1280 =
  // 960 across and 720 / 2 = 360 up.
  ExpectNear(cam->WorldToScreenPoint({0, 0, 4}), {960, 360, 4});

  cam->orthographic = true;
  cam->orthographicSize = 5;
  // Back to the full screen; the ray checks further down rely on it too, since (640, 360) has to
  // be the centre of the view.
  cam->rect = {0, 0, 1, 1};
  // The orthographic size is half the view's height, so y = -5 is the bottom edge and 5 * 16 / 9,
  // about 8.89, the right edge. Depth does not affect x and y here.
  ExpectNear(cam->WorldToViewportPoint({5 * 16.0f / 9, -5, 3}), {1, 0, 3});

  // A turned, moved perspective camera: a point on the ray through a screen point projects back to it.
  cam->orthographic = false;
  Transform* t = cam->gameObject()->transform();
  t->set_position({1, 2, -5});
  t->set_eulerAngles({15, -20, 5});
  const Ray ray = cam->ScreenPointToRay({300, 500});
  // The distance 7 is arbitrary, as each point on the ray shares one pixel. Only x and y are
  // compared, because off the centre the depth along the view axis is shorter than the distance
  // along the ray.
  const Vector3 screen = cam->WorldToScreenPoint(ray.GetPoint(7));
  EXPECT_NEAR(screen.x, 300, 0.05);
  EXPECT_NEAR(screen.y, 500, 0.05);
  ExpectNear(cam->ScreenPointToRay({640, 360}).direction, t->forward());
}

TEST_F(SceneMathsTest, PropertyBlocksAndOwnMaterialsStayWithTheirRenderer) {
  auto shared = std::make_shared<Material>("Sprites-Default");
  shared->properties.Set("_Alpha", 1.0f);
  auto* r1 = GameObject::Create("R1")->AddComponent<SpriteRenderer>();
  auto* r2 = GameObject::Create("R2")->AddComponent<SpriteRenderer>();
  r1->set_sharedMaterial(shared);
  r2->set_sharedMaterial(shared);

  MaterialPropertyBlock block;
  r1->GetPropertyBlock(block);
  block.Set("_Alpha", 0.25f);
  block.Set("_Frame", 3);
  r1->SetPropertyBlock(block);
  // A value in the renderer's block wins over the one in its material. The shared material is not
  // written to, so r2 still reads 1.
  EXPECT_EQ(*r1->GetEffective<float>("_Alpha"), 0.25f);
  EXPECT_EQ(*r2->GetEffective<float>("_Alpha"), 1.0f);
  EXPECT_EQ(*shared->properties.Get<float>("_Alpha"), 1.0f);
  EXPECT_FALSE(r2->HasPropertyBlock());

  // The first call gives r1 a material of its own, so later writes through this pointer must not
  // show up in the shared one or in r2.
  Material* own = r1->material();
  EXPECT_EQ(own, r1->material()) << "the copy is made once";
  own->renderQueue = 3000;
  EXPECT_EQ(own->name, "Sprites-Default (Instance)");
  EXPECT_EQ(shared->renderQueue, Material::kDefaultRenderQueue);
  EXPECT_EQ(r2->sharedMaterial(), shared);
  EXPECT_EQ(*r1->GetEffective<int>("_Frame"), 3) << "the block survives the copy";
}

struct TriggerCounter : Behaviour {
  int entered = 0;
  // The collider from the latest entry; not owned.
  Collider* last = nullptr;
  void OnTriggerEnter(Collider* other) override {
    ++entered;
    last = other;
  }
};

TEST_F(SceneMathsTest, TriggerEnterIsReportedOncePerEntry) {
  GameObject* zone = GameObject::Create("Zone");
  auto* sphere = zone->AddComponent<SphereCollider>();
  // Just one collider of the pair is made a trigger, and that is enough for both objects to be
  // told.
  sphere->isTrigger = true;
  sphere->radius = 1;
  auto* zoneCount = zone->AddComponent<TriggerCounter>();
  GameObject* mover = GameObject::Create("Mover");
  auto* box = mover->AddComponent<BoxCollider>();
  auto* moverCount = mover->AddComponent<TriggerCounter>();
  mover->transform()->set_position({5, 0, 0});

  struct Step {
    float x;
    // Running total expected after the step, not the entries during it.
    int entered;
  };
  // Outside, in, still in, out, in again.
  const Step steps[] = {{5, 0}, {1.2f, 1}, {0, 1}, {-0.8f, 1}, {3, 1}, {-1.4f, 2}};
  // At x = 1.2 the box's centre is outside the radius of 1 but its body reaches in, which counts
  // as entering. Going from 0 to -0.8 never leaves the sphere, so the total stays 1; the stop at 3
  // is what makes -1.4 a second entry.
  for (const Step& s : steps) {
    mover->transform()->set_position({s.x, 0, 0});
    frames.Step(3);  // several fixed steps in the same place
    EXPECT_EQ(zoneCount->entered, s.entered) << "at x=" << s.x;
    EXPECT_EQ(moverCount->entered, s.entered) << "at x=" << s.x;
  }
  EXPECT_EQ(zoneCount->last, box);
  EXPECT_EQ(moverCount->last, sphere);

  sphere->isTrigger = false;  // two solid volumes report nothing
  // The box goes out for a frame first, so that coming back would be a new entry if the pair still
  // reported.
  mover->transform()->set_position({5, 0, 0});
  frames.Step();
  mover->transform()->set_position({0, 0, 0});
  frames.Step();
  EXPECT_EQ(zoneCount->entered, 2);
}

TEST_F(SceneMathsTest, AnimationPlaysTheDefaultClipAtItsStateSpeed) {
  auto* anim = GameObject::Create("Anim")->AddComponent<Animation>();
  anim->AddClip(std::make_shared<AnimationClip>(AnimationClip{"idle", 1.0f, true}), "idle");
  anim->AddClip(std::make_shared<AnimationClip>(AnimationClip{"hit", 0.5f, false}), "hit");
  anim->clip = anim->GetState("idle")->clip;
  anim->GetState("idle")->speed = 2;
  frames.Step(10);  // Start plays the default clip, then 0.2 s at double speed
  EXPECT_TRUE(anim->IsPlaying("idle"));
  // 10 frames of 0.02 s at speed 2 give 0.4, so the frame in which Start runs already advances the
  // clip.
  EXPECT_NEAR(anim->GetState("idle")->time, 0.4f, 1e-4);
  ASSERT_TRUE(anim->Play("hit"));
  // 30 frames are 0.6 s, past the 0.5 s length: the time has to stop at the end, neither running
  // on nor returning to 0.
  frames.Step(30);
  EXPECT_FALSE(anim->isPlaying()) << "a clip that does not loop stops at its end";
  EXPECT_FLOAT_EQ(anim->GetState("hit")->time, 0.5f);
  // Playing a name that was never added fails by return value.
  EXPECT_FALSE(anim->Play("run"));
}

}  // namespace
