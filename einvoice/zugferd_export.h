#pragma once

#include "einvoice/export_data.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

class QWidget;

// How a ZUGFeRD test export ended where the window side has more to show.
struct ZugferdTestOutcome
{
    QString saved_path;   // the checked file was saved here: the saved-PDF box follows
    bool refused = false; // Mustang did not confirm the file: its text and report for the refusal box
    QString error;
    QByteArray output;
};

// The ZUGFeRD test file of one issued standard invoice: CII XML, the invoice PDF as PDF/A-1b,
// combined, extracted and compared, validated by Mustang, and only then copied to a new file the
// user chooses. Every other outcome is a message box over parent.
ZugferdTestOutcome runZugferdTestExport(QWidget *parent, const QSqlDatabase &db, qint64 invoiceId,
                                        const QString &baseName, const EInvoiceExportData &data);
