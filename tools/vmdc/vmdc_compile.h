// The three layouts the compiler writes, one file each.
#pragma once

#include "vmdc.h"
#include "vmdc_image.h"
#include "vmdc_values.h"

namespace qv::vmdc {

bool CompileModel(CompileContext &ctx, const Document &doc, uint32_t word0, Image &image);
bool CompileCommand(CompileContext &ctx, const Document &doc, uint32_t word0, Image &image);
bool CompileConstraint(CompileContext &ctx, const Document &doc, Image &image);

}  // namespace qv::vmdc
