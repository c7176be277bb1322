#pragma once
// The match scene's chat on the real headless engine: the root connected to a loopback
// lobby, the barrage and the chat controls open, and the chat requests as the lobby
// decodes them.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bus/PktType.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"
#include "net/NetMgr.h"
#include "net/wire/proto/chatDataType.pb.h"
#include "session/ChatMgr.h"
#include "session/CmdChat.h"
#include "tests/session/SessionFixture.h"
#include "tests/support/TestLobbyServer.h"
#include "ui/UIBarrage.h"
#include "ui/UIChatSelector.h"
#include "ui/UIController.h"
#include "ui/UIMgr.h"

class ChatFixture : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    Input::Reset();
    root = GameMain::instance();
    SceneManager::StartEmptyScene("Match");
    barrage = UIMgr::instance().OpenUI<UIBarrage>();
    controller = UIMgr::instance().OpenUI<UIController>();
    ASSERT_NE(barrage, nullptr);
    ASSERT_NE(controller, nullptr);
    selector = controller->object()->GetComponent<UIChatSelector>();
    ASSERT_NE(selector, nullptr);
    Frames(1);
  }
  void TearDown() override {
    Input::Reset();
    ChatMgr::instance().LoadQuickMsgs();
    SessionFixture::TearDown();
  }

  void Connect() {
    ASSERT_NE(root->netMgr, nullptr);
    root->netMgr->Conn("127.0.0.1", lobby.Port());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!root->netMgr->IsConnected() && std::chrono::steady_clock::now() < deadline) {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(root->netMgr->IsConnected());
  }

  // Every chat request the lobby has received, in order.
  std::vector<jproto::ChatRequest> Requests() {
    std::vector<jproto::ChatRequest> got;
    for (const auto& p : lobby.Packets(0)) {
      if (p.id() != static_cast<int32_t>(PKT_TYPE::ChatRequest)) continue;
      got.emplace_back().ParseFromString(p.data());
    }
    return got;
  }
  // The messages sent since the last call: a marker is sent after them and waited for, so
  // "nothing was sent" is seen as surely as a message.
  std::vector<std::string> SentSinceLast() {
    const std::string marker = "#mark" + std::to_string(++marks);
    CmdChat::SendRoomMsg(marker);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> out;
    while (std::chrono::steady_clock::now() < deadline) {
      Frames(1);
      auto got = Requests();
      if (!got.empty() && got.back().msg() == marker) {
        for (size_t i = seen; i + 1 < got.size(); ++i) {
          EXPECT_EQ(got[i].chattype(), jproto::ROOM);
          out.push_back(got[i].msg());
        }
        seen = got.size();
        return out;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the marker never reached the lobby";
    return out;
  }

  static Vector2 Centre(RectTransform* r) { return r->ScreenRect().center(); }

  TestLobbyServer lobby;
  GameMain* root = nullptr;
  UIBarrage* barrage = nullptr;
  UIController* controller = nullptr;
  UIChatSelector* selector = nullptr;
  size_t seen = 0;
  int marks = 0;
};
