#pragma once
// Turns raw lobby packets into named bus events. Its decoders register in Init.
#include "bus/MgrBase.h"

class PktMgr : public MgrBase<PktMgr> {
 private:
  friend class MgrBase<PktMgr>;
  PktMgr() = default;
};
