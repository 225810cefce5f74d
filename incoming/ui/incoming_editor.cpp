/*
 * Runs the dialog in which a supplier invoice is entered or changed. editIncomingInvoice builds
 * it, fills it from the stored row when there is one, computes the amounts once and then shows it.
 * An XML or ZUGFeRD receipt passes through applyEInvoiceToForm, which fills the fields and
 * remembers the source in held. Saving collects the fields with currentEntry and hands them to
 * storeIncomingInvoice together with held, so held and the receipt field have to be changed
 * together.
 */
#include "incoming/ui/incoming_editor.h"

#include "core/file_checks.h"
#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "incoming/incoming_store.h"
#include "incoming/ui/incoming_invoices_widget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QDateEdit *dateEdit(QWidget *parent, const QDate &date)
{
    auto *edit = new QDateEdit(date, parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return edit;
}

} // namespace

TlIncomingInvoiceEditor::TlIncomingInvoiceEditor(TlIncomingInvoicesWidget *page, int invoiceId)
    : QDialog(page), page(page), invoiceId(invoiceId)
{
    setWindowTitle(invoiceId < 1 ? QStringLiteral("Neue Eingangsrechnung")
                                 : QStringLiteral("Eingangsrechnung bearbeiten"));
    TlWindowSize::resizeWithin(this, 610, 550);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout();
    layout->addLayout(form);

    supplierBox = new QComboBox(this);
    supplierBox->setEditable(true);
    // A typed name stays a typed name; it must not turn into an entry without a partner.
    supplierBox->setInsertPolicy(QComboBox::NoInsert);
    // The prompt takes index 0, so partners start at index 1. The tests for an index of at least 1
    // in the other methods rely on this.
    supplierBox->addItem(kChooseSupplierText);
    QList<IncomingSupplier> suppliers;
    // If the list cannot be loaded, the box holds only the prompt and a supplier can still be
    // typed.
    if (loadIncomingSuppliers(page->connection, &suppliers))
        for (const IncomingSupplier &supplier : suppliers)
            supplierBox->addItem(supplier.name, supplier.id);
    form->addRow(QStringLiteral("Lieferant:"), supplierBox);

    numberEdit = new QLineEdit(this);
    form->addRow(QStringLiteral("Rechnungsnummer:"), numberEdit);
    const QDate today = QDate::currentDate();
    invoiceDateEdit = dateEdit(this, today);
    form->addRow(QStringLiteral("Rechnungsdatum:"), invoiceDateEdit);
    dueDateEdit = dateEdit(this, today.addDays(14));
    form->addRow(QStringLiteral("Fälligkeit:"), dueDateEdit);

    netSpin = new QDoubleSpinBox(this);
    // Two decimals keep the value a whole number of cents. The maximum is 99999999999 cents, which
    // needs a 64-bit integer.
    netSpin->setRange(0, 999999999.99);
    netSpin->setDecimals(2);
    netSpin->setSuffix(QStringLiteral(" €"));
    form->addRow(QStringLiteral("Netto:"), netSpin);
    rateBox = new QComboBox(this);
    rateBox->setEditable(true);
    rateBox->setInsertPolicy(QComboBox::NoInsert);
    rateBox->addItems({QStringLiteral("19"), QStringLiteral("7"), QStringLiteral("0")});
    form->addRow(QStringLiteral("USt-Satz in %:"), rateBox);
    vatLabel = new QLabel(this);
    form->addRow(QStringLiteral("Umsatzsteuer:"), vatLabel);
    grossLabel = new QLabel(this);
    form->addRow(QStringLiteral("Brutto:"), grossLabel);
    auto *paymentsNote =
        new QLabel(QStringLiteral("Zahlungen bitte über ‚Zahlungen verwalten‘ erfassen."), this);
    paymentsNote->setWordWrap(true);
    form->addRow(QStringLiteral("Zahlungsverwaltung:"), paymentsNote);

    auto *receiptRow = new QHBoxLayout();
    receiptPathEdit = new QLineEdit(this);
    receiptPathEdit->setReadOnly(true);
    receiptRow->addWidget(receiptPathEdit, 1);
    chooseReceiptButton = new QPushButton(QStringLiteral("Belegdatei auswählen …"), this);
    receiptRow->addWidget(chooseReceiptButton);
    form->addRow(QStringLiteral("Beleg (PDF, Bild oder XML):"), receiptRow);
    zugferdButton = new QPushButton(QStringLiteral("ZUGFeRD-PDF übernehmen …"), this);
    form->addRow(QString(), zugferdButton);
    noteEdit = new QLineEdit(this);
    form->addRow(QStringLiteral("Notiz:"), noteEdit);
    statusLabel = new QLabel(this);
    statusLabel->setWordWrap(true);
    // Keeps the label from detecting markup in its text and rendering it as rich text.
    statusLabel->setTextFormat(Qt::PlainText);
    form->addRow(QString(), statusLabel);

    layout->addStretch(1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Speichern"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    layout->addWidget(buttons);

    // Connected after the boxes got their first values, so building the form computes no amounts;
    // editIncomingInvoice does that once before showing the dialog.
    connect(netSpin, &QDoubleSpinBox::valueChanged, this, [this] { updateIncomingAmounts(); });
    connect(rateBox, &QComboBox::currentTextChanged, this, [this] { updateIncomingAmounts(); });
    connect(chooseReceiptButton, &QPushButton::clicked, this, [this] { chooseReceiptFile(); });
    connect(zugferdButton, &QPushButton::clicked, this, [this] { takeOverZugferdPdf(); });
    // Save leads to saveIncomingInvoice and not straight to accept, so a refused save leaves the
    // dialog open with its entries.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { saveIncomingInvoice(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Has to succeed before the dialog is shown, which is why the warning sits over the page.
bool TlIncomingInvoiceEditor::loadIncomingInvoice()
{
    StoredIncomingInvoice stored;
    if (!loadStoredIncomingInvoice(page->connection, invoiceId, &stored)) {
        TlPrompt::warning(page, QStringLiteral("Bearbeiten"), QStringLiteral("Datensatz nicht gefunden."));
        return false;
    }
    // findData gives -1 for a partner that is not in the list. The stored name is then set as
    // plain text while the index stays on the prompt, so currentEntry reports supplier id 0.
    const int supplierItem = stored.supplierId ? supplierBox->findData(*stored.supplierId) : -1;
    if (supplierItem >= 1)
        supplierBox->setCurrentIndex(supplierItem);
    else
        supplierBox->setEditText(stored.supplierName);
    numberEdit->setText(stored.invoiceNumber);
    // A stored date that does not parse leaves the constructor's default: today here, today plus
    // 14 days for the due date.
    const QDate invoiceDate = QDate::fromString(stored.invoiceDate, Qt::ISODate);
    if (invoiceDate.isValid())
        invoiceDateEdit->setDate(invoiceDate);
    const QDate dueDate = QDate::fromString(stored.dueDate, Qt::ISODate);
    if (dueDate.isValid())
        dueDateEdit->setDate(dueDate);
    netSpin->setValue(stored.netCents / 100.0);
    rateBox->setEditText(incomingRateText(stored.vatRateBp));
    // Shows the resolved path rather than the stored text, because currentEntry takes the receipt
    // path from this field.
    receiptPathEdit->setText(resolveReceiptPath(page->connection, stored.filePath));
    noteEdit->setText(stored.notes);
    return true;
}

// A net of 100.00 at "19" becomes 10000 cents, giving 1900 VAT and 11900 gross. While the typed
// rate is not usable the VAT is 0, so the gross equals the net.
void TlIncomingInvoiceEditor::updateIncomingAmounts()
{
    const qint64 net = hundredthsFromDecimal(netSpin->value());
    const qint64 vat = incomingVatCents(net, rateBox->currentText());
    vatLabel->setText(formatCentsDe(vat));
    grossLabel->setText(formatCentsDe(net + vat));
}

void TlIncomingInvoiceEditor::chooseReceiptFile()
{
    const QString path = TlPrompt::openFileName(
        this, QStringLiteral("Beleg auswählen"), QString(),
        QStringLiteral("Belege (*.pdf *.png *.jpg *.jpeg *.webp *.xml);;XRechnung (*.xml)"));
    if (path.isEmpty())
        return;
    if (QString refusal; !checkRegularFile(path, &refusal))
        return void(TlPrompt::warning(this, QStringLiteral("Beleg"), refusal));
    // Only XML is read as an e-invoice here. Another kind of file drops the data held from an
    // earlier take-over, which belonged to a different receipt, and leaves the other fields as
    // they are.
    if (QFileInfo(path).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0) {
        held = HeldEInvoice();
        statusLabel->clear();
        receiptPathEdit->setText(path);
        return;
    }
    IncomingEInvoiceData data;
    QString error;
    // On a failed read the form, the receipt field and held keep their earlier state.
    if (!readIncomingEInvoice(path, data, error, false)) {
        TlPrompt::warning(this, QStringLiteral("XRechnung übernehmen"), error);
        return;
    }
    applyEInvoiceToForm(data, path, QByteArray());
}

void TlIncomingInvoiceEditor::takeOverZugferdPdf()
{
    const QString path = TlPrompt::openFileName(this, QStringLiteral("ZUGFeRD-PDF auswählen"), QString(),
                                                QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    IncomingEInvoiceData data;
    QByteArray pdfBytes;
    IncomingFailure failure;
    if (!readZugferdPdf(path, &data, &pdfBytes, &failure, this)) {
        showIncomingFailure(this, failure);
        return;
    }
    // The PDF's bytes go along with its path, so held keeps the content that the data was read
    // from.
    applyEInvoiceToForm(data, path, pdfBytes);
}

// Form and held change only after a Yes; declining leaves an earlier take-over in force.
void TlIncomingInvoiceEditor::applyEInvoiceToForm(const IncomingEInvoiceData &data, const QString &sourcePath,
                                                  const QByteArray &pdfBytes)
{
    if (TlPrompt::question(this, QStringLiteral("E-Rechnung übernehmen"),
                           QStringLiteral("Angaben aus %1 (%2) in die Eingabemaske übernehmen?")
                               .arg(data.invoiceNumber, data.supplierName),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    // Starts at 1 to skip the prompt and stops at the first name that matches without regard to
    // case.
    int supplierItem = -1;
    for (int index = 1; index < supplierBox->count() && supplierItem < 0; ++index)
        if (supplierBox->itemText(index).compare(data.supplierName, Qt::CaseInsensitive) == 0)
            supplierItem = index;
    if (supplierItem >= 1) {
        supplierBox->setCurrentIndex(supplierItem);
    } else {
        // Deselects first, so the new name is not tied to the partner chosen before. This also
        // clears the text, so setEditText has to follow.
        supplierBox->setCurrentIndex(-1);
        supplierBox->setEditText(data.supplierName);
    }
    numberEdit->setText(data.invoiceNumber);
    invoiceDateEdit->setDate(data.issueDate);
    // Without a valid due date the field keeps its previous value, and the status line asks for a
    // check by hand.
    if (data.dueDate.isValid())
        dueDateEdit->setDate(data.dueDate);
    netSpin->setValue(data.netCents / 100.0);
    rateBox->setEditText(incomingRateText(data.vatRateBp));
    statusLabel->setText(
        data.dueDate.isValid()
            ? QStringLiteral("Elektronische Daten übernommen. Bitte vor dem Speichern kontrollieren.")
            : QStringLiteral("Kein verwendbares Fälligkeitsdatum. Bitte von Hand prüfen und eintragen."));
    // Data, source path and bytes are replaced as a set, together with the receipt field, so that
    // saving sees them all from the same file.
    held.data = data;
    held.sourcePath = sourcePath;
    held.pdfBytes = pdfBytes;
    receiptPathEdit->setText(sourcePath);
}

IncomingInvoiceEntry TlIncomingInvoiceEditor::currentEntry() const
{
    IncomingInvoiceEntry entry;
    entry.id = invoiceId;
    entry.supplierText = supplierBox->currentText();
    const int index = supplierBox->currentIndex();
    // Typing in an editable box can leave the index on the entry chosen before, so the text has to
    // match as well. With "ABC" chosen and "ABC 2" typed, the texts differ and supplierId stays 0;
    // "ABC" with a trailing blank still counts as the chosen partner.
    if (index >= 1 && supplierBox->itemText(index) == entry.supplierText.trimmed())
        entry.supplierId = supplierBox->itemData(index).toLongLong();
    entry.invoiceNumber = numberEdit->text();
    entry.invoiceDate = invoiceDateEdit->date();
    entry.dueDate = dueDateEdit->date();
    // The same conversion as in updateIncomingAmounts, so the net that is saved is the one the
    // displayed VAT and gross were computed from.
    entry.netCents = hundredthsFromDecimal(netSpin->value());
    entry.rateText = rateBox->currentText();
    entry.receiptPath = receiptPathEdit->text();
    entry.notes = noteEdit->text();
    return entry;
}

void TlIncomingInvoiceEditor::saveIncomingInvoice()
{
    IncomingFailure failure;
    qint64 savedId = 0;
    // held is passed by pointer because the save may replace it with a freshly read XML receipt.
    if (!storeIncomingInvoice(page->connection, currentEntry(), &held, &savedId, &failure)) {
        showIncomingFailure(this, failure);
        return;
    }
    // The dialog closes before the page reloads its list, which then includes the saved row.
    accept();
    page->reloadIncomingInvoices();
}

void editIncomingInvoice(TlIncomingInvoicesWidget *page, int invoiceId)
{
    // Without the tables there is nothing to load or save, so no dialog is built.
    if (!page->schemaReady)
        return;
    TlIncomingInvoiceEditor editor(page, invoiceId);
    if (invoiceId >= 1 && !editor.loadIncomingInvoice())
        return;
    // Needed for a new invoice, where no change signal has fired yet, and for a stored net of 0,
    // which does not alter the spin box.
    editor.updateIncomingAmounts();
    TlPrompt::execDialog(&editor);
}
