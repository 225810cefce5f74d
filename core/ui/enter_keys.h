#pragma once

class QWidget;

// Enter in a field of a dialog presses its default button; with several actions side by side that
// starts one nobody chose (a save, a file chooser). Turns that off for every push button below root,
// so Enter only commits the field. Call after the buttons are built.
void clearDefaultButtons(QWidget *root);
