/*
 * Leads the selected invoice through questions, checks and file choice to a saved test file. A
 * loop assembles the export data and asks for what is lacking, then the rules for the chosen
 * format are checked, and only data without findings go on. ZUGFeRD leaves at that point for its
 * own export; XRechnung goes on to a file name, the writing and the offer of a KoSIT run. The
 * totals handed to the writer are filled by the check, so the check has to come first.
 */
#include "einvoice/ui/xrechnung_export_page.h"

#include "core/prompt.h"
#include "einvoice/export_check.h"
#include "einvoice/ui/kosit_check.h"
#include "einvoice/ui/zugferd_export_page.h"
#include "sales/ui/invoice_manager_widget.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char *const kMarkedField = "QLineEdit { border:2px solid #b42318; }";

// The dialog becomes the parent and deletes the field; the field must not be used after the dialog
// is gone.
QLineEdit *buyerField(QDialog *dialog, const char *name, const QString &text)
{
    auto *field = new QLineEdit(text, dialog);
    field->setObjectName(QLatin1String(name));
    field->setMinimumWidth(360);
    return field;
}

// The buyer data for this export only, when none were stored at issue. Empty optional on Cancel. OK
// with an answer the export rules refuse keeps the dialog open with the field marked and the reason.
std::optional<EInvoiceBuyerAnswers> askBuyerData(InvoiceManagerWidget *owner, const EInvoiceAssembly &asked)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("xrechnungBuyerDialog"));
    dialog.setWindowTitle(QStringLiteral("XRechnung: Empfängerdaten und Käuferreferenz"));
    auto *form = new QFormLayout;
    // The two mail fields start with what the assembly suggests, while the reference starts empty
    // and has to be typed.
    QLineEdit *sellerEmail = buyerField(&dialog, "xrSellerEmail", asked.prefill_seller_email);
    QLineEdit *buyerEmail = buyerField(&dialog, "xrBuyerEmail", asked.prefill_buyer_email);
    QLineEdit *buyerReference = buyerField(&dialog, "xrBuyerReference", QString());
    form->addRow(QStringLiteral("E-Mail des Ausstellers:"), sellerEmail);
    form->addRow(QStringLiteral("E-Mail des Käufers:"), buyerEmail);
    form->addRow(QStringLiteral("Käuferreferenz (ggf. Leitweg-ID):"), buyerReference);
    auto *note = new QLabel(&dialog);
    note->setObjectName(QStringLiteral("xrBuyerNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:#9f1d1d;"));
    note->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // The button box only emits accepted and does not close the dialog, so this handler decides
    // whether OK succeeds. It captures locals by reference, which holds because the dialog runs
    // and ends inside this function.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const QList<EInvoiceBuyerFinding> findings =
            checkEInvoiceBuyerAnswers(sellerEmail->text(), buyerEmail->text(), buyerReference->text());
        // Each field a finding can name needs an entry here: value() gives a null pointer for an
        // unknown key, and the result is used without a test.
        const QMap<EInvoiceBuyerField, QLineEdit *> edits{
            {EInvoiceBuyerField::SellerEmail, sellerEmail},
            {EInvoiceBuyerField::BuyerEmail, buyerEmail},
            {EInvoiceBuyerField::BuyerReference, buyerReference}};
        // Marks of an earlier try are taken off first, so a field corrected since then loses its
        // border.
        for (QLineEdit *edit : edits)
            edit->setStyleSheet(QString());
        QStringList texts;
        for (const EInvoiceBuyerFinding &finding : findings) {
            // Two findings for the same field mark it once, but both texts appear in the note, one
            // per line.
            edits.value(finding.field)->setStyleSheet(QLatin1String(kMarkedField));
            texts << finding.text;
        }
        note->setText(texts.join(QLatin1Char('\n')));
        note->setVisible(!findings.isEmpty());
        if (findings.isEmpty())
            return dialog.accept();
        // The first finding exists here because the empty list has already returned; the cursor
        // goes to its field.
        edits.value(findings.first().field)->setFocus(Qt::OtherFocusReason);
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
    if (TlPrompt::execDialog(&dialog) != QDialog::Accepted)
        return std::nullopt;
    // The fields can still be read after the dialog has closed, since it lives until the function
    // returns. The texts are passed on as typed.
    return EInvoiceBuyerAnswers{sellerEmail->text(), buyerEmail->text(), buyerReference->text()};
}

