// The middle-server dialog's template, built in memory from the server's item definitions: one group of
// controls per item, "Public user", a group box, Verify, a separator, OK and Cancel. Positions are provisional;
// the dialog lays its controls out again in pixels.
#pragma once

#include <windows.h>

#include "interim_answers.h"

// A locked, zeroed global block holding the template, sized from the texts it holds; null when memory runs out.
// The builder writes the ids it gives into each node.
DLGTEMPLATE *BuildInterimDlgTemplate(qv::devlink::InterimItemNode *nodes);
void FreeInterimDlgTemplate(DLGTEMPLATE *dialogTemplate);
