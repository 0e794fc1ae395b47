// The hook ids under which the Color Setting dialogs offer their messages to the device-data library.
#pragma once

#include <windows.h>

// By the model's colour-setting type: the id of the template that the sheets this library serves open (the
// UI driver's sheets for the 2016 library, the PostScript plug-in's for the 2012 one, LibraryGeneration).
int ColorSettingHookId(LONG colourSettingType);
// The template of the Color Setting dialog that a sheet of the host opens for the model's type: the UI
// driver's sheets or the PostScript plug-in's.
int ColorSettingTemplateId(LONG colourSettingType, BOOL pluginHost);
