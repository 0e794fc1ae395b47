#pragma once

#include "model_generation.h"

// The generation this build of the settings library serves (QVPDRJ1U 2016, QVPDRA1U 2012).
ModelGeneration BuiltGeneration();
