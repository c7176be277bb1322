/*
 * Takes IsTop from the template and keeps the current value as the default.
 */
#include "ui/UIConfig.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/TemplateFields.h"

BP_REGISTER_COMPONENT(UIConfig);

void UIConfig::Load(const TemplateFields& fields) { IsTop = fields.Bool("IsTop", IsTop); }
