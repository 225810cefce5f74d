#include "einvoice/ui/xrechnung_export_page.h"

#include "core/prompt.h"
#include "einvoice/ui/kosit_check.h"
#include "einvoice/ui/zugferd_export_page.h"
#include "sales/ui/invoice_manager_widget.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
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

} // namespace

void exportXRechnungTest(InvoiceManagerWidget *owner, int mode)
{
    const QSqlDatabase db = QSqlDatabase::database(owner->connectionName(), false);
    const XRechnungTestExport result =
        runXRechnungTestExport(owner, db, selectedInvoiceId(owner), mode,
                               [owner](const EInvoiceAssembly &asked) { return askBuyerData(owner, asked); });
    if (result.zugferd) {
        showZugferdTestOutcome(owner, *result.zugferd);
        return;
    }
    if (result.saved_path.isEmpty())
        return;
    QMessageBox box(QMessageBox::Information, QStringLiteral("XML-Testdatei gespeichert"), result.saved_text,
                    QMessageBox::Close, owner);
    box.setObjectName(QStringLiteral("xrechnungSavedBox"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *kosit = box.addButton(QStringLiteral("Jetzt mit KoSIT prüfen"), QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Close);
    TlPrompt::execDialog(&box);
    if (box.clickedButton() == kosit)
        runKositCheck(owner, result.saved_path);
}
