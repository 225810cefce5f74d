/*
 * Builds the company settings page as tabs of line edits, a bank account table and a button for
 * the tax periods window, and moves their contents to and from the database. The text fields share
 * one path: each is registered in fieldEdits under its key, filled from the stored values and
 * collected again on saving. Bank accounts bypass the save button and are written at once by their
 * own actions, after which the table and the default box are rebuilt. The tabs have to be built
 * before the first load, because loading fills the widgets they create.
 */
#include "masterdata/ui/company_settings_widget.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "masterdata/bank_accounts.h"
#include "masterdata/company_schema.h"
#include "masterdata/entry_checks.h"
#include "masterdata/ui/tax_periods_page.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

TlCompanySettingsWidget::TlCompanySettingsWidget(QSqlDatabase db, QWidget *parent) : QWidget(parent), m_db(db)
{
    setObjectName(QStringLiteral("tl_company_settings"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);

    auto *intro = new QLabel(
        QStringLiteral("Firmenstammdaten für Angebote, Rechnungen und spätere Mahnungen zentral verwalten."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *tabs = new QTabWidget;
    // saveCompanyProfile finds the tab widget by this name to bring a refused field into view.
    tabs->setObjectName(QStringLiteral("tl_company_tabs"));
    layout->addWidget(tabs, 1);
    // These texts are both tab labels and filter values: buildFieldTab compares them with each
    // field's tab, so a changed wording here alone would leave its tab empty.
    const QString general = QStringLiteral("Firmendaten");
    const QString tax = QStringLiteral("Steuerdaten");
    const QString accounting = QStringLiteral("Rechnungswesen");
    const QString forms = QStringLiteral("Formulare & Programm");
    tabs->addTab(buildFieldTab(general), general);
    tabs->addTab(buildFieldTab(tax), tax);
    tabs->addTab(buildTaxTab(), QStringLiteral("Besteuerungsart / Zeitraeume"));
    tabs->addTab(buildBankTab(), QStringLiteral("Bankverbindungen"));
    tabs->addTab(buildFieldTab(accounting), accounting);
    // A single "&" in a tab label would become a mnemonic and vanish from the text.
    tabs->addTab(buildFieldTab(forms), QString(forms).replace(QLatin1Char('&'), QStringLiteral("&&")));

    auto *bottom = new QHBoxLayout;
    statusLabel = new QLabel(QStringLiteral("Bitte Firmendaten erfassen und speichern."));
    statusLabel->setObjectName(QStringLiteral("tl_company_status"));
    statusLabel->setWordWrap(true);
    bottom->addWidget(statusLabel, 1);
    auto *saveButton = new QPushButton(QStringLiteral("Einstellungen speichern"));
    saveButton->setObjectName(QStringLiteral("primaryButton"));
    connect(saveButton, &QPushButton::clicked, this, [this] { saveCompanyProfile(); });
    bottom->addWidget(saveButton);
    layout->addLayout(bottom);

    loadCompanyProfile();
}

TlCompanySettingsWidget::~TlCompanySettingsWidget() = default;

// Fills one tab from the companyProfileFields list, keeping the list's order. A field whose tab
// text matches none of the tabs gets no edit and so is neither shown nor saved.
QWidget *TlCompanySettingsWidget::buildFieldTab(const QString &tab)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(14, 14, 14, 14);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (const CompanyProfileField &field : companyProfileFields())
        if (field.tab == tab)
            addSettingsField(form, field.key, field.label, field.placeholder);
    layout->addLayout(form);
    layout->addStretch();
    scroll->setWidget(content);
    return scroll;
}

QWidget *TlCompanySettingsWidget::buildTaxTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(14);
    auto *text = new QLabel(QStringLiteral(
        "Hier verwalten Sie die Besteuerungsart Ihres Unternehmens und die dazugehoerigen "
        "Gueltigkeitszeitraeume. V11e aktiv: Die Bearbeitung erfolgt in einem eigenen Fenster."));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *open = new QPushButton(QStringLiteral("Steuerzeitraeume bearbeiten (V11e) ..."));
    open->setObjectName(QStringLiteral("tl_open_tax_period_dialog_v11e"));
    open->setMinimumHeight(44);
    connect(open, &QPushButton::clicked, this, [this] { openTaxPeriodsWindow(); });
    layout->addWidget(open);
    layout->addStretch();
    return page;
}

// Creates bankTable and defaultBankBox but leaves them empty; reloadBankAccounts fills both.
QWidget *TlCompanySettingsWidget::buildBankTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("+ Bankverbindung"));
    auto *edit = new QPushButton(QStringLiteral("Bearbeiten"));
    auto *remove = new QPushButton(QStringLiteral("Löschen"));
    connect(add, &QPushButton::clicked, this, [this] { editBankAccount(true); });
    connect(edit, &QPushButton::clicked, this, [this] { editBankAccount(false); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteBankAccount(); });
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addStretch();
    layout->addLayout(buttons);

    bankTable = new QTableWidget(0, 5);
    bankTable->setObjectName(QStringLiteral("tl_bank_accounts_table"));
    bankTable->setHorizontalHeaderLabels({QStringLiteral("Standard"), QStringLiteral("Bankname"),
                                          QStringLiteral("Kontoinhaber"), QStringLiteral("IBAN"),
                                          QStringLiteral("BIC")});
    // One whole row at a time, as editing and deleting act on a single account taken from the
    // current row.
    bankTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    bankTable->setSelectionMode(QAbstractItemView::SingleSelection);
    bankTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    bankTable->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    bankTable->verticalHeader()->setVisible(false);
    // The clicked cell is not needed, because the double click has already made its row current.
    connect(bankTable, &QTableWidget::cellDoubleClicked, this, [this](int, int) { editBankAccount(false); });
    layout->addWidget(bankTable, 1);

    auto *defaultRow = new QHBoxLayout;
    defaultRow->addWidget(new QLabel(QStringLiteral("Standardkonto:")));
    defaultBankBox = new QComboBox;
    defaultBankBox->setObjectName(QStringLiteral("tl_default_bank_account"));
    defaultRow->addWidget(defaultBankBox, 1);
    auto *makeDefault = new QPushButton(QStringLiteral("Als Standard speichern"));
    connect(makeDefault, &QPushButton::clicked, this, [this] { setDefaultBankAccount(); });
    defaultRow->addWidget(makeDefault);
    layout->addLayout(defaultRow);
    return page;
}

