#pragma once

#include "einvoice/export_assembly.h"
#include "einvoice/zugferd_export.h"

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class QWidget;

// Modes of the test export: the invoice page's two buttons.
enum XRechnungExportMode { XRechnungMode = 0, ZugferdMode = 1 };

// The buyer data for this export only, when none were stored at issue; an empty optional on Cancel.
using EInvoiceBuyerQuestion = std::function<std::optional<EInvoiceBuyerAnswers>(const EInvoiceAssembly &)>;

// Where the test export ended when the window side has more to show.
struct XRechnungTestExport
{
    QString saved_path; // mode 0: the XML file was written; the saved box with its text follows
    QString saved_text;
    std::optional<ZugferdTestOutcome> zugferd; // mode 1: the ZUGFeRD export ran
};

// The test export of one invoice (0: none marked): mode 0 writes an XRechnung UBL file into
// "XRechnung_Test", mode 1 hands the checked data to the ZUGFeRD export. Every refusal, question
// and failure is a box over parent; nothing is stored by the export.
XRechnungTestExport runXRechnungTestExport(QWidget *parent, const QSqlDatabase &db, qint64 invoiceId,
                                           int mode, const EInvoiceBuyerQuestion &askBuyerData);
