// Templates: building a tree, component fields of every kind, references inside the tree,
// nested templates, and the errors that content can hold.
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Object.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "tests/engine/EngineFixture.h"

namespace {
// The defaults differ from the values the dialog test expects, so a field that was not read shows
// up as its default, such as -1 for count.
class Probe : public Component {
 public:
  int count = -1;
  float ratio = -1;
  std::string title = "none";
  bool on = false;
  Color tint = Color::white();
  Color tint2 = Color::white();
  int kind = -1;
  int kindByNumber = -1;
  std::vector<std::string> sprites;
  Button* yes = nullptr;
  Object* me = nullptr;
  std::vector<int> records;
  // This and titleAtAwake are snapshots taken in Awake. The fields themselves, looked at later,
  // could not tell whether they were filled before or after waking.
  bool yesKnownAtAwake = false;
  std::string titleAtAwake;

  // Most reads pass the member's current value as the fallback, so a missing or damaged entry
  // leaves the default in place. The two references and the lists take no fallback.
  void Load(const TemplateFields& f) override {
    count = f.Int("count", count);
    ratio = f.Number("ratio", ratio);
    title = f.Text("title", title);
    on = f.Bool("on", on);
    tint = f.ColorValue("tint", tint);
    tint2 = f.ColorValue("tint2", tint2);
    // The result is the position in the list, so "jump" gives 2. The next field goes through the
    // same call with a number in the content.
    kind = f.Enum("kind", {"move", "idle", "jump"}, kind);
    kindByNumber = f.Enum("kindByNumber", {"move", "idle", "jump"}, kindByNumber);
    sprites = f.TextList("sprites");
    yes = f.RefComponent<Button>("yes");
    me = f.Ref("me");
    // Each record adds one number, and a record without "n" adds 0, so the vector keeps the length
    // of the list.
    for (auto& r : f.List("records")) records.push_back(r.Int("n", 0));
  }
  void Awake() override {
    yesKnownAtAwake = yes != nullptr;
    titleAtAwake = title;
  }
};
// The initialiser registers the type during static initialisation, before a test runs. Templates
// refer to the component by this string. The value itself is not read, hence maybe_unused.
[[maybe_unused]] const bool registeredProbe = ComponentRegistry::Add<Probe>("Probe");

using TemplateTest = EngineFixture;
}  // namespace

TEST_F(TemplateTest, BuildsTheTreeWithFieldsAndReferences) {
  Object* parent = Object::Create("parent");
  // Moved off the origin so that local and world position differ: below, the dialog is at 0
  // locally and at 10 in the world.
  parent->localPosition = {10, 0, 0};
  Object* dialog = Resources::Instantiate("ui/Dialog", parent);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->parent(), parent);
  // Under its parent at the origin, unit scale, no rotation, whatever the template says.
  EXPECT_EQ(dialog->localPosition, Vector3(0, 0, 0));
  EXPECT_EQ(dialog->localScale, Vector3::one());
  EXPECT_EQ(dialog->localRotation, 0.0f);
  EXPECT_EQ(dialog->position(), Vector3(10, 0, 0));

  auto* p = dialog->GetComponent<Probe>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->count, 3);
  EXPECT_FLOAT_EQ(p->ratio, 0.5f);
  EXPECT_EQ(p->title, "Hello");
  EXPECT_TRUE(p->on);
  EXPECT_EQ(p->tint.r, 1.0f);
  EXPECT_NEAR(p->tint.a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(p->tint2, (Color{0, 1, 0, 1}));
  EXPECT_EQ(p->kind, 2);
  EXPECT_EQ(p->kindByNumber, 1);
  EXPECT_EQ(p->sprites, (std::vector<std::string>{"figures/a", "figures/b"}));
  EXPECT_EQ(p->records, (std::vector<int>{1, 2}));
  ASSERT_NE(p->yes, nullptr);
  // The reference must lead to the button inside this instance. Find takes a path with slashes,
  // one name per level.
  EXPECT_EQ(p->yes->object(), dialog->Find("panel/btnYes"));
  EXPECT_EQ(p->me, dialog);
  EXPECT_TRUE(p->yesKnownAtAwake);  // fields are read before anything wakes

  // A nested template with its name and position replaced.
  Object* caption = dialog->Find("caption");
  ASSERT_NE(caption, nullptr);
  // Unlike the root of an instantiated template, a nested one keeps the position given where it is
  // used.
  EXPECT_EQ(caption->localPosition, Vector3(1, 2, 0));
  ASSERT_NE(caption->GetComponent<Text>(), nullptr);
  EXPECT_EQ(caption->GetComponent<Text>()->text, "caption text");
  EXPECT_EQ(caption->GetComponent<Text>()->fontSize, 30);
  // The search by bare name also reaches an object two levels below the root.
  EXPECT_EQ(Object::FindInScene("btnYes"), dialog->Find("panel/btnYes"));
}

