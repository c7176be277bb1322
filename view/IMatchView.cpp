/*
 * Holds one process-wide view pointer, null until SetCurrent stores one.
 */
#include "view/IMatchView.h"

namespace {
IMatchView* currentView = nullptr;
}  // namespace

IMatchView* IMatchView::Current() { return currentView; }

void IMatchView::SetCurrent(IMatchView* view) { currentView = view; }
