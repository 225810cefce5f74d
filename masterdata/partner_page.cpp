/*
 * Both functions have empty bodies, so calling them changes nothing.
 */
#include "masterdata/partner_page.h"

void buildPartnerPage(MainWindow *, QWidget *, QVBoxLayout *) {}
void reloadPartnerList(MainWindow *) {}
