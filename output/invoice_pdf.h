#pragma once

// The invoice PDF in its fixed layout, stored in the folder "Rechnungen" of the data root.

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

// Draws the invoice or draft and stores it; every question, refusal and failure is a box on parent.
// outputPath empty: the stored "<number>.pdf" (an issued invoice's stored PDF is written once,
// later calls write "<number>_Layoutkontrolle.pdf"). outputPath given: exactly that file as
// PDF/A-1b. True when the file was written; written then holds where. renderInvoicePdf
// (output/ui/pdf_actions.h) adds the saved-PDF prompt.
bool writeInvoicePdf(QWidget *parent, const QString &connectionName, qint64 invoiceId,
                     const QString &outputPath, InvoicePdfTarget *written = nullptr);
