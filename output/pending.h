#pragma once

// Placeholders for document output functions of a later version; each is replaced where it is built.

#include <QString>

class QWidget;

// Placeholder, owned by the form-template store: the template folder "Vorlagen" inside the data root;
// it is not created. The backup copies it and the take-over of a backup writes missing templates into it.
QString templatesFolderPath();
