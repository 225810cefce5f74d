#pragma once

// Opening a document opens the PDF stored when it was made; nothing here draws a new one.

#include <QString>
#include <QStringList>

#include <QtGlobal>

class QWidget;

// The stored files among candidate names (in order of preference) in a folder, each once; the
// window asks when there are several (findStoredPdf, output/ui/pdf_actions.h). Empty after an
// information box on parent when the folder or every file is missing; that box starts with the context.
QStringList storedPdfCandidates(QWidget *parent, const QString &folder, const QStringList &candidates,
                                const QString &context);
// Whether a stored PDF loads as a PDF. A file damaged from outside (cut, overwritten) does not;
// it is reported, never silently replaced by a layout copy or handed to the desktop.
bool storedPdfLoads(const QString &path);
// "Die gespeicherte PDF <path> ist beschädigt ..."
QString damagedStoredPdfText(const QString &path);

// Opens a stored file with the desktop; a damaged one is reported instead; an empty path does nothing.
void openStoredPdf(QWidget *parent, const QString &path);
// Opens a folder with the desktop; a missing folder is reported, never created.
void openFolder(QWidget *parent, const QString &folder);
// The name its stored PDF has for an invoice: the number with "/" and "\" made "-", or the draft code
// when there is none. "" after a warning on parent when the invoice cannot be read.
QString invoicePdfName(QWidget *parent, const QString &connectionName, qint64 invoiceId);
