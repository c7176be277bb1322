/*
 * Stores the installed session in one unowned pointer, null until Install sets it.
 */
#include "match/IMatchSession.h"

namespace {
IMatchSession* installed = nullptr;
}  // namespace

IMatchSession* IMatchSession::Current() { return installed; }

void IMatchSession::Install(IMatchSession* session) { installed = session; }
