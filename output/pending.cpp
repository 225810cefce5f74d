#include "output/pending.h"
