#include "masterdata/turnover_entry.h"

void editTurnoverByYear(QWidget *) {}
