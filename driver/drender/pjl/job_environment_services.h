// The render core's value services for the job header's placeholders: the one writer's services over the
// process's render model (the cipher and the tab-paper rule are the model's).
#pragma once

#include "pjl_value_services.h"

// Fills every service; the model comes from the process's render model.
void FillPjlValueServices(qv::render::PjlServices &services);
