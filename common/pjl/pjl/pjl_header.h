// The PJL job header: at the first page the groups of the model's "PJL_StartCommand" section are walked in
// file order and each group writes the command or commands that match the job's settings. The header adds
// no bytes of its own; the trailer is the "EndJob" command of every "Trailer" group of "PJL_EndCommand".
#pragma once

#include <string_view>

#include "pjl_placeholders.h"

namespace qv::render {

// The facts the device-option block gives (authentication, account track, storage, the automatic tray) of a
// 972-byte block and the model's DeviceOptionFeature list.
void FillPjlDeviceOptionFacts(PjlDeviceFacts &facts, const BYTE *deviceOptionBlock, const void *deviceOptionList);
// The facts the model gives for the job's settings: separator pages, the resolved binding, the country, the
// print-position rule, the resolution and media rows, the printed paper with its command and size, and
// whether the source tray holds pre-punched media.
void FillPjlModelFacts(PjlDeviceFacts &facts, const OEMDEV &settings, const ModelInfo *model);

// Writes the header of the job to its sink; missing lists or commands only leave commands out.
void WritePjlJobHeader(PjlJob &job);
// Writes the "EndJob" command of every "Trailer" group of the end list.
void WritePjlJobTrailer(PjlJob &job);

// One command a group writes; `control` is the interim control it is written for, or -1.
struct PjlCommandStep {
  std::string_view name;
  int control = -1;
};

// The commands one group writes for the job, in order (empty: the group writes nothing). Choosing them may
// record what the rest of the job needs: the device copy count ("CollateON"), the chapter list ("ChapterON").
std::vector<PjlCommandStep> PjlGroupCommands(PjlJob &job, std::string_view group);

// The preset the colour groups follow for the job's colour setting: the pairs of the model's colour-mode set
// "Color_Photo" for 2, "Color_Presen" for 3, "Color_Disable" for 9 (the 2016 driver's only), else "Color_Auto";
// null without one.
const ColorCommandPair *ChooseColorPreset(const ColorModeCommands *sets, int color_match,
                                          PjlGeneration generation = PjlGeneration::kDriver2016);

// The brightness and contrast commands of one group of the start list.
void EmitBrightnessCommand(PjlJob &job, const PjlCommandGroup &group);
void EmitContrastCommand(PjlJob &job, const PjlCommandGroup &group);

}  // namespace qv::render
