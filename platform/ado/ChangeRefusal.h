// The words for a refused change are in the program's one catalogue of words, with the data
// set's (platform/core/Words.h: namespace qv::refusal); the engines include them from here.
#pragma once

#include "platform/core/Words.h"
