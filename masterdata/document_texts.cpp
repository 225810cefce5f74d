#include "masterdata/document_texts.h"

void openDocumentTextsWindow(QWidget *) {}
