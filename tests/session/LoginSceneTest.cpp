// The login scene as the program starts on it: its fixed parts, the version, the password
// field and the registration hint.
#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "tests/session/SessionFixture.h"
#include "ui/UILogin.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgbox.h"

namespace {

using LoginSceneTest = SessionFixture;

TEST_F(LoginSceneTest, ShowsTheVersionAndEveryNamedPart) {
  GameMain::instance();
  ASSERT_TRUE(SceneManager::LoadScene("LoginScene"));
  // The script waits for btnTest before it reads the version, and a non-zero status ends the test
  // before the lookups below run on a scene that never came up.
  ASSERT_EQ(Script("wait-object btnTest 1\nexpect-text version v0.0.4\n"), 0) << scriptErr;
  for (const char* name : {"nameInput", "pwdInput", "ipInput", "btnLogin", "btnReg", "btnTest", "version"})
    EXPECT_NE(SceneManager::FindObject(name), nullptr) << name;
  auto* pwd = SceneManager::FindObject("pwdInput")->GetComponent<InputField>();
  ASSERT_NE(pwd, nullptr);
  // Both fields are checked, so a flag set on every input would fail here just as one missing from
  // pwdInput would.
  EXPECT_TRUE(pwd->password);
  EXPECT_FALSE(SceneManager::FindObject("nameInput")->GetComponent<InputField>()->password);
}

TEST_F(LoginSceneTest, RegistrationShowsTheHintWithItsTitleAndOnlyOk) {
  GameMain::instance();
  ASSERT_TRUE(SceneManager::LoadScene("LoginScene"));
  ASSERT_EQ(Script("wait-object btnReg 1\nclick btnReg\nwait 0.1\n"), 0) << scriptErr;
  ASSERT_EQ(UIMgr::instance().uiTopList.size(), 1u);
  auto* box = dynamic_cast<UIMsgbox*>(UIMgr::instance().uiTopList[0]);
  ASSERT_NE(box, nullptr);
  // The hint as it always read, then a word on the other buttons.
  EXPECT_EQ(box->text->text.rfind("登录框直接写你想要的用户名密码即是注册\n", 0), 0u) << box->text->text;
  EXPECT_EQ(box->tile->text, "真是高级的注册");
  EXPECT_EQ(box->btnYes->object()->localPosition.x, 0);
  ASSERT_EQ(Script("click btnYes\nwait 0.1\nexpect-scene LoginScene\n"), 0) << scriptErr;
  EXPECT_TRUE(UIMgr::instance().uiTopList.empty());
}

}  // namespace
