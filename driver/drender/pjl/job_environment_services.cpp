/*
 * Hands the shared fill routine a function that finds the process's current render model, or null
 * without one.
 */
#include "job_environment_services.h"

#include "model_hold.h"

namespace {

const ModelInfo *render_model() {
  const qv::render::RenderModelState *state = qv::render::CurrentRenderModel();
  return state ? state->model : nullptr;
}

}  // namespace

void FillPjlValueServices(qv::render::PjlServices &services) { FillPjlValueServices(services, render_model); }
