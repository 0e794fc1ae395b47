// The byte sink every stream byte goes through: the one of the PJL writer.
#pragma once

#include "byte_sink.h"
