/*
 * Takes a draft invoice from the marked row to a committed document with a number. issueInvoice
 * checks the draft, runs the dialog, checks the tax status for the chosen service date, asks a
 * last question and hands one request to commitInvoiceIssue, which needs the invoice page for its
 * connection. Inside the dialog, input() reads the widgets afresh, OK validates that reading, and
 * only an accepted OK stores the selection that issueInvoice picks up afterwards. The document
 * kind decides through a signal whether advances can be chosen or an XRechnung prepared.
 */
#include "sales/ui/issue_dialog.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "einvoice/ui/issue_precheck_dialog.h"
#include "masterdata/partner_store.h"
#include "output/ui/pdf_actions.h"
#include "sales/ui/invoice_manager_widget.h"
#include "sales/ui/invoice_page_actions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QLineEdit *lineEdit(QWidget *parent, const char *name, const QString &text)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// draft is copied into m_draft, so later checks and sums work on the state read before the dialog
// opened. The signals are connected after the widgets are filled; the two calls at the end
// therefore set the dependent labels for the first time.
TlIssueDialog::TlIssueDialog(QSqlDatabase db, const IssueDraft &draft, QWidget *parent)
    : QDialog(parent), m_db(db), m_draft(draft)
{
    using namespace IssueDialogNames;
    setObjectName(QLatin1String(Dialog));
    setWindowTitle(QStringLiteral("Ausstellerangaben pruefen – Rechnung endgueltig ausstellen"));
    TlWindowSize::resizeWithin(this, 760, 735);
    // On a low screen the form scrolls and the buttons below it stay in view.
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("issueFormScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *form = new QFormLayout(content);
    form->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // Only a prefill: the user may overwrite the fields, and input() returns what they hold at the
    // time of the call.
    const IssueSeller seller = prefilledIssueSeller(db);
    m_name = lineEdit(this, SellerName, seller.name);
    m_street = lineEdit(this, SellerStreet, seller.street);
    m_zip = lineEdit(this, SellerZip, seller.zip);
    m_city = lineEdit(this, SellerCity, seller.city);
    m_taxId = lineEdit(this, SellerTaxId, seller.taxId);
    m_vatId = lineEdit(this, SellerVatId, seller.vatId);
    m_iban = lineEdit(this, SellerIban, seller.iban);
    form->addRow(QStringLiteral("Firma / Name:"), m_name);
    form->addRow(QStringLiteral("Strasse / Hausnummer:"), m_street);
    form->addRow(QStringLiteral("PLZ:"), m_zip);
    form->addRow(QStringLiteral("Ort:"), m_city);
    form->addRow(QStringLiteral("Steuernummer:"), m_taxId);
    form->addRow(QStringLiteral("USt-IdNr.:"), m_vatId);
    form->addRow(QStringLiteral("IBAN (optional):"), m_iban);

    // The stored service date of the draft is not offered: the user confirms it here.
    m_serviceDate = new QDateEdit(draft.issueDate, this);
    m_serviceDate->setObjectName(QLatin1String(ServiceDate));
    m_serviceDate->setCalendarPopup(true);
    m_serviceDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    form->addRow(QStringLiteral("Leistungs-/Lieferdatum:"), m_serviceDate);

    m_domestic = new QCheckBox(QStringLiteral("Kunde ist ein inländisches Unternehmen"), this);
    m_domestic->setObjectName(QLatin1String(DomesticBusiness));
    form->addRow(m_domestic);
    // For a small business the box is hidden and stays unticked, so updateObligationHint passes
    // false for it.
    m_domestic->setVisible(!draft.smallBusiness);

    m_hint = wrappedLabel(QString(), this);
    m_hint->setObjectName(QLatin1String(ObligationHint));
    form->addRow(QStringLiteral("E-Rechnung"), m_hint);

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QLatin1String(Kind));
    m_kind->addItems(issueDocumentKinds());
    form->addRow(QStringLiteral("Belegart:"), m_kind);

    m_advanceGroup = new QGroupBox(QStringLiteral("Bezahlte Abschläge desselben Auftrags auswählen"), this);
    m_advanceGroup->setObjectName(QLatin1String(AdvanceGroup));
    auto *advanceLayout = new QVBoxLayout(m_advanceGroup);
    m_advances = new QListWidget(m_advanceGroup);
    m_advances->setObjectName(QLatin1String(AdvanceList));
    m_advances->setMaximumHeight(110);
    advanceLayout->addWidget(m_advances);
    QList<AdvanceCandidate> candidates;
    // A failing read leaves the list empty; OK then refuses a final invoice.
    loadAdvanceCandidates(db, draft.header.partner_id, &candidates);
    for (const AdvanceCandidate &candidate : std::as_const(candidates)) {
        auto *item = new QListWidgetItem(candidate.text, m_advances);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // Three data roles carry the row: id, gross cents and number at +0, +1 and +2. input() and
        // showAdvanceSelection() read them back by the same offsets, so a change here has to be
        // made there too.
        item->setData(Qt::UserRole, qlonglong(candidate.id));
        item->setData(Qt::UserRole + 1, qlonglong(candidate.grossCents));
        item->setData(Qt::UserRole + 2, candidate.number);
    }
    if (m_advances->count() == 0) {
        auto *empty = wrappedLabel(
            QStringLiteral("Keine vollständig bezahlten, freien Abschläge für diesen Kunden."), this);
        empty->setObjectName(QLatin1String(AdvanceEmpty));
        advanceLayout->addWidget(empty);
    }
    m_selectionLabel = wrappedLabel(QString(), m_advanceGroup);
    m_selectionLabel->setObjectName(QLatin1String(AdvanceSelection));
    advanceLayout->addWidget(m_selectionLabel);
    advanceLayout->addWidget(
        wrappedLabel(QStringLiteral("Teilweise bezahlte Abschläge können hier noch nicht verrechnet werden."),
                     m_advanceGroup));
    form->addRow(m_advanceGroup);
    // addItems has already chosen the first kind, before kindChanged is connected, so the starting
    // visibility is set by hand.
    m_advanceGroup->setVisible(false);

    m_skonto = new QDoubleSpinBox(this);
    m_skonto->setObjectName(QLatin1String(SkontoPercent));
    m_skonto->setRange(0, 99.99);
    m_skonto->setDecimals(2);
    m_skonto->setSuffix(QStringLiteral(" %"));
    m_skonto->setToolTip(QStringLiteral(
        "Nur Belegtext. Ein tatsächlich genutztes Skonto kann derzeit nicht automatisch gebucht werden."));
    form->addRow(QStringLiteral("Skonto als Zahlungshinweis:"), m_skonto);
    m_skontoDays = new QSpinBox(this);
    m_skontoDays->setObjectName(QLatin1String(SkontoDays));
    m_skontoDays->setRange(1, 365);
    m_skontoDays->setValue(10);
    form->addRow(QStringLiteral("Skontofrist in Tagen ab Rechnung:"), m_skontoDays);

    form->addRow(wrappedLabel(
        QStringLiteral(
            "Diese Daten werden als unveraenderlicher Aussteller-Snapshot in der Rechnung gespeichert. "
            "Fuer eine reguläre Rechnung sind eine Steuernummer oder USt-IdNr. sowie die "
            "vollstaendige Anschrift erforderlich. Weitere rechtliche Sonderfaelle und "
            "E-Rechnungsformate sind noch nicht umgesetzt."),
        this));

    m_xrechnung = new QGroupBox(QStringLiteral("XRechnung vorbereiten (Test)"), this);
    m_xrechnung->setObjectName(QLatin1String(XRechnungGroup));
    m_xrechnung->setCheckable(true);
    // An unticked checkable group disables its children, so the pre-check button can be pressed
    // only after the group is ticked.
    m_xrechnung->setChecked(false);
    auto *xForm = new QFormLayout(m_xrechnung);
    m_sellerEmail = lineEdit(m_xrechnung, SellerEmail, companyEmail(db.connectionName()));
    m_buyerEmail = lineEdit(m_xrechnung, BuyerEmail, invoicePartnerEmail(db, draft.header.id));
    m_buyerReference = lineEdit(m_xrechnung, BuyerReference, QString());
    xForm->addRow(QStringLiteral("E-Mail des Ausstellers:"), m_sellerEmail);
    xForm->addRow(QStringLiteral("E-Mail des Käufers:"), m_buyerEmail);
    xForm->addRow(QStringLiteral("Käuferreferenz (ggf. Leitweg-ID):"), m_buyerReference);
    auto *precheck = new QPushButton(QStringLiteral("XRechnung vorprüfen"), m_xrechnung);
    xForm->addRow(precheck);
    form->addRow(m_xrechnung);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Angaben pruefen"));
    outer->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, [this] { checkIssueInput(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(precheck, &QPushButton::clicked, this, [this] { runPrecheck(true); });
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int index) { kindChanged(index); });
    connect(m_advances, &QListWidget::itemChanged, this, [this] { showAdvanceSelection(); });
    connect(m_serviceDate, &QDateEdit::dateChanged, this, [this] { updateObligationHint(); });
    connect(m_domestic, &QCheckBox::toggled, this, [this] { updateObligationHint(); });

    updateObligationHint();
    showAdvanceSelection();
}

