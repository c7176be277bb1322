// The loading image: its opacity follows its own scale z, its colour stays, and on the
// waiting view the swing drives it between clear and opaque once a second.
#include <algorithm>

#include <gtest/gtest.h>

#include "bus/BusEvents.h"
#include "engine/scene/Object.h"
#include "engine/ui/Image.h"
#include "tests/session/WaitingFixture.h"
#include "ui/CUILoading.h"
#include "ui/CmdUI.h"
#include "ui/UIWaiting.h"

namespace {

class CUILoadingTest : public WaitingFixture {};

TEST_F(CUILoadingTest, AlphaFollowsScaleZAndTheColourStays) {
  Object* o = Object::Create("img");
  Image* img = o->AddComponent<Image>();
  img->color = {0.2f, 0.4f, 0.6f, 1.0f};
  o->AddComponent<CUILoading>();
  // Alpha is z clamped to 0..1: 0.3 passes through unchanged, 2.5 gives 1 and -1 gives 0.
  struct Case {
    float z, alpha;
  } cases[] = {{0.0f, 0.0f}, {0.3f, 0.3f}, {1.0f, 1.0f}, {2.5f, 1.0f}, {-1.0f, 0.0f}};
  for (const auto& c : cases) {
    o->localScale.z = c.z;
    Frames(1);
    EXPECT_FLOAT_EQ(img->color.a, c.alpha) << c.z;
    EXPECT_FLOAT_EQ(img->color.r, 0.2f);
    EXPECT_FLOAT_EQ(img->color.g, 0.4f);
    EXPECT_FLOAT_EQ(img->color.b, 0.6f);
  }
}

TEST_F(CUILoadingTest, TheWaitingViewsImageSwingsOnceASecond) {
  CmdUI::WaittingForMsg(LOGIN_EVENT::LOGIN_FAIL);
  Frames(1);
  Object* loading = Object::FindInScene("loading");
  ASSERT_NE(loading, nullptr);
  Image* img = loading->GetComponent<Image>();
  ASSERT_NE(img, nullptr);
  const Color before = img->color;
  // Both start outside the alpha range, so the first frame replaces them and a swing that never
  // runs cannot pass by its starting values.
  float lo = 2, hi = -1;
  // Sixteen frames of 0.0625 s make exactly one second, a full swing. The samples need not land on
  // the end points, so the checks below ask only for less than 0.05 and more than 0.95.
  for (int i = 0; i < 16; ++i) {
    FrameLoop::RunFrame(0.0625f);
    lo = std::min(lo, img->color.a);
    hi = std::max(hi, img->color.a);
  }
  EXPECT_LT(lo, 0.05f);
  EXPECT_GT(hi, 0.95f);
  EXPECT_FLOAT_EQ(img->color.r, before.r);
  EXPECT_FLOAT_EQ(img->color.b, before.b);
}

}  // namespace
