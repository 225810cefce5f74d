#include "output/ui/pdf_actions.h"

#include "core/prompt.h"
#include "core/settings.h"
#include "output/invoice_pdf.h"
#include "output/offer_pdf.h"
#include "output/stored_pdf.h"
#include "output/template_offer_pdf.h"
#include "output/ui/pdf_print_dialog.h"
#include "sales/ui/invoice_manager_widget.h"
#include "sales/ui/invoice_page_actions.h"
#include "sales/ui/offer_manager_widget.h"

#include <QFileInfo>

namespace {

// The offer buttons need a saved offer marked first.
qint64 markedOffer(OfferManagerWidget *page, const QString &title)
{
    const qint64 id = selectedOfferId(page);
    if (id <= 0)
        TlPrompt::information(page, title,
                              QStringLiteral("Bitte zuerst ein gespeichertes Angebot markieren."));
    return id;
}

} // namespace

bool writeInvoicePdf(QWidget *parent, const QString &connectionName, qint64 invoiceId,
                     const QString &outputPath, InvoicePdfTarget *written)
{
    InvoicePdfSource source;
    if (!readInvoicePdfSource(parent, connectionName, invoiceId, &source))
        return false;
    if (source.draft &&
        TlPrompt::question(parent, QStringLiteral("PDF-Entwurf"),
                           QStringLiteral("Diese PDF wird deutlich als ENTWURF markiert und ist keine "
                                          "ausgestellte Rechnung. Fortfahren?")) != QMessageBox::Yes)
        return false;
    InvoicePdfTarget target;
    if (!chooseInvoicePdfTarget(parent, source, outputPath, &target))
        return false;
    if (target.exists) {
        if (source.draft) {
            if (TlPrompt::question(parent, QStringLiteral("Entwurfs-PDF überschreiben"),
                                   QStringLiteral("Dieser Rechnungsentwurf existiert bereits als PDF:\n") +
                                       target.path + QStringLiteral("\n\nÜberschreiben?"),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return false;
        } else {
            TlPrompt::information(
                parent, QStringLiteral("PDF-Ausgabe"),
                QStringLiteral("Es wird eine separate Layoutkontrolle erstellt. Die archivierte "
                               "Originalrechnung bleibt unveraendert."));
        }
    }
    return drawInvoicePdf(parent, connectionName, source, target, written);
}

void renderInvoicePdf(QWidget *parent, const QString &connectionName, qint64 invoiceId,
                      const QString &outputPath)
{
    InvoicePdfTarget written;
    if (writeInvoicePdf(parent, connectionName, invoiceId, outputPath, &written) &&
        written.kind != InvoicePdfTargetKind::Explicit)
        promptPdfSaved(parent, written.path);
}

void renderInvoicePdf(InvoiceManagerWidget *owner, qint64 invoiceId, const QString &outputPath)
{
    QString connectionName;
    if (invoicePageConnection(owner, owner, QStringLiteral("PDF"), &connectionName))
        renderInvoicePdf(owner, connectionName, invoiceId, outputPath);
}

QString findStoredPdf(QWidget *parent, const QString &folder, const QStringList &candidates,
                      const QString &context)
{
    const QStringList found = storedPdfCandidates(parent, folder, candidates, context);
    if (found.size() <= 1)
        return found.value(0);
    QStringList names;
    for (const QString &path : found)
        names << QFileInfo(path).fileName();
    bool ok = false;
    const QString chosen =
        TlPrompt::getItem(parent, QStringLiteral("Gespeicherte PDF wählen"),
                          QStringLiteral("Welche vorhandene PDF öffnen?"), names, 0, false, &ok);
    if (!ok)
        return QString();
    const qsizetype index = names.indexOf(chosen);
    return index < 0 ? QString() : found.at(index);
}

void openInvoicePdf(InvoiceManagerWidget *page)
{
    const qint64 id = selectedInvoiceId(page);
    if (id <= 0) {
        TlPrompt::information(page, QStringLiteral("PDF öffnen"),
                              QStringLiteral("Bitte zuerst eine Rechnung markieren."));
        return;
    }
    const QString name = invoicePdfName(page, page->connectionName(), id);
    if (name.isEmpty())
        return;
    const QString path = findStoredPdf(page, documentsPath(QStringLiteral("Rechnungen")),
                                       {name + QStringLiteral(".pdf")}, name);
    openStoredPdf(page, path);
}

void renderOfferPdf(OfferManagerWidget *page)
{
    const qint64 id = markedOffer(page, QStringLiteral("Angebot als PDF"));
    if (id > 0)
        renderOfferPdf(page, page->connectionName(), id, page->numberLocale());
}

void renderOfferWithTemplate(OfferManagerWidget *page)
{
    const qint64 id = markedOffer(page, QStringLiteral("Vorlagen-PDF"));
    if (id > 0)
        renderOfferWithTemplate(page, page->connectionName(), id);
}
