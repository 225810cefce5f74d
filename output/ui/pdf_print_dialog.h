#pragma once

// Printing a PDF already on disk through the print dialog; the page drawing is output/pdf_print.h.

#include <QString>

class QWidget;

// The box right after a PDF was written: print it, open it, or close. Nothing when no file is there.
void promptPdfSaved(QWidget *parent, const QString &path);
// Print dialog, then every chosen page of the stored PDF.
void printStoredPdf(QWidget *parent, const QString &path);
// Lets the user pick a PDF in the folder and prints it.
void reprintStoredPdf(QWidget *parent, const QString &folder);
