#pragma once

// Placeholders for document output functions of a later version; each is replaced where it is built.

#include <QString>

class OfferManagerWidget;

// Placeholder, owned by the form-template store: the template folder "Vorlagen" inside the data root;
// it is not created. The backup copies it and the take-over of a backup writes missing templates into it.
QString templatesFolderPath();
// Placeholder: the fixed-layout PDF of the offer marked on the offer page, in the offers folder.
void renderOfferPdf(OfferManagerWidget *page);
// Placeholder: the PDF of the marked offer drawn through a chosen form template.
void renderOfferWithTemplate(OfferManagerWidget *page);
