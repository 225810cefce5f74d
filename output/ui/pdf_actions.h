#pragma once

// The PDF buttons of the invoice and the offer page: each takes the page's connection and its marked
// document, runs the steps of output/ and asks the questions between them.

#include "output/invoice_pdf.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class InvoiceManagerWidget;
class OfferManagerWidget;
class QWidget;

// Draws the invoice or draft through the steps of output/invoice_pdf.h: a draft is confirmed first,
// an existing draft PDF is replaced only when confirmed, a second output of an issued invoice is
// the layout copy. outputPath empty: the stored "<number>.pdf"; given: exactly that file as
// PDF/A-1b. Every question, refusal and failure is a box on parent. True when the file was
// written; written then holds where.
bool writeInvoicePdf(QWidget *parent, const QString &connectionName, qint64 invoiceId,
                     const QString &outputPath, InvoicePdfTarget *written = nullptr);

// writeInvoicePdf, then for a stored PDF (empty outputPath) the saved-PDF prompt.
void renderInvoicePdf(QWidget *parent, const QString &connectionName, qint64 invoiceId,
                      const QString &outputPath);
// The same on the owner's connection; without an owner a box says that nothing can be drawn.
void renderInvoicePdf(InvoiceManagerWidget *owner, qint64 invoiceId, const QString &outputPath);

// The stored file among candidate names (in order of preference) in a folder; asks when several
// exist. "" when none exists or the user cancelled; the not-found box starts with the context.
QString findStoredPdf(QWidget *parent, const QString &folder, const QStringList &candidates,
                      const QString &context);

// "PDF öffnen" of the invoice page: the stored PDF of the marked invoice, never the layout-check copy.
void openInvoicePdf(InvoiceManagerWidget *page);

// "Angebot als PDF": draws the offer with amounts in the locale's numbers through the steps of
// output/offer_pdf.h; every question and outcome is a box on parent.
void renderOfferPdf(QWidget *parent, const QString &connectionName, qint64 offerId, const QLocale &locale);
// The same for the offer marked on the offer page.
void renderOfferPdf(OfferManagerWidget *page);

// "PDF mit Vorlage": asks for the template, draws the offer through the steps of
// output/template_offer_pdf.h; every question and outcome is a box on parent.
void renderOfferWithTemplate(QWidget *parent, const QString &connectionName, qint64 offerId);
// The same for the offer marked on the offer page.
void renderOfferWithTemplate(OfferManagerWidget *page);
