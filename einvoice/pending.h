#pragma once

// Placeholders for e-invoice functions of a later version; each is replaced where it is built.

#include <QDate>
#include <QList>
#include <QString>

struct EInvoiceExportData;
struct InvoiceHeader;
struct InvoiceLine;
class InvoiceManagerWidget;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QWidget;

// Placeholder: XRechnung XML (or, with zugferd, ZUGFeRD PDF) test export of the marked invoice.
void exportXRechnungTest(InvoiceManagerWidget *page, bool zugferd);
// Placeholder: the document viewer's KoSIT run on the selected XML file; a report found goes into
// reportPath, enables reportButton and, when HTML, shows in browser on its tab.
void checkXmlFileWithKosit(const QString &selectedPath, QWidget *parent, QString &reportPath,
                           QPushButton *reportButton, QTextBrowser *browser, QTabWidget *tabs);
// Placeholder: the XRechnung pre-check of the issue dialog's current values; fills data and returns
// true only when the invoice could be exported. Refuses while the check is not built.
bool precheckXRechnungAtIssue(const InvoiceHeader &header, const QList<InvoiceLine> &lines,
                              const QDate &issueDate, const QDate &serviceDate, const QString &sellerName,
                              const QString &sellerStreet, const QString &sellerZip,
                              const QString &sellerCity, const QString &sellerTaxId,
                              const QString &sellerVatId, const QString &sellerEmail,
                              const QString &buyerEmail, const QString &buyerReference, const QString &iban,
                              int kindIndex, bool smallBusiness, QWidget *parent, EInvoiceExportData &data,
                              bool reportSuccess);
// Placeholder: the hint on the duty to issue an e-invoice at a service date; empty for now.
QString eInvoiceObligationHint(const QDate &serviceDate, bool smallBusiness, bool domesticBusiness);
