#include "output/pending.h"

#include "core/pending_feature.h"
