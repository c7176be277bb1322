#pragma once
// Registers every component of the game (view/, match/, ui/, session/) with the registry by
// name, for templates and scenes; a new component joins the list in GameComponents.cpp.
// Called once at start-up before the first scene loads (again is harmless: a name registered
// twice keeps one maker).
void RegisterGameComponents();
