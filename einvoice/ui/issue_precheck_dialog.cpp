/*
 * Turns the findings of the pre-check into a read-only window, or, when there are none, into an
 * optional box with the amounts. The input first becomes export data, and one check of that data
 * gives both the findings and the totals shown later. The caller's data are assigned only after an
 * empty list of findings, so the assignment must stay behind that test.
 */
#include "einvoice/ui/issue_precheck_dialog.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

void showFindings(QWidget *parent, const QStringList &findings)
{
    QDialog window(parent);
    window.setObjectName(QStringLiteral("xrechnungPrecheckFindings"));
    window.setWindowTitle(QStringLiteral("XRechnung: Angaben prüfen"));
    TlWindowSize::resizeWithin(&window, 660, 320);
    auto *text = new QPlainTextEdit(&window);
    text->setObjectName(QStringLiteral("xrechnungPrecheckText"));
    text->setReadOnly(true);
    text->setPlainText(findings.join(QStringLiteral("\n\n")));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
    // Close has the reject role, so the button box emits rejected for it; without this connection
    // the button would not end the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(text);
    layout->addWidget(buttons);
    TlPrompt::execDialog(&window);
}

// Cents become euros only for display: 12345 cents give 123.45, written with two decimals and the
// decimal sign of the locale.
QString moneyText(const QLocale &locale, qint64 cents)
{
    return locale.toString(double(cents) / 100.0, 'f', 2) + QStringLiteral(" €");
}

} // namespace

bool precheckXRechnungAtIssue(const XRechnungPrecheckInput &input, QWidget *parent, EInvoiceExportData &kept,
                              bool showConfirmation)
{
    const EInvoiceExportData data = precheckExportData(input);
    EInvoiceTotals totals;
    const QStringList findings = precheckFindings(data, &totals);
    if (!findings.isEmpty()) {
        showFindings(parent, findings);
        return false;
    }
    kept = data;
    // Gross is computed here as net plus tax: 10000 and 1900 cents show as 100.00, 19.00 and
    // 119.00.
    if (showConfirmation)
        TlPrompt::information(
            parent, QStringLiteral("XRechnung-Vorprüfung"),
            QStringLiteral(
                "Die Beträge der PDF-Berechnung und des XML stimmen überein.\nNetto: %1\n"
                "Umsatzsteuer: %2\nBrutto: %3\n\nDie KoSIT-Prüfung erfolgt nach dem XML-Testexport.")
                .arg(moneyText(input.locale, totals.net_cents), moneyText(input.locale, totals.vat_cents),
                     moneyText(input.locale, totals.net_cents + totals.vat_cents)));
    return true;
}
