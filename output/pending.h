#pragma once

// Placeholders for document output functions of a later version; each is replaced where it is built.

class QWidget;

// Placeholder: the PDF and XML browser (0 invoices, 1 XRechnung test files).
void showDocumentBrowser(QWidget *parent, int startFolder);
