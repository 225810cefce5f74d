/*
 * Runs the modal editor for one business partner, from reading the record to writing it back.
 * editBusinessPartner starts with empty data or a record loaded by id, hands it to the dialog and
 * blocks until the dialog closes. The dialog copies the data into its widgets. Save goes to
 * saveBusinessPartner, which collects the values through data(), checks them, writes them together
 * with the letter salutation and accepts the dialog only after the write succeeded. The partner
 * list is reloaded only after that acceptance, so cancelling leaves both the database and the list
 * as they were.
 */
#include "masterdata/ui/partner_editor.h"

#include "app/main_window.h"
#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "masterdata/ui/partner_page.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

int percentToBasisPoints(double percent)
{
    return int(hundredthsFromDecimal(percent));
}

// The colon is added here, so callers pass bare labels. The parent has to be the tab page itself,
// because saveBusinessPartner finds the tab of a field through its parentWidget().
QLineEdit *addLineRow(QFormLayout *form, const QString &label, const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    form->addRow(label + QLatin1Char(':'), edit);
    return edit;
}

QSpinBox *addDaysRow(QFormLayout *form, const QString &label, int value, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    // The range has to come before the value: a new QSpinBox ends at 99, so a term of 120 days
    // would be cut to 99 if setValue ran first.
    spin->setRange(0, 365);
    spin->setSuffix(QStringLiteral(" Tage"));
    spin->setValue(value);
    form->addRow(label + QLatin1Char(':'), spin);
    return spin;
}

QDoubleSpinBox *addPercentRow(QFormLayout *form, const QString &label, int basisPoints, QWidget *parent)
{
    auto *spin = new QDoubleSpinBox(parent);
    // Set before the value, since a new QDoubleSpinBox ends at 99.99 and would cut a stored 10000
    // basis points (100.00 %) to that.
    spin->setRange(0.0, 100.0);
    spin->setDecimals(2);
    spin->setSuffix(QStringLiteral(" %"));
    spin->setValue(basisPoints / 100.0);
    form->addRow(label + QLatin1Char(':'), spin);
    return spin;
}

} // namespace

