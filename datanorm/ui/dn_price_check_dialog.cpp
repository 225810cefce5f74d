/*
 * Asks for an article number, builds a text report on that article in the chosen supplier's
 * catalogue and shows it read-only, with a button that saves it. The report is produced before the
 * window is built, so a failed query or an unknown number ends with a message box instead. Saving
 * takes the text out of the widget and does not query the database again. It writes a UTF-8 file
 * into the report folder and names the path once the commit has succeeded.
 */
#include "datanorm/ui/dn_price_check_dialog.h"

#include "core/file_write.h"
#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "datanorm/dn_import_job.h"
#include "datanorm/dn_price_check.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTextStream>
#include <QVBoxLayout>

void showPriceCheck(QWidget *parent, QSqlDatabase db, int supplierId, QComboBox *supplierBox)
{
    bool ok = false;
    const QString sku = TlPrompt::getText(parent, QStringLiteral("DATANORM-Preispruefung"),
                                          QStringLiteral("Artikelnummer des ausgewaehlten Lieferanten:"),
                                          QLineEdit::Normal, QStringLiteral("000435000"), &ok)
                            .trimmed();
    // Cancelling and confirming a blank entry both end quietly. The text is trimmed first, so an
    // entry of spaces counts as blank.
    if (!ok || sku.isEmpty())
        return;
    QString report;
    bool found = false;
    QString error;
    // Two outcomes are kept apart: a false return is a failure with its text in error, while found
    // staying false means the query worked but the catalogue has no such article.
    if (!dnPriceCheckReport(db, supplierId, supplierBox->currentText(), sku, &report, &found, &error)) {
        TlPrompt::critical(parent, QStringLiteral("Preispruefung"), error);
        return;
    }
    if (!found) {
        TlPrompt::information(parent, QStringLiteral("Nicht gefunden"),
                              QStringLiteral("Diese Artikelnummer ist im gewaehlten Lieferantenkatalog nicht "
                                             "vorhanden."));
        return;
    }

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("tl_dn_price_check"));
    dialog.setWindowTitle(QStringLiteral("DATANORM-Artikelpruefung: ") + sku);
    TlWindowSize::resizeWithin(&dialog, 850, 620);
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QTextEdit(&dialog);
    text->setReadOnly(true);
    text->setPlainText(report);
    layout->addWidget(text, 1);
    auto *row = new QHBoxLayout;
    auto *saveButton = new QPushButton(QStringLiteral("Pruefbericht speichern"), &dialog);
    auto *closeButton = new QPushButton(QStringLiteral("Schliessen"), &dialog);
    row->addWidget(saveButton);
    row->addStretch(1);
    row->addWidget(closeButton);
    layout->addLayout(row);
    // The number is captured by value, and the dialog by reference because it lives on this stack
    // frame until execDialog returns.
    QObject::connect(saveButton, &QPushButton::clicked, &dialog,
                     [&dialog, sku, text] { savePriceCheckReport(&dialog, sku, text); });
    QObject::connect(closeButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    TlPrompt::execDialog(&dialog);
}

void savePriceCheckReport(QWidget *dialog, const QString &sku, QTextEdit *text)
{
    const QString folder = dnReportFolder();
    // mkpath also succeeds when the folder already exists, so only a folder that cannot be made
    // stops the save.
    if (!QDir().mkpath(folder)) {
        TlPrompt::warning(dialog, QStringLiteral("Speichern"),
                          QStringLiteral("Der Berichtsordner konnte nicht angelegt werden."));
        return;
    }
    // The file name is built from the article number and the current time.
    const QString path = QDir(folder).filePath(priceCheckReportFileName(sku, QDateTime::currentDateTime()));
    TlStreamedFile file(path);
    QString reason;
    if (!file.open(&reason)) {
        TlPrompt::warning(dialog, QStringLiteral("Speichern"), reason);
        return;
    }
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    stream << text->toPlainText();
    // QTextStream buffers its output. Without this flush the status check and the commit could run
    // before the last text had reached the file.
    stream.flush();
    // The order matters: commit is tried only when the stream reports no error, so a report cut
    // short by a write error is not committed.
    if (stream.status() != QTextStream::Ok || !file.commit()) {
        TlPrompt::warning(dialog, QStringLiteral("Speichern"),
                          QStringLiteral("Pruefbericht konnte nicht vollstaendig geschrieben werden."));
        return;
    }
    TlPrompt::information(dialog, QStringLiteral("Pruefbericht gespeichert"), QDir::toNativeSeparators(path));
}