// Reads the widgets without changing or trimming anything and can be called at any time after
// construction: by the pre-check, by the OK check and once more by issueInvoice after the dialog
// has closed.
IssueInput TlIssueDialog::input() const
{
    IssueInput input;
    input.seller = {m_name->text(),  m_street->text(), m_zip->text(), m_city->text(),
                    m_taxId->text(), m_vatId->text(),  m_iban->text()};
    input.serviceDate = m_serviceDate->date();
    input.kindIndex = m_kind->currentIndex();
    // Ticks are collected whatever kind is chosen, since hiding the group does not clear them;
    // kindIndex travels along in the same struct.
    for (int row = 0; row < m_advances->count(); ++row) {
        const QListWidgetItem *item = m_advances->item(row);
        if (item->checkState() != Qt::Checked)
            continue;
        input.checkedAdvances.append({item->data(Qt::UserRole).toLongLong(),
                                      item->data(Qt::UserRole + 2).toString(),
                                      item->data(Qt::UserRole + 1).toLongLong(), item->text()});
    }
    input.skontoPercent = m_skonto->value();
    input.skontoDays = m_skontoDays->value();
    input.prepareXRechnung = m_xrechnung->isChecked();
    input.sellerEmail = m_sellerEmail->text();
    input.buyerEmail = m_buyerEmail->text();
    input.buyerReference = m_buyerReference->text();
    return input;
}

