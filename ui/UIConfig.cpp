/*
 * Reads the layer mark that UIBase::Awake copies into isTop.
 */
#include "ui/UIConfig.h"

#include "engine/scene/TemplateFields.h"

void UIConfig::Load(const TemplateFields& fields) { IsTop = fields.Bool("IsTop", IsTop); }
