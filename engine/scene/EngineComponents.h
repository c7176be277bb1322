#pragma once
// Registers the engine's own components (Canvas, RectTransform, Text, Image, Button,
// InputField, SpriteRenderer, Camera) with the registry by name.
void RegisterEngineComponents();