// Works in whole cents. With a draft of 100000 net and 19000 VAT and ticked advances of 23800 and
// 11900, the sum is 35700 and the remainder 119000 - 35700 = 83300. The remainder is not clamped:
// it turns negative when the ticked advances exceed the draft.
void TlIssueDialog::showAdvanceSelection()
{
    qint64 sum = 0;
    for (int row = 0; row < m_advances->count(); ++row) {
        const QListWidgetItem *item = m_advances->item(row);
        if (item->checkState() == Qt::Checked)
            sum += item->data(Qt::UserRole + 1).toLongLong();
    }
    qint64 draftGross = 0;
    for (const InvoiceLine &line : std::as_const(m_draft.lines))
        draftGross += line.netCents() + line.vatCents();
    m_selectionLabel->setText(QStringLiteral("Gewählte Abschläge: %1 | Restbetrag: %2")
                                  .arg(formatCentsDe(sum), formatCentsDe(draftGross - sum)));
}

// The XRechnung group is unticked and not just disabled, because checkIssueInput goes by the tick.
// Switching back from a final invoice enables it again but leaves it unticked.
void TlIssueDialog::kindChanged(int index)
{
    m_advanceGroup->setVisible(index == kKindFinal);
    // Final invoices are not prepared as e-invoices here.
    if (index == kKindFinal)
        m_xrechnung->setChecked(false);
    m_xrechnung->setEnabled(index != kKindFinal);
}

// Recomputed from the service date and the customer box whenever either changes; whether the
// issuer is a small business comes from the draft and is fixed for the dialog.
void TlIssueDialog::updateObligationHint()
{
    m_hint->setText(
        eInvoiceObligationHint(m_serviceDate->date(), m_draft.smallBusiness, m_domestic->isChecked()));
}

// Builds the pre-check input from two sources: header, lines, issue date and small-business flag
// come from the draft, the seller, service date, kind and e-mail entries from the widgets as they
// stand now. m_exportData is handed over for the result, which issueInvoice fetches through
// exportData(). The button passes true to have a success reported; OK passes false and goes on to
// close the dialog.
bool TlIssueDialog::runPrecheck(bool reportSuccess)
{
    const IssueInput values = input();
    XRechnungPrecheckInput precheck;
    precheck.connection_name = m_db.connectionName();
    precheck.locale = germanLocale();
    precheck.header = m_draft.header;
    precheck.lines = m_draft.lines;
    precheck.issue_date = m_draft.issueDate;
    precheck.service_date = values.serviceDate;
    precheck.seller_name = values.seller.name;
    precheck.seller_street = values.seller.street;
    precheck.seller_zip = values.seller.zip;
    precheck.seller_city = values.seller.city;
    precheck.seller_tax_id = values.seller.taxId;
    precheck.seller_vat_id = values.seller.vatId;
    precheck.iban = values.seller.iban;
    precheck.seller_email = values.sellerEmail;
    precheck.buyer_email = values.buyerEmail;
    precheck.buyer_reference = values.buyerReference;
    precheck.kind_index = values.kindIndex;
    precheck.small_business = m_draft.smallBusiness;
    return precheckXRechnungAtIssue(precheck, this, m_exportData, reportSuccess);
}