// Adds one labelled edit and registers it under its key, which is what loading and saving go by.
// The map holds plain pointers; the edits belong to the widget that takes the form. A key used
// twice would leave only the later edit in the map.
void TlCompanySettingsWidget::addSettingsField(QFormLayout *form, const QString &key, const QString &label,
                                               const QString &placeholder)
{
    auto *edit = new QLineEdit;
    if (!placeholder.isEmpty())
        edit->setPlaceholderText(placeholder);
    edit->setObjectName(QStringLiteral("tl_settings_") + key);
    fieldEdits.insert(key, edit);
    form->addRow(label + QLatin1Char(':'), edit);
}

// Checks that the database is open and then runs the schema function of the same name. It shows
// its own message on failure, so callers just stop.
bool TlCompanySettingsWidget::ensureCompanySchema()
{
    if (!m_db.isValid() || !m_db.isOpen()) {
        TlPrompt::warning(this, QStringLiteral("Firmeneinstellungen"),
                          QStringLiteral("Die SQLite-Datenbank ist nicht geoeffnet."));
        return false;
    }
    QString error;
    // The leading :: picks the free function; without it the name would resolve to this member,
    // which takes no arguments.
    if (!::ensureCompanySchema(m_db, &error)) {
        TlPrompt::critical(this, QStringLiteral("Datenbankfehler"), error);
        return false;
    }
    return true;
}

// Fills the edits from the stored values and then the bank tab. Edits without a stored value keep
// their text, and if reading the values fails the bank tab is not reloaded either.
void TlCompanySettingsWidget::loadCompanyProfile()
{
    if (!ensureCompanySchema())
        return;
    QMap<QString, QString> values;
    QString error;
    if (!loadCompanyProfileValues(m_db, &values, &error)) {
        TlPrompt::warning(this, QStringLiteral("Laden fehlgeschlagen"), error);
        return;
    }
    // Stored keys without an edit on the page are skipped, since value() returns a null pointer
    // for them.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (QLineEdit *edit = fieldEdits.value(it.key()))
            edit->setText(it.value());
    reloadBankAccounts();
}

