#include "einvoice/ui/zugferd_export_page.h"

#include "core/prompt.h"
#include "output/ui/pdf_print_dialog.h"
#include "sales/ui/invoice_manager_widget.h"

#include <QMessageBox>
#include <QSqlDatabase>

namespace {

void showRefusal(QWidget *parent, const QString &error, const QByteArray &output)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("ZUGFeRD-Testexport"),
                    QStringLiteral("Mustang hat die Testdatei nicht freigegeben.\n%1").arg(error),
                    QMessageBox::Close, parent);
    box.setObjectName(QStringLiteral("mustangRefusal"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Close);
    const QString details = QString::fromUtf8(output);
    if (!details.isEmpty())
        box.setDetailedText(details);
    TlPrompt::execDialog(&box);
}

} // namespace

void showZugferdTestOutcome(QWidget *parent, const ZugferdTestOutcome &outcome)
{
    if (outcome.refused)
        showRefusal(parent, outcome.error, outcome.output);
    else if (!outcome.saved_path.isEmpty())
        promptPdfSaved(parent, outcome.saved_path);
}

void exportZugferdTest(InvoiceManagerWidget *page, qint64 invoiceId, const QString &baseName,
                       const EInvoiceExportData &data)
{
    const QSqlDatabase db = QSqlDatabase::database(page->connectionName(), false);
    showZugferdTestOutcome(page, runZugferdTestExport(page, db, invoiceId, baseName, data));
}