// The assembly asks for one answer at a time; each answer is kept and the road is run again. The
// assembly when its data are complete, none when it ended with a box or an answer that stops.
std::optional<EInvoiceAssembly> assembleWithAnswers(InvoiceManagerWidget *owner, qint64 id, bool zugferd)
{
    // Kept outside the loop so that each round sees all earlier answers. For example, Yes to a
    // cancelled invoice is stored, the next round may ask for buyer data, and a later one may be
    // ready.
    EInvoiceExportAnswers answers;
    for (;;) {
        const EInvoiceAssembly assembly =
            assembleEInvoiceExport(owner->connectionName(), id, zugferd, answers);
        // Inside this switch, continue starts the next round of the surrounding loop with the new
        // answer; the other ways out return.
        switch (assembly.step) {
        case EInvoiceAssemblyStep::Ready:
            return assembly;
        case EInvoiceAssemblyStep::Refused:
            if (assembly.warning)
                TlPrompt::warning(owner, assembly.title, assembly.text);
            else
                TlPrompt::information(owner, assembly.title, assembly.text);
            return std::nullopt;
        case EInvoiceAssemblyStep::Stopped:
            return std::nullopt;
        case EInvoiceAssemblyStep::AskCancelledExport:
            // No is the default, and anything but Yes ends the export, so a cancelled invoice goes
            // on only by an explicit choice.
            answers.export_cancelled =
                TlPrompt::question(owner, assembly.title, assembly.text, QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
            if (!*answers.export_cancelled)
                return std::nullopt;
            continue;
        case EInvoiceAssemblyStep::AskPrepayment:
            // Unlike the question before, No is a valid answer here: it is stored as false and the
            // assembly runs again with it.
            answers.prepayment =
                TlPrompt::question(
                    owner, QStringLiteral("XML-Vorauszahlung"),
                    QStringLiteral("Diesen Abschlagsbeleg als Vorauszahlung für eine noch nicht "
                                   "erbrachte Leistung ausgeben?"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
            continue;
        case EInvoiceAssemblyStep::AskBuyerData:
            answers.buyer = askBuyerData(owner, assembly);
            // An empty optional means the dialog was cancelled, which ends the export without a
            // further box.
            if (!answers.buyer)
                return std::nullopt;
            continue;
        case EInvoiceAssemblyStep::AskSellerIdentifier: {
            bool ok = false;
            const QString answer = TlPrompt::getText(
                owner,
                (zugferd ? QStringLiteral("ZUGFeRD") : QStringLiteral("XRechnung")) +
                    QStringLiteral(" · Verkäuferkennung"),
                QStringLiteral("Für diesen Beleg ist keine USt-IdNr. gespeichert.\nGib die vorhandene "
                               "Lieferantennummer ein, unter der dich dieser Käufer führt (BT-29)."),
                QLineEdit::Normal, QString(), &ok);
            // Cancel does not stop here: it is stored as an empty answer, and the next round of
            // the assembly decides what follows.
            answers.seller_identifier = ok ? answer : QString();
            continue;
        }
        }
        // Reached only for a step that no case above handles; returning avoids asking the same
        // thing forever.
        return std::nullopt;
    }
}

// The validator starts only after this box has closed. Close is the default button, so Enter does
// not start a run by accident.
void showSavedBox(InvoiceManagerWidget *owner, const QString &path, const QString &text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("XML-Testdatei gespeichert"), text,
                    QMessageBox::Close, owner);
    box.setObjectName(QStringLiteral("xrechnungSavedBox"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *kosit = box.addButton(QStringLiteral("Jetzt mit KoSIT prüfen"), QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Close);
    TlPrompt::execDialog(&box);
    if (box.clickedButton() == kosit)
        runKositCheck(owner, path);
}

} // namespace

void exportXRechnungTest(InvoiceManagerWidget *owner, int mode)
{
    const bool zugferd = mode == ZugferdMode;
    // An id of 0 stands for no selected invoice and ends the export before anything is assembled.
    const qint64 id = selectedInvoiceId(owner);
    if (id == 0) {
        TlPrompt::information(owner, QStringLiteral("XRechnung XML-Test"),
                              QStringLiteral("Bitte eine ausgestellte Rechnung auswählen."));
        return;
    }
    const std::optional<EInvoiceAssembly> assembly = assembleWithAnswers(owner, id, zugferd);
    if (!assembly)
        return;

    // The telephone (BR-DE-6) belongs to XRechnung only; the CII file has no seller contact.
    EInvoiceTotals totals;
    const QStringList findings = zugferd ? checkEInvoiceExport(assembly->data, &totals)
                                         : checkXRechnungExport(assembly->data, &totals);
    if (!findings.isEmpty()) {
        TlPrompt::warning(owner, QStringLiteral("XRechnung: Angaben prüfen"),
                          findings.join(QLatin1Char('\n')));
        return;
    }
    // The branch comes after the check, so the ZUGFeRD export receives only data without findings;
    // it asks for its own target file.
    if (zugferd) {
        exportZugferdTest(owner, id, assembly->file_base_name, assembly->data);
        return;
    }

    const QString suggestion = xrechnungTestSuggestion(owner, assembly->file_base_name);
    if (suggestion.isEmpty())
        return;
    const QString path = TlPrompt::saveFileName(owner, QStringLiteral("XRechnung XML-Testdatei speichern"),
                                                suggestion, QStringLiteral("XML-Dateien (*.xml)"));
    // An empty path means the file dialog was cancelled, so nothing is written.
    if (path.isEmpty())
        return;
    // The returned text doubles as the success sign: the saved box appears only when it is not
    // empty, and shows it.
    const QString text = writeXRechnungTestFile(owner, *assembly, totals, path);
    if (!text.isEmpty())
        showSavedBox(owner, path, text);
}
