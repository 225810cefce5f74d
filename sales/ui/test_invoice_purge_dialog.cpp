/*
 * Walks the user through the removal of the outgoing test invoices: a plan is made first, its
 * summary is shown, a fixed phrase has to be typed, and only then does the purge run, with the
 * backup function handed to it. The same plan object goes through these steps, so what was listed
 * is what the purge receives. Cancelling in either dialog returns false before the purge is
 * called.
 */
#include "sales/ui/test_invoice_purge_dialog.h"

#include "backup/test_cleanup_backup.h"
#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "sales/test_invoice_purge.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Returns true only when the dialog was accepted; Cancel and closing the window both reject it.
bool confirmSummary(QWidget *parent, const QStringList &lines)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("tl_purge_summary"));
    dialog.setWindowTitle(QStringLiteral("TESTRECHNUNGEN: Endgueltige Bereinigung"));
    TlWindowSize::resizeWithin(&dialog, 740, 480);
    auto *layout = new QVBoxLayout(&dialog);
    // The number in the text is the count of summary lines, so the summary has to hold one line
    // per invoice: 12 lines read as "alle 12 AUSGANGSRECHNUNGEN".
    auto *label = new QLabel(
        QStringLiteral(
            "Es werden alle %1 AUSGANGSRECHNUNGEN samt Positionen und zugehoerigen "
            "Zahlungen/Gegenbuchungen entfernt. Dies ist NUR fuer ausschliesslich interne, niemals "
            "versandte Testbelege erlaubt. Kunden, Artikel, DATANORM, Angebote und Eingangsrechnungen "
            "bleiben erhalten. Bereits gespeicherte PDF/XML-Dateien werden nicht geloescht. "
            "Nummernkreise werden nicht zurueckgesetzt. Vorher wird eine gepruefte Sicherung erzeugt.")
            .arg(lines.size()),
        &dialog);
    label->setObjectName(QStringLiteral("tl_purge_summary_text"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto *list = new QPlainTextEdit(&dialog);
    list->setObjectName(QStringLiteral("tl_purge_summary_list"));
    list->setReadOnly(true);
    list->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(list, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Sicherung und Bereinigung vorbereiten"));
    for (QAbstractButton *button : buttons->buttons())
        button->setMinimumHeight(38);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return TlPrompt::execDialog(&dialog) == QDialog::Accepted;
}

} // namespace

bool purgeTestInvoices(QWidget *parent, QSqlDatabase db)
{
    TestInvoicePurgePlan plan;
    if (!planTestInvoicePurge(parent, db, &plan))
        return false;
    // Checked before the summary, so nobody has to confirm the removal of nothing.
    if (plan.invoices.isEmpty())
        return true;
    if (!confirmSummary(parent, plan.summary()))
        return false;
    bool typed = false;
    const QString confirmation = TlPrompt::getText(
        parent, QStringLiteral("Letzte Sicherheitsabfrage"),
        QStringLiteral("Um alle Testrechnungen zu entfernen, exakt TESTRECHNUNGEN LÖSCHEN eingeben:"),
        QLineEdit::Normal, QString(), &typed);
    // The comparison is exact: another case or a trailing space counts as a refusal, and so does
    // Cancel, which leaves typed false.
    if (!typed || confirmation != QString::fromUtf8(kPurgeConfirmation)) {
        TlPrompt::information(parent, QStringLiteral("Abgebrochen"),
                              QStringLiteral("Es wurden keine Daten geloescht."));
        return false;
    }
    return runTestInvoicePurge(parent, db, plan, backupBeforeTestCleanup);
}