// Copies d into the widgets once; d is not kept, and from then on the widgets hold the only edited
// state. The id and the create flag are remembered for the write. Form rows appear in the order of
// the add calls.
TlBusinessPartnerDialog::TlBusinessPartnerDialog(QSqlDatabase db, int partnerId, bool create,
                                                 const BusinessPartnerData &d, QWidget *parent)
    : QDialog(parent), m_db(db), m_partnerId(partnerId), m_create(create)
{
    setObjectName(QStringLiteral("tl_partner_editor"));
    setWindowTitle(create ? QStringLiteral("Geschäftspartner anlegen")
                          : QStringLiteral("Geschäftspartner bearbeiten"));
    TlWindowSize::resizeWithin(this, 680, 580);
    auto *outer = new QVBoxLayout(this);

    auto *roles = new QHBoxLayout;
    roles->addWidget(new QLabel(QStringLiteral("Rollen:"), this));
    customerCheck = new QCheckBox(QStringLiteral("Kunde"), this);
    customerCheck->setChecked(d.isCustomer);
    supplierCheck = new QCheckBox(QStringLiteral("Lieferant"), this);
    supplierCheck->setChecked(d.isSupplier);
    roles->addWidget(customerCheck);
    roles->addWidget(supplierCheck);
    roles->addStretch();
    outer->addLayout(roles);

    tabs = new QTabWidget(this);
    auto *general = new QWidget(tabs);
    auto *generalForm = new QFormLayout(general);
    auto *billing = new QWidget(tabs);
    auto *billingForm = new QFormLayout(billing);
    tabs->addTab(general, QStringLiteral("Allgemein"));
    // A single ampersand would turn the Z into a shortcut and vanish from the tab.
    tabs->addTab(billing, QStringLiteral("Rechnungen && Zahlung"));
    outer->addWidget(tabs, 1);

    nameEdit = addLineRow(generalForm, QStringLiteral("Firma / Name *"), d.name, general);
    contactEdit = addLineRow(generalForm, QStringLiteral("Ansprechpartner"), d.contactPerson, general);
    // The section adds its rows at this point of the form and keeps its widgets and the stored
    // values in the salutation member. A new partner has no row to read, so -1 is passed in place
    // of the id.
    addSalutationSection(salutation, generalForm, this, db, create ? -1 : partnerId);
    streetEdit = addLineRow(generalForm, QStringLiteral("Straße / Hausnummer"), d.street, general);
    zipEdit = addLineRow(generalForm, QStringLiteral("PLZ"), d.zip, general);
    cityEdit = addLineRow(generalForm, QStringLiteral("Ort"), d.city, general);
    countryEdit = addLineRow(generalForm, QStringLiteral("Land (ISO)"), d.country, general);
    phoneEdit = addLineRow(generalForm, QStringLiteral("Telefon"), d.phone, general);
    emailEdit = addLineRow(generalForm, QStringLiteral("E-Mail"), d.email, general);
    websiteEdit = addLineRow(generalForm, QStringLiteral("Website"), d.website, general);

    vatIdEdit = addLineRow(billingForm, QStringLiteral("USt-IdNr."), d.vatId, billing);
    taxNumberEdit = addLineRow(billingForm, QStringLiteral("Steuernummer"), d.taxNumber, billing);
    electronicAddressEdit =
        addLineRow(billingForm, QStringLiteral("E-Rechnungsadresse"), d.electronicAddress, billing);
    electronicSchemeEdit =
        addLineRow(billingForm, QStringLiteral("E-Rechnung Schema-ID"), d.electronicScheme, billing);
    ibanEdit = addLineRow(billingForm, QStringLiteral("IBAN"), d.iban, billing);
    bicEdit = addLineRow(billingForm, QStringLiteral("BIC"), d.bic, billing);
    paymentDaysSpin = addDaysRow(billingForm, QStringLiteral("Zahlungsziel"), d.paymentDays, billing);
    skontoDaysSpin = addDaysRow(billingForm, QStringLiteral("Skontofrist"), d.skontoDays, billing);
    skontoSpin = addPercentRow(billingForm, QStringLiteral("Skonto"), d.skontoBp, billing);
    discountSpin = addPercentRow(billingForm, QStringLiteral("Standardrabatt"), d.discountBp, billing);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Speichern"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Save is deliberately not tied to accept(): the handler decides whether the dialog may close,
    // so a failed check or write leaves the input on screen.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { saveBusinessPartner(this); });
}

// Reads the widgets back into a record and normalizes it, so the check and the write in
// saveBusinessPartner both work on the same cleaned values rather than on the raw text. The letter
// salutation is not part of it; it travels separately through salutationInput.
BusinessPartnerData TlBusinessPartnerDialog::data() const
{
    BusinessPartnerData d;
    d.name = nameEdit->text();
    d.contactPerson = contactEdit->text();
    d.street = streetEdit->text();
    d.zip = zipEdit->text();
    d.city = cityEdit->text();
    d.country = countryEdit->text();
    d.phone = phoneEdit->text();
    d.email = emailEdit->text();
    d.website = websiteEdit->text();
    d.vatId = vatIdEdit->text();
    d.taxNumber = taxNumberEdit->text();
    d.electronicAddress = electronicAddressEdit->text();
    d.electronicScheme = electronicSchemeEdit->text();
    d.iban = ibanEdit->text();
    d.bic = bicEdit->text();
    d.paymentDays = paymentDaysSpin->value();
    d.skontoDays = skontoDaysSpin->value();
    d.skontoBp = percentToBasisPoints(skontoSpin->value());
    d.discountBp = percentToBasisPoints(discountSpin->value());
    d.isCustomer = customerCheck->isChecked();
    d.isSupplier = supplierCheck->isChecked();
    return normalizedPartnerData(d);
}

