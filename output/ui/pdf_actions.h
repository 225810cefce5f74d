#pragma once

// The PDF buttons of the invoice and the offer page: each finds the page's connection and its marked
// document, then runs the renderer or the stored-PDF lookup of output/.

#include <QString>
#include <QtGlobal>

class InvoiceManagerWidget;
class OfferManagerWidget;
class QWidget;

// Draws the invoice or draft as writeInvoicePdf of output/invoice_pdf.h does; a stored PDF (empty
// outputPath) is followed by the saved-PDF prompt, an explicit outputPath is not.
void renderInvoicePdf(QWidget *parent, const QString &connectionName, qint64 invoiceId,
                      const QString &outputPath);
// The same on the connection of the invoice page the owner is or lies in.
void renderInvoicePdf(QWidget *owner, qint64 invoiceId, const QString &outputPath);

// "PDF öffnen" of the invoice page: the stored PDF of the marked invoice.
void openInvoicePdf(InvoiceManagerWidget *page);

// "Angebot als PDF" of the offer page: draws the marked offer; every outcome is a box on the page.
void renderOfferPdf(OfferManagerWidget *page);

// "PDF mit Vorlage" of the offer page: asks for the template, draws the marked offer; every outcome
// is a box on the page.
void renderOfferWithTemplate(OfferManagerWidget *page);
