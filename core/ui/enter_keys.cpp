/*
 * Takes the default role from every push button below a widget, at any depth.
 */
#include "core/ui/enter_keys.h"

#include <QPushButton>

void clearDefaultButtons(QWidget *root)
{
    if (!root)
        return;
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        // An auto-default button could become the default again on gaining focus, so both
        // properties are cleared.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}
