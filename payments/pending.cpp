#include "payments/pending.h"