// Runs in two stages: the general check first, then the XRechnung pre-check if its group is
// ticked. A failure in either leaves the dialog open with the entries in place.
void TlIssueDialog::checkIssueInput()
{
    IssueSelection selection;
    IssueRefusal refusal;
    // The leading :: picks the free function; without it the member of the same name would hide it
    // and the call would not compile.
    if (!::checkIssueInput(m_db, m_draft, input(), &selection, &refusal)) {
        TlPrompt::warning(this, refusal.title, refusal.text);
        return;
    }
    // The pre-check shows its own findings and keeps the dialog open.
    if (m_xrechnung->isChecked() && !runPrecheck(false))
        return;
    // Stored only after both stages have passed, so a refused attempt never leaves its selection
    // behind.
    m_selection = selection;
    accept();
}

// The commit is the last step; a refusal, a Cancel or a No before it returns without calling it.
void issueInvoice(InvoiceManagerWidget *page)
{
    const qint64 id = selectedInvoiceId(page);
    if (id == 0) {
        TlPrompt::information(page, QStringLiteral("Rechnung ausstellen"),
                              QStringLiteral("Bitte zuerst einen Rechnungsentwurf markieren."));
        return;
    }
    QSqlDatabase db = widgetDatabase(page);
    IssueDraft draft;
    IssueRefusal refusal;
    if (!checkIssueDraft(db, id, QDate::currentDate(), &draft, &refusal)) {
        showIssueRefusal(page, refusal);
        return;
    }

    // Declared outside the block because the dialog is destroyed at its closing brace; the values
    // are copied out before that.
    IssueInput input;
    IssueSelection selection;
    EInvoiceExportData exportData;
    {
        TlIssueDialog dialog(db, draft, page);
        if (TlPrompt::execDialog(&dialog) != QDialog::Accepted)
            return;
        input = dialog.input();
        selection = dialog.selection();
        exportData = dialog.exportData();
    }

    // Has to wait until here, since the service date is confirmed only in the dialog.
    if (!checkServiceDateTaxStatus(db, draft, input.serviceDate, &refusal)) {
        showIssueRefusal(page, refusal);
        return;
    }
    IssueRequest request = buildIssueRequest(draft, input, selection, exportData);
    // commitInvoiceIssue reads the page from the request, both as parent of its boxes and as
    // source of the connection.
    request.page = page;
    // Request and totals are built from the same draft, input and selection, so the question
    // describes what the request then commits.
    const IssueTotals totals = issueTotalsFor(draft, input, selection);
    const QString confirmation = issueConfirmationText(request.documentKind, draft.header.customer_name,
                                                       request.advances, draft.smallBusiness, totals);
    // No is the default button, so pressing Enter does not issue the invoice.
    if (TlPrompt::warning(page, QStringLiteral("Rechnung verbindlich ausstellen"), confirmation,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    commitInvoiceIssue(request);
}

void commitInvoiceIssue(const IssueRequest &request)
{
    // The cast gives null for a missing widget and for one that is not an invoice page;
    // invoicePageConnection then shows its box and nothing is committed.
    auto *page = dynamic_cast<InvoiceManagerWidget *>(request.page);
    QString connectionName;
    if (!invoicePageConnection(request.page, page, QStringLiteral("Rechnung ausstellen"), &connectionName))
        return;
    QString number;
    // The four-argument overload runs the transaction; this function adds only what the invoice
    // page needs around it.
    if (!commitInvoiceIssue(QSqlDatabase::database(connectionName), request.page, request, &number))
        return;
    reloadInvoiceList(page);
    TlPrompt::information(request.page, QStringLiteral("Rechnung ausgestellt"),
                          QStringLiteral("Rechnung ") + number +
                              QStringLiteral(" wurde gespeichert und ist gegen Aenderungen gesperrt.\nDie "
                                             "PDF-Ausgabe findest du unter Verkauf > Rechnungen > PDF und "
                                             "Dokumente."));
    renderInvoicePdf(page, request.invoiceId, QString());
}
