#pragma once

// The invoice PDF in its fixed layout, stored in the folder "Rechnungen" of the data root.

#include "sales/invoice_records.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

class QWidget;

// File name base of an invoice's PDFs: "/" and "\" become "-".
QString invoicePdfBaseName(const QString &number);

// A PDF counts as present only when it is a file with content: a cut-short write leaves 0 bytes.
bool pdfFilePresent(const QString &path);

enum class InvoicePdfTargetKind { Explicit, Stored, LayoutCheck };

struct InvoicePdfTarget
{
    QString path;
    InvoicePdfTargetKind kind = InvoicePdfTargetKind::Stored;
    bool exists = false; // a file with content is already there
};

// Which file a call writes. present tells whether a path holds a PDF (pdfFilePresent in use).
InvoicePdfTarget invoicePdfTarget(const QString &folder, const QString &baseName, bool draft,
                                  const QString &outputPath,
                                  const std::function<bool(const QString &)> &present);

// An invoice read and checked for its PDF: what drawing it needs.
struct InvoicePdfSource
{
    InvoiceHeader header;
    QList<InvoiceLine> lines;
    bool draft = false;
    bool smallBusiness = false;
    QString notice; // the § 19 text a small business prints
};

// The steps of one invoice PDF, in their order; between them the window asks its questions
// (writeInvoicePdf, output/ui/pdf_actions.h). Each refusal and failure is a box on parent and ends
// the output.
//
// Reads the invoice, its lines and its tax state and refuses what must not be printed.
bool readInvoicePdfSource(QWidget *parent, const QString &connectionName, qint64 invoiceId,
                          InvoicePdfSource *source);
// Creates the folder "Rechnungen" and picks the file this output writes (invoicePdfTarget); an
// archived PDF that no longer loads is reported, and the output goes on with the layout copy.
bool chooseInvoicePdfTarget(QWidget *parent, const InvoicePdfSource &source, const QString &outputPath,
                            InvoicePdfTarget *target);
// Draws the invoice and stores it at the target, an explicit one as PDF/A-1b. The archived PDF is
// created exclusively: of two writers at the same time one stores it, the other the layout copy.
// True when the file was written; written then holds where.
bool drawInvoicePdf(QWidget *parent, const QString &connectionName, const InvoicePdfSource &source,
                    const InvoicePdfTarget &target, InvoicePdfTarget *written = nullptr);
