#include "einvoice/xrechnung_export.h"

#include "core/prompt.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "einvoice/export_assembly.h"
#include "einvoice/export_check.h"
#include "einvoice/kosit_validator.h"
#include "einvoice/xrechnung_ubl.h"
#include "einvoice/zugferd_export.h"
#include "sales/ui/invoice_manager_widget.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *buyerField(QDialog *dialog, const char *name, const QString &text)
{
    auto *field = new QLineEdit(text, dialog);
    field->setObjectName(QLatin1String(name));
    field->setMinimumWidth(360);
    return field;
}

// The buyer data for this export only, when none were stored at issue. Empty optional on Cancel.
std::optional<EInvoiceBuyerAnswers> askBuyerData(InvoiceManagerWidget *owner, const EInvoiceAssembly &asked)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("xrechnungBuyerDialog"));
    dialog.setWindowTitle(QStringLiteral("XRechnung: Empfängerdaten und Käuferreferenz"));
    auto *form = new QFormLayout;
    QLineEdit *sellerEmail = buyerField(&dialog, "xrSellerEmail", asked.prefill_seller_email);
    QLineEdit *buyerEmail = buyerField(&dialog, "xrBuyerEmail", asked.prefill_buyer_email);
    QLineEdit *buyerReference = buyerField(&dialog, "xrBuyerReference", QString());
    form->addRow(QStringLiteral("E-Mail des Ausstellers:"), sellerEmail);
    form->addRow(QStringLiteral("E-Mail des Käufers:"), buyerEmail);
    form->addRow(QStringLiteral("Käuferreferenz (ggf. Leitweg-ID):"), buyerReference);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    if (TlPrompt::execDialog(&dialog) != QDialog::Accepted)
        return std::nullopt;
    return EInvoiceBuyerAnswers{sellerEmail->text(), buyerEmail->text(), buyerReference->text()};
}

QString successText(const QString &path, const EInvoiceAssembly &assembly, const EInvoiceTotals &totals)
{
    const qint64 gross = totals.net_cents + totals.vat_cents;
    QString text = QDir::toNativeSeparators(path) + QStringLiteral("\n\n");
    if (assembly.data.credit_note)
        text += QStringLiteral("Storno zu %1. Die XML führt den Gegenbetrag positiv.\n")
                    .arg(assembly.cancelled_number);
    text += QStringLiteral("Netto: %1 | USt.: %2 | %3: %4")
                .arg(formatCentsDe(totals.net_cents), formatCentsDe(totals.vat_cents),
                     assembly.data.credit_note ? QStringLiteral("Gegenbetrag") : QStringLiteral("Brutto"),
                     formatCentsDe(gross));
    if (assembly.document_kind == QLatin1String("Schlussrechnung"))
        text += QStringLiteral("\nGezahlte Abschläge: %1 | Restbetrag: %2")
                    .arg(formatCentsDe(totals.advances_cents), formatCentsDe(gross - totals.advances_cents));
    return text + QStringLiteral("\n\nDie Datei ist für den Testbetrieb vorgesehen.");
}

} // namespace

void exportXRechnungTest(InvoiceManagerWidget *owner, int mode)
{
    const bool zugferd = mode == ZugferdMode;
    const qint64 id = selectedInvoiceId(owner);
    if (id == 0) {
        TlPrompt::information(owner, QStringLiteral("XRechnung XML-Test"),
                              QStringLiteral("Bitte eine ausgestellte Rechnung auswählen."));
        return;
    }

    // The assembly asks for one answer at a time; each answer is kept and the road is run again.
    EInvoiceExportAnswers answers;
    EInvoiceAssembly assembly;
    for (;;) {
        assembly = assembleEInvoiceExport(owner->connectionName(), id, zugferd, answers);
        switch (assembly.step) {
        case EInvoiceAssemblyStep::Ready:
            break;
        case EInvoiceAssemblyStep::Refused:
            if (assembly.warning)
                TlPrompt::warning(owner, assembly.title, assembly.text);
            else
                TlPrompt::information(owner, assembly.title, assembly.text);
            return;
        case EInvoiceAssemblyStep::Stopped:
            return;
        case EInvoiceAssemblyStep::AskPrepayment:
            answers.prepayment =
                TlPrompt::question(
                    owner, QStringLiteral("XML-Vorauszahlung"),
                    QStringLiteral("Diesen Abschlagsbeleg als Vorauszahlung für eine noch nicht "
                                   "erbrachte Leistung ausgeben?"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
            continue;
        case EInvoiceAssemblyStep::AskBuyerData:
            answers.buyer = askBuyerData(owner, assembly);
            if (!answers.buyer)
                return;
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
            answers.seller_identifier = ok ? answer : QString();
            continue;
        }
        }
        break;
    }

    // The telephone (BR-DE-6) belongs to XRechnung only; the CII file has no seller contact.
    EInvoiceTotals totals;
    const QStringList findings =
        zugferd ? checkEInvoiceExport(assembly.data, &totals) : checkXRechnungExport(assembly.data, &totals);
    if (!findings.isEmpty()) {
        TlPrompt::warning(owner, QStringLiteral("XRechnung: Angaben prüfen"),
                          findings.join(QLatin1Char('\n')));
        return;
    }

    if (zugferd) {
        exportZugferdTest(owner, id, assembly.file_base_name, assembly.data);
        return;
    }

    const QString folder = documentsPath(QStringLiteral("XRechnung_Test"));
    if (!QDir().mkpath(folder)) {
        TlPrompt::warning(owner, QStringLiteral("XRechnung"),
                          QStringLiteral("Zielordner konnte nicht erstellt werden."));
        return;
    }
    const QString path =
        TlPrompt::saveFileName(owner, QStringLiteral("XRechnung XML-Testdatei speichern"),
                               QDir(folder).filePath(assembly.file_base_name + QStringLiteral("_TEST.xml")),
                               QStringLiteral("XML-Dateien (*.xml)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!writeXRechnungUbl(assembly.data, path, &error)) {
        TlPrompt::warning(owner, QStringLiteral("XRechnung: Export nicht möglich"), error);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("XML-Testdatei gespeichert"),
                    successText(path, assembly, totals), QMessageBox::Close, owner);
    box.setObjectName(QStringLiteral("xrechnungSavedBox"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *kosit = box.addButton(QStringLiteral("Jetzt mit KoSIT prüfen"), QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Close);
    TlPrompt::execDialog(&box);
    if (box.clickedButton() == kosit)
        runKositCheck(owner, path);
}
