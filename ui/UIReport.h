#pragma once
// The main menu's support panel: send a problem report, open the web page, open the
// donation view.
//
// Children found by name: btnReport, btnWeb, btnSaiqian (buttons).
#include "ui/UIBase.h"

class UIReport : public UIBase {
 public:
  void OnAwake() override;

  // The input dialog titled "反馈"; OK sends its text as a report. No No action: its close
  // button leaves without sending.
  void SendReport();
  void GoToWeb();
  void Saiqian();
};
