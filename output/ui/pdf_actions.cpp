/*
 * Runs the PDF commands for invoices and offers by putting the user's questions between the steps
 * that read, place and draw a document. Each drawing flow reads the data first, asks about what it
 * found, determines the target path, asks or informs about an existing file and writes last, so a
 * refusal on the way leaves before anything is drawn. The overloads that take a page only find the
 * connection and the document, then hand over to the ones that take a connection name. Opening a
 * stored invoice PDF draws nothing and only looks for the file.
 */
#include "output/ui/pdf_actions.h"

#include "core/prompt.h"
#include "core/settings.h"
#include "output/invoice_pdf.h"
#include "output/offer_pdf.h"
#include "output/stored_pdf.h"
#include "output/template_offer_pdf.h"
#include "output/template_store.h"
#include "output/ui/pdf_print_dialog.h"
#include "sales/ui/invoice_manager_widget.h"
#include "sales/ui/invoice_page_actions.h"
#include "sales/ui/offer_manager_widget.h"

#include <QFileInfo>

namespace {

const QString kTemplateTitle = QStringLiteral("Vorlagen-PDF");

// The offer buttons need a saved offer marked first.
qint64 markedOffer(OfferManagerWidget *page, const QString &title)
{
    // Zero or less means that nothing is marked. The value is returned even after the box, so
    // callers test for id > 0 and need no message of their own.
    const qint64 id = selectedOfferId(page);
    if (id <= 0)
        TlPrompt::information(page, title,
                              QStringLiteral("Bitte zuerst ein gespeichertes Angebot markieren."));
    return id;
}

// A file of that name is replaced only when the user says so.
bool mayReplace(QWidget *parent, const QString &title, const QString &firstLine, const QString &path)
{
    // The || asks only when the file exists; a free path returns true without a box. "No" is the
    // default button, so a quick Enter keeps the old file.
    return !QFileInfo::exists(path) ||
           TlPrompt::question(parent, title, firstLine + path + QStringLiteral("\n\nÜberschreiben?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// The saved offer PDF, opened with the desktop when the user wants.
void offerToOpen(QWidget *parent, const QString &title, const QString &path)
{
    // "Yes" is the default here, unlike in mayReplace, because opening the file overwrites
    // nothing.
    if (TlPrompt::question(parent, title,
                           QStringLiteral("Das Angebot wurde gespeichert:\n") + path +
                               QStringLiteral("\n\nPDF jetzt öffnen?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    // A failure here concerns only the opening: the PDF is already written, so the box names its
    // path for opening it by hand.
    if (!TlDesktop::openLocalPath(path))
        TlPrompt::warning(parent, QStringLiteral("PDF öffnen"),
                          QStringLiteral("Die gespeicherte PDF konnte nicht automatisch geöffnet werden:\n") +
                              path);
}

// The template the user picks from the stored ones, loaded; false after its box or a cancel.
bool chooseOfferTemplate(QWidget *parent, QString *templatePath, QList<TemplateElement> *elements)
{
    // The same list supplies the choices and the preselected index below, so it must not be
    // re-sorted or filtered between the two.
    const QStringList templates = listTemplateFiles();
    if (templates.isEmpty()) {
        TlPrompt::information(parent, kTemplateTitle,
                              QStringLiteral("Noch keine gespeicherte Formularvorlage vorhanden. Bitte im "
                                             "Formulardesigner speichern oder eine vorhandene JSON-Vorlage "
                                             "importieren."));
        return false;
    }
    bool ok = false;
    // The false makes the list read-only, so the choice is one of the listed names and no free
    // text.
    const QString choice = TlPrompt::getItem(parent, QStringLiteral("PDF mit Vorlage"),
                                             QStringLiteral("Formularvorlage auswählen:"), templates,
                                             offerTemplatePreselection(templates), false, &ok);
    if (!ok || choice.isEmpty())
        return false;
    *templatePath = storedFilePath(choice);
    // storedFilePath only joins folder and name, so a template that disappeared since the listing
    // is first noticed while loading. By then *templatePath is already set, so callers may use the
    // two outputs only after a true result.
    QString error;
    if (!loadTemplateElements(*templatePath, *elements, error)) {
        TlPrompt::warning(parent, QStringLiteral("Vorlage prüfen"), error);
        return false;
    }
    return true;
}

} // namespace

bool writeInvoicePdf(QWidget *parent, const QString &connectionName, qint64 invoiceId,
                     const QString &outputPath, InvoicePdfTarget *written)
{
    // Read before any question, because the draft flag decides which questions follow.
    InvoicePdfSource source;
    if (!readInvoicePdfSource(parent, connectionName, invoiceId, &source))
        return false;
    // Asked before the target is chosen, so a declined draft never gets as far as picking a path.
    if (source.draft &&
        TlPrompt::question(parent, QStringLiteral("PDF-Entwurf"),
                           QStringLiteral("Diese PDF wird deutlich als ENTWURF markiert und ist keine "
                                          "ausgestellte Rechnung. Fortfahren?")) != QMessageBox::Yes)
        return false;
    InvoicePdfTarget target;
    if (!chooseInvoicePdfTarget(parent, source, outputPath, &target))
        return false;
    // An existing target has two meanings. A draft may overwrite its earlier PDF, but only after a
    // "Yes". An issued invoice gets a notice without a choice and goes on to drawInvoicePdf.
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
    // written may be null, its default in the header, so it is handed on without being
    // dereferenced here.
    return drawInvoicePdf(parent, connectionName, source, target, written);
}

void renderInvoicePdf(QWidget *parent, const QString &connectionName, qint64 invoiceId,
                      const QString &outputPath)
{
    // written.kind is read only after a true result, which the order of the && ensures. An
    // Explicit target, a path given by the caller, ends without the print-or-view prompt.
    InvoicePdfTarget written;
    if (writeInvoicePdf(parent, connectionName, invoiceId, outputPath, &written) &&
        written.kind != InvoicePdfTargetKind::Explicit)
        promptPdfSaved(parent, written.path);
}

void renderInvoicePdf(InvoiceManagerWidget *owner, qint64 invoiceId, const QString &outputPath)
{
    QString connectionName;
    // The connection lookup comes first and a false result ends the call, so owner serves as
    // parent of the later boxes only after that check.
    if (invoicePageConnection(owner, owner, QStringLiteral("PDF"), &connectionName))
        renderInvoicePdf(owner, connectionName, invoiceId, outputPath);
}

QString findStoredPdf(QWidget *parent, const QString &folder, const QStringList &candidates,
                      const QString &context)
{
    const QStringList found = storedPdfCandidates(parent, folder, candidates, context);
    // value(0) covers both short cases without a question: the only path when there is one, and ""
    // when the list is empty.
    if (found.size() <= 1)
        return found.value(0);
    QStringList names;
    // The user sees bare file names while found keeps the full paths. Both lists have the same
    // order, which the lookup by index below relies on.
    for (const QString &path : found)
        names << QFileInfo(path).fileName();
    bool ok = false;
    const QString chosen =
        TlPrompt::getItem(parent, QStringLiteral("Gespeicherte PDF wählen"),
                          QStringLiteral("Welche vorhandene PDF öffnen?"), names, 0, false, &ok);
    if (!ok)
        return QString();
    // Maps the name back to its path: with "A.pdf" and "B.pdf" listed, choosing "B.pdf" gives
    // index 1 and so found.at(1). Equal names would resolve to the first one.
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
    // An empty name ends the command here; otherwise it would search for a file called just
    // ".pdf".
    const QString name = invoicePdfName(page, page->connectionName(), id);
    if (name.isEmpty())
        return;
    // One candidate is passed, the invoice name plus ".pdf". The bare name is the context for the
    // not-found box.
    const QString path = findStoredPdf(page, documentsPath(QStringLiteral("Rechnungen")),
                                       {name + QStringLiteral(".pdf")}, name);
    openStoredPdf(page, path);
}

void renderOfferPdf(QWidget *parent, const QString &connectionName, qint64 id, const QLocale &locale)
{
    OfferPdfContent content;
    if (!readOfferPdfContent(parent, connectionName, id, &content))
        return;
    // Asked before the target path is determined, so a "No" leaves without touching the file
    // system for output.
    if (content.unconfirmed &&
        TlPrompt::question(
            parent, QStringLiteral("Unbestätigte Positionen"),
            QStringLiteral("Mindestens eine DATANORM-Position hat noch 0,00 € Verkaufspreis.\nDer "
                           "PDF-Entwurf wird entsprechend gekennzeichnet. Trotzdem erstellen?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString path = offerPdfTargetPath(parent, content.letterhead.offerNumber, QStringLiteral(".pdf"));
    // The order of the || chain matters: an empty path must stop before mayReplace looks at it,
    // and the write may start only after the replacement was allowed. offerToOpen is reached only
    // when the write succeeded.
    if (path.isEmpty() ||
        !mayReplace(parent, QStringLiteral("PDF überschreiben"),
                    QStringLiteral("Die Datei existiert bereits:\n"), path) ||
        !writeOfferPdf(parent, connectionName, content, path, locale))
        return;
    offerToOpen(parent, QStringLiteral("PDF gespeichert"), path);
}

void renderOfferPdf(OfferManagerWidget *page)
{
    // markedOffer has already shown its box when the id is not positive, so this ends quietly. The
    // page also supplies the locale for the amounts.
    const qint64 id = markedOffer(page, QStringLiteral("Angebot als PDF"));
    if (id > 0)
        renderOfferPdf(page, page->connectionName(), id, page->numberLocale());
}

void renderOfferWithTemplate(QWidget *parent, const QString &connectionName, qint64 id)
{
    QString templatePath;
    QList<TemplateElement> elements;
    // The template comes first, so without a usable one the offer is not even read.
    if (!chooseOfferTemplate(parent, &templatePath, &elements))
        return;
    OfferHeader header;
    bool unconfirmed = false;
    // Fills the header and the flag in one read; both are used only after success.
    if (!readTemplateOffer(parent, connectionName, id, &header, &unconfirmed))
        return;
    if (unconfirmed &&
        TlPrompt::question(parent, QStringLiteral("Nicht bestätigte Preise"),
                           QStringLiteral("Mindestens eine DATANORM-Position besitzt noch 0,00 € "
                                          "Verkaufspreis.\nNur als Entwurf ausgeben?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The ending "-Vorlage.pdf" instead of ".pdf" distinguishes this output from the plain offer
    // PDF of the same number.
    const QString path = offerPdfTargetPath(parent, header.offer_number, QStringLiteral("-Vorlage.pdf"));
    // Same chain as in renderOfferPdf: path, permission to replace, write, and each step runs only
    // if the one before succeeded.
    if (path.isEmpty() ||
        !mayReplace(parent, QStringLiteral("PDF bereits vorhanden"),
                    QStringLiteral("Die Angebots-PDF existiert bereits:\n"), path) ||
        !writeOfferWithTemplate(parent, templatePath, elements, header, path))
        return;
    offerToOpen(parent, QStringLiteral("Vorlagen-PDF gespeichert"), path);
}

void renderOfferWithTemplate(OfferManagerWidget *page)
{
    // As with the plain offer PDF, a missing mark was already reported; no locale is passed on
    // this way.
    const qint64 id = markedOffer(page, kTemplateTitle);
    if (id > 0)
        renderOfferWithTemplate(page, page->connectionName(), id);
}