// Collects the text of every registered edit, checks the whole set and only then writes, so a
// refused value stops the save before the profile is written. Returns true only after a successful
// write; the bank accounts are not part of it.
bool TlCompanySettingsWidget::saveCompanyProfile()
{
    if (!ensureCompanySchema())
        return false;
    QList<std::pair<QString, QString>> values;
    for (auto it = fieldEdits.cbegin(); it != fieldEdits.cend(); ++it)
        values.append({it.key(), it.value()->text()});
    QString refusedKey;
    QString refusalTitle;
    QString refusal;
    if (!checkCompanyProfileValues(values, &refusedKey, &refusalTitle, &refusal)) {
        // Show the field first, so the user sees what the box is about.
        if (QLineEdit *edit = fieldEdits.value(refusedKey)) {
            if (auto *tabs = findChild<QTabWidget *>(QStringLiteral("tl_company_tabs"))) {
                for (int i = 0; i < tabs->count(); ++i) {
                    // The edit sits several levels below the tab page, inside the scroll area's
                    // content, so the page is found by ancestry.
                    if (tabs->widget(i)->isAncestorOf(edit))
                        tabs->setCurrentIndex(i);
                }
            }
            edit->setFocus();
        }
        TlPrompt::warning(this, refusalTitle, refusal);
        return false;
    }
    QString title;
    QString error;
    if (!writeCompanyProfileValues(m_db, values, &title, &error)) {
        TlPrompt::critical(this, title, error);
        return false;
    }
    statusLabel->setText(QStringLiteral("Firmeneinstellungen gespeichert."));
    return true;
}

// Rebuilds the table and the default box from the database. Both are emptied first, so on a read
// error the reason appears in the status label instead of outdated rows; the earlier row selection
// is lost in either case.
void TlCompanySettingsWidget::reloadBankAccounts()
{
    bankTable->setRowCount(0);
    defaultBankBox->clear();
    QList<BankAccount> accounts;
    QString error;
    if (!loadBankAccounts(m_db, &accounts, &error)) {
        statusLabel->setText(error);
        return;
    }
    // -1 means no account is flagged as default. If several were, the last one would win.
    int defaultIndex = -1;
    for (const BankAccount &account : accounts) {
        const int row = bankTable->rowCount();
        bankTable->insertRow(row);
        const QStringList cells = {account.isDefault ? QStringLiteral("Ja") : QString(), account.bankName,
                                   account.accountHolder, account.iban, account.bic};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // Only the first cell carries the account id, and selectedBankAccountId reads it from
            // there whichever column was clicked.
            if (column == 0)
                item->setData(Qt::UserRole, account.id);
            bankTable->setItem(row, column, item);
        }
        defaultBankBox->addItem(account.bankName + QStringLiteral(" – ") + account.iban, account.id);
        if (account.isDefault)
            defaultIndex = defaultBankBox->count() - 1;
    }
    // With three accounts and the second as default, index 1 is selected. Without a default the
    // first entry is merely shown; it is not stored until the user presses the button.
    if (defaultBankBox->count() > 0)
        defaultBankBox->setCurrentIndex(defaultIndex >= 0 ? defaultIndex : 0);
}

// Returns the database id of the current row, or -1 when no row is current, which callers treat as
// nothing selected.
int TlCompanySettingsWidget::selectedBankAccountId() const
{
    const int row = bankTable->currentRow();
    if (row < 0)
        return -1;
    const QTableWidgetItem *item = bankTable->item(row, 0);
    if (!item)
        return -1;
    return item->data(Qt::UserRole).toInt();
}

