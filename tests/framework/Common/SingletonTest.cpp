/*
 * Follows singletons through creation, lookup, replacement and teardown, for both the component
 * kind that lives on a game object and the plain kind. Probe classes count set-ups and tear-downs
 * in static counters, and a serial number tells a new object from an old one. The component tests
 * need a live player, since instances sit in its object tree and must outlast a scene load. The
 * last tests check the audio manager's component and the defaults of game-wide values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeldrinSettings.h"
#include "engine/core/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "framework/Common/GameManager.h"
#include "framework/Common/MonoSingleton.h"
#include "framework/Common/Singleton.h"
#include "framework/Common/URLSetting.h"
#include "framework/Launch/AudioManager.h"

namespace probes {

// Counts its set-up and tear-down calls; each instance gets a serial number so a new object is told
// apart from an old one even when it reuses the old one's memory.
class ProbeManager : public MonoSingleton<ProbeManager> {
 public:
  static inline int inits = 0;
  static inline int disposes = 0;
  static inline int made = 0;
  int serial = ++made;
  void Dispose() override { ++disposes; }

 protected:
  void Init() override { ++inits; }
};

// The same counters on the plain base, which its test uses without a player.
class PlainProbe : public Singleton<PlainProbe> {
 public:
  static inline int inits = 0;
  static inline int disposes = 0;
  static inline int made = 0;
  int serial = ++made;
  void Init() override { ++inits; }
  void Dispose() override { ++disposes; }
};

}  // namespace probes

namespace {

using probes::PlainProbe;
using probes::ProbeManager;

// Looks at root objects alone, so a second Boot made beside the first is counted, while a child of
// that name is not.
std::vector<engine::GameObject*> RootsNamed(engine::Player& player, const std::string& name) {
  std::vector<engine::GameObject*> out;
  for (engine::GameObject* root : player.GetRootGameObjects())
    if (root->name() == name) out.push_back(root);
  return out;
}

class MonoSingletonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counters are static and carry over between tests. made is left running, so serial
    // numbers do not repeat.
    ProbeManager::inits = ProbeManager::disposes = 0;
    // The scene builds nothing, so an object found after loading it was carried over.
    player.RegisterScene("Other", [] {});
  }
  engine::Player player;
};

TEST_F(MonoSingletonTest, FirstUseMakesBootAndAChildNamedAfterTheClass) {
  ProbeManager* manager = ProbeManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(ProbeManager::inits, 1);
  engine::GameObject* object = manager->gameObject();
  EXPECT_EQ(object->name(), "ProbeManager");
  ASSERT_NE(object->parent(), nullptr);
  EXPECT_EQ(object->parent()->name(), "Boot");
  EXPECT_EQ(player.GetRootGameObjects().size(), 1u);

  // Later calls answer the same instance, and both objects survive a scene load.
  EXPECT_EQ(ProbeManager::Instance(), manager);
  player.LoadScene("Other");
  player.Step();
  EXPECT_EQ(ProbeManager::Instance(), manager);
  EXPECT_NE(engine::GameObject::Find("Boot/ProbeManager"), nullptr);
  EXPECT_EQ(ProbeManager::inits, 1);
}

TEST_F(MonoSingletonTest, AnExistingBootBecomesTheParent) {
  engine::GameObject* boot = engine::GameObject::Create("Boot");
  ProbeManager* manager = ProbeManager::Instance();
  EXPECT_EQ(manager->gameObject()->parent(), boot);
  EXPECT_EQ(RootsNamed(player, "Boot").size(), 1u);
  // Managers of other types join the same Boot.
  GameManager* game = GameManager::Instance();
  EXPECT_EQ(game->gameObject()->parent(), boot);
  EXPECT_EQ(RootsNamed(player, "Boot").size(), 1u);
}

TEST_F(MonoSingletonTest, AManagerPlacedInTheSceneIsTheInstance) {
  engine::GameObject* placed = engine::GameObject::Create("Placed");
  ProbeManager* component = placed->AddComponent<ProbeManager>();
  // Adding the component runs Init at once, before Instance() is first called.
  EXPECT_EQ(ProbeManager::inits, 1);
  EXPECT_EQ(ProbeManager::Instance(), component);
  EXPECT_EQ(engine::GameObject::Find("Boot"), nullptr);
  EXPECT_EQ(player.GetRootGameObjects().size(), 1u);
  // Its object was marked to survive scene loads by the creation step.
  player.LoadScene("Other");
  player.Step();
  EXPECT_EQ(ProbeManager::Instance(), component);
}

TEST_F(MonoSingletonTest, ASecondComponentLivesAndInitsButTheFirstStaysTheInstance) {
  ProbeManager* first = engine::GameObject::Create("A")->AddComponent<ProbeManager>();
  ProbeManager* second = engine::GameObject::Create("B")->AddComponent<ProbeManager>();
  EXPECT_EQ(ProbeManager::inits, 2);
  EXPECT_EQ(ProbeManager::Instance(), first);
  player.LoadScene("Other");
  player.Step();
  EXPECT_NE(engine::GameObject::Find("B"), nullptr);
  EXPECT_EQ(engine::GameObject::Find("B")->GetComponent<ProbeManager>(), second);

  // Once the first is gone, the engine's lookup finds the second; nothing new is made.
  first->DestroySelf();
  // No frame passes after DestroySelf, so the destroyed component must already be out of the
  // lookup here.
  EXPECT_EQ(ProbeManager::Instance(), second);
  EXPECT_EQ(engine::GameObject::Find("Boot"), nullptr);
  EXPECT_EQ(ProbeManager::inits, 2);
}

TEST_F(MonoSingletonTest, DestroySelfDisposesOnceAndTheNextInstanceIsFresh) {
  // The first round asks for a new instance while the old object may still be there; the second
  // lets a frame finish the destruction first.
  for (const bool stepBetween : {false, true}) {
    SCOPED_TRACE(stepBetween ? "after a frame" : "in the same frame");
    ProbeManager::inits = ProbeManager::disposes = 0;
    ProbeManager* old = ProbeManager::Instance();
    // Copied now, because old must not be read once it has destroyed itself.
    const int oldSerial = old->serial;
    // The handle tests false once the object is gone, which a raw pointer could not show.
    engine::Handle<engine::GameObject> oldObject(old->gameObject());
    old->DestroySelf();
    EXPECT_EQ(ProbeManager::disposes, 1);
    if (stepBetween) {
      player.Step();
      EXPECT_FALSE(oldObject);
    }
    ProbeManager* fresh = ProbeManager::Instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->serial, oldSerial);
    // One Init for old and one for fresh; disposes stays at 1 because fresh is still alive.
    EXPECT_EQ(ProbeManager::inits, 2);
    EXPECT_EQ(ProbeManager::disposes, 1);
    player.Step();
    EXPECT_FALSE(oldObject);
    EXPECT_EQ(ProbeManager::Instance(), fresh);
    EXPECT_EQ(RootsNamed(player, "Boot").size(), 1u);
    // Leaves no instance for the next round; the Dispose this adds is wiped when the counters are
    // zeroed at the top of the loop.
    fresh->DestroySelf();
    player.Step();
  }
}

TEST(SingletonTest, ReleaseForgetsWithoutDisposingAndTheNextInstanceIsNew) {
  PlainProbe::inits = PlainProbe::disposes = 0;
  PlainProbe* first = PlainProbe::instance();
  // Kept as a number, since first is not to be used after Release() and a new object could reuse
  // its address.
  const int firstSerial = first->serial;
  EXPECT_EQ(PlainProbe::instance(), first);
  EXPECT_EQ(PlainProbe::inits, 1);

  PlainProbe::Release();
  EXPECT_EQ(PlainProbe::disposes, 0);
  PlainProbe* second = PlainProbe::instance();
  EXPECT_NE(second->serial, firstSerial);
  EXPECT_EQ(PlainProbe::inits, 2);
  PlainProbe::Release();
  PlainProbe::Release();  // nothing to forget: no effect
  EXPECT_EQ(PlainProbe::disposes, 0);
}

TEST(AudioManagerTest, GivesItsObjectOneAudioSource) {
  engine::Player player;
  Audio::AudioManager* made = Audio::AudioManager::Instance();
  EXPECT_EQ(made->gameObject()->name(), "AudioManager");
  EXPECT_EQ(made->gameObject()->GetComponents<engine::AudioSource>().size(), 1u);
  made->playSound("click");

  // An object that already has a source keeps just that one.
  made->DestroySelf();
  engine::GameObject* placed = engine::GameObject::Create("Sound");
  engine::AudioSource* own = placed->AddComponent<engine::AudioSource>();
  placed->AddComponent<Audio::AudioManager>();
  // Compares the pointer as well as the count: the source must be the one added before the
  // manager.
  EXPECT_EQ(placed->GetComponents<engine::AudioSource>(), std::vector<engine::AudioSource*>{own});
}

TEST(GameWideState, Defaults) {
  engine::Player player;
  GameManager* game = GameManager::Instance();
  EXPECT_TRUE(game->NeedHotUpdate);
  EXPECT_TRUE(game->GetIsOnlineGame());
  // Switching the type flips the answer, so GetIsOnlineGame() follows gameType rather than a fixed
  // value.
  game->gameType = EnumGameType::OutlineGame;
  EXPECT_FALSE(game->GetIsOnlineGame());
  // The numbers are pinned as well as the names, so reordering the enumerators fails here.
  EXPECT_EQ(static_cast<int>(EnumGameType::OutlineGame), 1);
  EXPECT_EQ(static_cast<int>(EnumGameType::OnlineGame), 2);

  EXPECT_EQ(URLSetting::START_UP_URL(), std::string("http://") + veldrin::settings::kStartupHost +
                                            ":8020/gameapi/app/tavrel/api/app_version/checkgame/");
  EXPECT_TRUE(URLSetting::REPORT_ERROR_URL.empty());
  EXPECT_TRUE(URLSetting::NOTICE_URL.empty());
}

}  // namespace