// Reads the dialog once and uses that one copy for both check and write. Each failure path returns
// before accept(), so the user can correct the input and press Save again.
void saveBusinessPartner(TlBusinessPartnerDialog *dialog)
{
    const BusinessPartnerData d = dialog->data();
    QString title;
    QString message;
    QString field;
    const PartnerCheck check = checkBusinessPartner(d, &title, &message, &field);
    if (check != PartnerCheck::Ok) {
        TlPrompt::warning(dialog, title, message);
        // The keys have to equal the field names that checkBusinessPartner reports. They are the
        // form labels without the colon, and without the asterisk in the case of the name. When a
        // label is renamed here or in the check, the focus jump for that field is lost.
        const QMap<QString, QLineEdit *> edits = {
            {QStringLiteral("Firma / Name"), dialog->nameEdit},
            {QStringLiteral("Ansprechpartner"), dialog->contactEdit},
            {QStringLiteral("Straße / Hausnummer"), dialog->streetEdit},
            {QStringLiteral("PLZ"), dialog->zipEdit},
            {QStringLiteral("Ort"), dialog->cityEdit},
            {QStringLiteral("Land (ISO)"), dialog->countryEdit},
            {QStringLiteral("Telefon"), dialog->phoneEdit},
            {QStringLiteral("E-Mail"), dialog->emailEdit},
            {QStringLiteral("Website"), dialog->websiteEdit},
            {QStringLiteral("USt-IdNr."), dialog->vatIdEdit},
            {QStringLiteral("Steuernummer"), dialog->taxNumberEdit},
            {QStringLiteral("E-Rechnungsadresse"), dialog->electronicAddressEdit},
            {QStringLiteral("E-Rechnung Schema-ID"), dialog->electronicSchemeEdit},
            {QStringLiteral("IBAN"), dialog->ibanEdit},
            {QStringLiteral("BIC"), dialog->bicEdit}};
        // A missing name is recognized by its result code and needs no field name. For a name that
        // is not in the map, value() gives a null pointer and the warning stands without a focus
        // jump.
        QLineEdit *edit = check == PartnerCheck::NameMissing ? dialog->nameEdit : edits.value(field);
        if (edit) {
            // The tab is switched before the focus is set, as a field on a hidden page could not
            // show it. An edit whose parent is page 0 belongs to the general tab; for the IBAN
            // field the parent is the billing page, so index 1 is chosen.
            dialog->tabs->setCurrentIndex(edit->parentWidget() == dialog->tabs->widget(0) ? 0 : 1);
            edit->setFocus();
        }
        return;
    }
    int savedId = -1;
    QString error;
    QString errorTitle;
    // An id of -1 asks for a new record, any other id for a change to that one. The salutation
    // goes into the same call, so partner and salutation are handed over together.
    if (!writeBusinessPartner(dialog->m_db, dialog->m_create ? -1 : dialog->m_partnerId, d,
                              salutationInput(dialog->salutation), &savedId, &error, &errorTitle)) {
        // The title of the error decides the kind of box: these two are shown as critical, others
        // as a warning about the input. The comparison is by exact text, so a changed title in the
        // store also changes the box.
        if (errorTitle == QStringLiteral("Datenbank") ||
            errorTitle == QStringLiteral("Speichern fehlgeschlagen"))
            TlPrompt::critical(dialog, errorTitle, error);
        else
            TlPrompt::warning(dialog, errorTitle, error);
        return;
    }
    dialog->accept();
}

void editBusinessPartner(MainWindow *window, bool create)
{
    if (!window || !window->database.isOpen())
        return;
    // For a new partner the id stays -1 and the data stays at its defaults; both go to the dialog
    // unchanged.
    int id = -1;
    BusinessPartnerData data;
    if (!create) {
        id = selectedPartnerId(window);
        if (id < 0) {
            TlPrompt::information(window, QStringLiteral("Auswahl"),
                                  QStringLiteral("Bitte zuerst einen Geschäftspartner auswählen."));
            return;
        }
        // The record is read again by its id, because the list row carries only a few display
        // columns and may be older than the database. No error text is requested, as a fixed
        // message is shown.
        if (!loadBusinessPartner(window->database, id, &data, nullptr)) {
            TlPrompt::warning(window, QStringLiteral("Fehler"),
                              QStringLiteral("Eintrag konnte nicht geladen werden."));
            return;
        }
    }
    TlBusinessPartnerDialog dialog(window->database, id, create, data, window);
    if (TlPrompt::execDialog(&dialog) != QDialog::Accepted)
        return;
    // Reached only after a successful write. The reload drops the selection, so the edited partner
    // is no longer marked afterwards.
    reloadPartnerList(window);
    window->statusBar()->showMessage(QStringLiteral("Geschäftspartner gespeichert"), 4000);
}
