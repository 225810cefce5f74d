#pragma once

// Placeholders for document output functions of a later version; each is replaced where it is built.

class OfferManagerWidget;

// Placeholder: the PDF of the marked offer drawn through a chosen form template.
void renderOfferWithTemplate(OfferManagerWidget *page);
