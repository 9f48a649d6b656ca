/*
 * Checks how game objects are found, ordered and carried across scene loads. Recorder components
 * write their callbacks, prefixed with a tag, into one shared journal, and the tests compare that
 * journal with an exact sequence. Scenes are registered as functions that build their objects, and
 * a load runs at once when asked for between frames but waits for the end of the frame when asked
 * for inside one. Tests clear the journal just before the action of interest, which drops the
 * Awake entries from setup.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "tests/common/FrameStepper.h"
#include "tests/engine/core/Recorder.h"

using namespace engine;
using enginetest::Journal;
using enginetest::Recorder;

namespace {

struct SceneTest : ::testing::Test {
  // Declared before the player so that it is destroyed after it; recorders are given a pointer to
  // it.
  Journal journal;
  Player player{"Launch"};
  testing_support::FrameStepper frames{player};

  Recorder* Add(GameObject* go, const std::string& tag) {
    // The statics have to be set before AddComponent, because Awake is already journalled under
    // the tag while the component is being added.
    Recorder::nextJournal = &journal;
    Recorder::nextTag = tag;
    return go->AddComponent<Recorder>();
  }
};

TEST_F(SceneTest, FindByPathByNameAndByType) {
  GameObject* root = GameObject::Create("UIRoot");
  GameObject* layer = GameObject::Create("LuanchLayer");
  layer->SetParent(root);
  GameObject* hidden = GameObject::Create("Hidden");
  hidden->SetParent(layer);
  hidden->SetActive(false);
  Add(hidden, "h");

  EXPECT_EQ(GameObject::Find("UIRoot/LuanchLayer"), layer);
  EXPECT_EQ(GameObject::Find("/UIRoot/LuanchLayer"), layer);
  EXPECT_EQ(GameObject::Find("LuanchLayer"), layer);
  EXPECT_EQ(GameObject::Find("LuanchLayer/Hidden"), nullptr) << "a path starts at a root";
  EXPECT_EQ(GameObject::Find("Hidden"), nullptr) << "inactive objects are not found";
  EXPECT_EQ(root->FindChild("LuanchLayer/Hidden"), hidden) << "relative lookups see inactive children";
  EXPECT_EQ(root->FindChild("Nope"), nullptr);
  EXPECT_EQ(hidden->path(), "UIRoot/LuanchLayer/Hidden");
  EXPECT_EQ(Object::FindObjectOfType<Recorder>(), nullptr);
  hidden->SetActive(true);
  EXPECT_EQ(Object::FindObjectOfType<Recorder>(), hidden->GetComponent<Recorder>());
  // hidden already sits below layer, so the move is refused with false.
  EXPECT_FALSE(layer->SetParent(hidden)) << "no cycles";
}

TEST_F(SceneTest, ChildrenKeepTheirOrder) {
  GameObject* layer = GameObject::Create("Layer");
  GameObject* a = GameObject::Create("A");
  GameObject* b = GameObject::Create("B");
  a->SetParent(layer);
  b->SetParent(layer);
  EXPECT_EQ(layer->GetChild(0), a);
  EXPECT_EQ(b->GetSiblingIndex(), 1);
  // The order goes from A, B to B, A, moving A without changing its parent.
  a->SetAsLastSibling();
  EXPECT_EQ(layer->GetChild(1), a);
  a->SetParent(nullptr);
  EXPECT_EQ(layer->childCount(), 1);
  EXPECT_EQ(a->parent(), nullptr);
}

TEST_F(SceneTest, LoadingASceneKeepsOnlySurvivorsThenCallsSceneLoaded) {
  // A handle, unlike a raw pointer, can still be tested after its object is destroyed.
  Handle<GameObject> plain = GameObject::Create("Plain");
  GameObject* boot = GameObject::Create("Boot");
  Object::DontDestroyOnLoad(boot);
  GameObject* manager = GameObject::Create("Manager");
  manager->SetParent(boot);
  Add(manager, "m");
  GameObject* doomedRoot = GameObject::Create("DoomedRoot");
  GameObject* keptChild = GameObject::Create("KeptChild");
  keptChild->SetParent(doomedRoot);
  Add(keptChild, "k");
  // Marked while it is still a child of a root that is not kept, so the load has to detach it
  // before destroying that root.
  Object::DontDestroyOnLoad(keptChild);
  Add(doomedRoot, "d");

  player.RegisterScene("Game", [this] { Add(GameObject::Create("GameRoot"), "g"); });
  std::vector<std::string> heard;
  player.AddSceneLoadedListener([&](const Scene& s) { heard.push_back(s.name); });
  journal.clear();
  player.LoadScene("Game");

  EXPECT_FALSE(plain);
  EXPECT_EQ(GameObject::Find("DoomedRoot"), nullptr);
  EXPECT_NE(GameObject::Find("Boot/Manager"), nullptr);
  ASSERT_NE(GameObject::Find("KeptChild"), nullptr);
  EXPECT_EQ(GameObject::Find("KeptChild")->parent(), nullptr) << "a survivor under a doomed root becomes a root";
  EXPECT_EQ(player.activeScene().name, "Game");
  // Old objects go before the new scene is built, and listeners hear of it only after that,
  // survivors ahead of newcomers. m and k show neither OnDestroy nor a second Awake.
  EXPECT_EQ(journal, (Journal{"d.OnDestroy", "g.Awake", "m.OnSceneLoaded:Game", "k.OnSceneLoaded:Game",
                              "g.OnSceneLoaded:Game"}));
  EXPECT_EQ(heard, (std::vector<std::string>{"Game"}));
}

TEST_F(SceneTest, ALoadAskedForDuringALoadFollowsIt) {
  player.RegisterScene("A", [this] { Add(GameObject::Create("InA"), "a"); });
  player.RegisterScene("B", [this] { Add(GameObject::Create("InB"), "b"); });
  player.AddSceneLoadedListener([this](const Scene& s) {
    // The listener hears B's load as well; without the name check it would ask for B again each
    // time.
    if (s.name == "A") player.LoadScene("B");
  });
  journal.clear();
  player.LoadScene("A");
  EXPECT_EQ(player.activeScene().name, "B");
  // A is completed and announced before B replaces it, and the outer LoadScene returns with B
  // active.
  EXPECT_EQ(journal, (Journal{"a.Awake", "a.OnSceneLoaded:A", "a.OnDestroy", "b.Awake", "b.OnSceneLoaded:B"}));
}

TEST_F(SceneTest, ALoadRequestedInAFrameHappensAtItsEnd) {
  auto* r = Add(GameObject::Create("Old"), "o");
  // A delay of 0 fires within the coming frame, so the request arrives while the frame is running.
  // The old object still gets its Update and LateUpdate before it is destroyed. "Next" was never
  // registered and loads as an empty scene.
  r->Invoke([this] { player.LoadScene("Next"); }, 0);
  journal.clear();
  frames.Step();
  EXPECT_EQ(journal, (Journal{"o.Start", "o.Update", "o.LateUpdate", "o.OnDestroy"}));
  EXPECT_EQ(player.activeScene().name, "Next");
  EXPECT_EQ(player.objectCount(), 0u);
}

}  // namespace
