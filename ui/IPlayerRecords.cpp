/*
 * Keeps one pointer to the installed records without owning them; installing null makes Self
 * return null.
 */
#include "ui/IPlayerRecords.h"

namespace {
IPlayerRecords* installed = nullptr;
}  // namespace

IPlayerRecords* IPlayerRecords::Current() { return installed; }

const User* IPlayerRecords::Self() { return installed ? installed->LoggedIn() : nullptr; }

void IPlayerRecords::Install(IPlayerRecords* records) { installed = records; }