TEST_F(TemplateTest, AnInactiveTemplateMadeActiveWhereItIsUsedWakesWithItsFields) {
  Object* outer = Resources::Instantiate("ui/ShowsHidden", nullptr);
  ASSERT_NE(outer, nullptr);
  Object* shown = outer->Find("shown");
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->activeInHierarchy());
  // The title was copied in Awake, so this shows that the fields were read before the activation
  // woke the component.
  EXPECT_EQ(shown->GetComponent<Probe>()->titleAtAwake, "read before waking");
  struct Case {
    const char* path;
    bool active;
  } cases[] = {{"shown/stillHidden", false}, {"shown/addedHidden", false}, {"keptHidden", false}};
  for (auto& c : cases) {
    Object* o = outer->Find(c.path);
    ASSERT_NE(o, nullptr) << c.path;
    EXPECT_EQ(o->activeInHierarchy(), c.active) << c.path;
    // The component exists and can be found, but its Awake is still owed.
    EXPECT_FALSE(o->GetComponent<Probe>()->awoken()) << c.path << ": nothing inactive wakes";
  }
  // Activation pays the owed Awake, and the fields read at build time are there for it.
  outer->Find("keptHidden")->SetActive(true);
  EXPECT_EQ(outer->Find("keptHidden")->GetComponent<Probe>()->titleAtAwake, "read before waking");
}

TEST_F(TemplateTest, MissingTemplateLogsTheLineAndYieldsNothing) {
  EXPECT_EQ(Resources::Instantiate("ui/NoSuchView", nullptr), nullptr);
  EXPECT_TRUE(Logged("LoadResource null:ui/NoSuchView"));
  // A path that climbs out with ".." ends like a missing template: null and the same kind of log
  // line.
  EXPECT_EQ(Resources::Instantiate("../outside", nullptr), nullptr);
  EXPECT_TRUE(Logged("LoadResource null:../outside"));
}

TEST_F(TemplateTest, DamagedContentIsReportedAndTheRestStillBuilds) {
  Object* bad = Resources::Instantiate("ui/BadFields", nullptr);
  ASSERT_NE(bad, nullptr);
  auto* p = bad->GetComponent<Probe>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->count, -1);  // defaults kept
  EXPECT_EQ(p->tint, Color::white());
  EXPECT_EQ(p->kind, -1);
  EXPECT_EQ(p->yes, nullptr);
  // Five separate complaints from one template: the build goes on after each of them instead of
  // stopping at the first.
  for (const char* line : {
           "Template ui/BadFields: field count of Bad is not a number",
           "Template ui/BadFields: field tint of Bad is not a colour",
           "Template ui/BadFields: field kind of Bad names no member of its kind",
           "Template ui/BadFields: field yes of Bad names nowhere, which is not in the tree",
           "Template ui/BadFields: unknown component NoSuchComponent on Bad",
       })
    EXPECT_TRUE(Logged(line)) << line;

  // Text that does not parse leaves nothing to build, so the result is null, unlike the damaged
  // fields above.
  EXPECT_EQ(Resources::Instantiate("ui/Broken", nullptr), nullptr);
  EXPECT_TRUE(Logged("Template ui/Broken: not valid JSON"));
  // A template that nests itself would recurse without end; the depth limit stops it and no
  // partial tree is returned.
  EXPECT_EQ(Resources::Instantiate("ui/Cycle", nullptr), nullptr);
  EXPECT_TRUE(Logged("Template ui/Cycle: templates nested too deep (a cycle?)"));
}

TEST_F(TemplateTest, TextAssets) {
  // The optional keeps a missing asset apart from an empty one. The text arrives unchanged, with
  // its final line break.
  EXPECT_EQ(Resources::LoadText("texts/Hello"), std::optional<std::string>("first line\nsecond=line\n"));
  EXPECT_EQ(Resources::LoadText("texts/Missing"), std::nullopt);
}