// Adds or edits an account through one modal dialog. For an edit the record is read again from the
// database by its id, so the dialog does not start from the table's cell texts. The account is not
// saved until the dialog has been accepted.
void TlCompanySettingsWidget::editBankAccount(bool isNew)
{
    const QString title = QStringLiteral("Bankverbindung");
    BankAccount account;
    if (!isNew) {
        account.id = selectedBankAccountId();
        if (account.id < 0) {
            TlPrompt::information(this, title, QStringLiteral("Bitte zuerst eine Bankverbindung markieren."));
            return;
        }
        QString error;
        if (!loadBankAccount(m_db, account.id, &account, &error)) {
            TlPrompt::warning(this, title, error);
            return;
        }
    }

    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("tl_bank_account_dialog"));
    dialog.setWindowTitle(isNew ? QStringLiteral("Bankverbindung hinzufügen")
                                : QStringLiteral("Bankverbindung bearbeiten"));
    dialog.setModal(true);
    TlWindowSize::resizeWithin(&dialog, 640, 320);
    dialog.setMinimumWidth(580);
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    auto makeEdit = [](const QString &name, const QString &text) {
        auto *edit = new QLineEdit(text);
        edit->setObjectName(name);
        edit->setMinimumWidth(415);
        return edit;
    };
    QLineEdit *bankEdit = makeEdit(QStringLiteral("tl_bank_name"), account.bankName);
    QLineEdit *holderEdit = makeEdit(QStringLiteral("tl_bank_holder"), account.accountHolder);
    QLineEdit *ibanEdit = makeEdit(QStringLiteral("tl_bank_iban"), account.iban);
    ibanEdit->setPlaceholderText(QStringLiteral("DE..."));
    QLineEdit *bicEdit = makeEdit(QStringLiteral("tl_bank_bic"), account.bic);
    form->addRow(QStringLiteral("Bankname:"), bankEdit);
    form->addRow(QStringLiteral("Kontoinhaber:"), holderEdit);
    form->addRow(QStringLiteral("IBAN:"), ibanEdit);
    form->addRow(QStringLiteral("BIC:"), bicEdit);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Speichern"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // Checked before the dialog closes, so a missing field does not throw the typed input away.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // Account holder and BIC may stay blank; only bank name and IBAN are required. A bank name
        // made only of spaces counts as missing.
        if (normalizedIban(ibanEdit->text()).isEmpty() || bankEdit->text().trimmed().isEmpty()) {
            TlPrompt::warning(&dialog, title, QStringLiteral("Bitte Banknamen und IBAN eingeben."));
            return;
        }
        const QString badText =
            firstForbiddenCharacterMessage({{QStringLiteral("Bankname"), bankEdit->text()},
                                            {QStringLiteral("Kontoinhaber"), holderEdit->text()},
                                            {QStringLiteral("IBAN"), ibanEdit->text()},
                                            {QStringLiteral("BIC"), bicEdit->text()}});
        if (!badText.isEmpty()) {
            TlPrompt::warning(&dialog, QStringLiteral("Unzulässiges Zeichen"), badText);
            return;
        }
        dialog.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (TlPrompt::execDialog(&dialog) != QDialog::Accepted)
        return;

    // Overwrites just the four edited members, so the id and anything else loaded with the account
    // are passed on to saving unchanged.
    account.bankName = bankEdit->text();
    account.accountHolder = holderEdit->text();
    account.iban = ibanEdit->text();
    account.bic = bicEdit->text();
    QString error;
    if (!saveBankAccount(m_db, account, nullptr, &error)) {
        TlPrompt::critical(this, QStringLiteral("Speichern"), error);
        return;
    }
    reloadBankAccounts();
    statusLabel->setText(QStringLiteral("Bankverbindung gespeichert."));
}

// Deletes the marked account after a confirmation. Without a selection it returns silently, unlike
// editing, which asks for one.
void TlCompanySettingsWidget::deleteBankAccount()
{
    const int id = selectedBankAccountId();
    if (id < 0)
        return;
    if (TlPrompt::question(this, QStringLiteral("Bankverbindung löschen"),
                           QStringLiteral("Die markierte Bankverbindung wirklich löschen?")) !=
        QMessageBox::Yes)
        return;
    QString error;
    if (!deleteBankAccountRow(m_db, id, &error)) {
        TlPrompt::warning(this, QStringLiteral("Löschen"), error);
        return;
    }
    // Also refreshes the default box, which would otherwise still offer the deleted account.
    reloadBankAccounts();
}

// Makes the account chosen in the box the default. It goes by the box and not by the row marked in
// the table.
void TlCompanySettingsWidget::setDefaultBankAccount()
{
    if (defaultBankBox->currentIndex() < 0)
        return;
    const int id = defaultBankBox->currentData().toInt();
    QString error;
    // NotStarted ends without a message, Failed shows the error, and only Switched reloads, so
    // that the "Ja" mark moves to the new row.
    switch (switchDefaultBankAccount(m_db, id, &error)) {
    case DefaultSwitchResult::NotStarted:
        return;
    case DefaultSwitchResult::Failed:
        TlPrompt::warning(this, QStringLiteral("Standardkonto"), error);
        return;
    case DefaultSwitchResult::Switched:
        reloadBankAccounts();
        statusLabel->setText(QStringLiteral("Standardbankverbindung gespeichert."));
        return;
    }
}

// Hands over to the free function of the same name; the :: keeps the call from resolving to this
// member.
void TlCompanySettingsWidget::openTaxPeriodsWindow()
{
    ::openTaxPeriodsWindow(this, m_db);
}
