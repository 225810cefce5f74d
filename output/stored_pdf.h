#pragma once

// Opening a document opens the PDF stored when it was made; nothing here draws a new one.

#include <QString>
#include <QStringList>

#include <QtGlobal>

class QWidget;

// The stored file among candidate names (in order of preference) in a folder; asks when several
// exist. "" when none exists or the user cancelled; the not-found box starts with the context.
QString findStoredPdf(QWidget *parent, const QString &folder, const QStringList &candidates,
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
// "PDF öffnen" of the invoice page: the stored PDF of the invoice, never the layout-check copy.
void openInvoicePdf(QWidget *parent, const QString &connectionName, qint64 invoiceId);
