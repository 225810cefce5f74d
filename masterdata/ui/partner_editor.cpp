#include "masterdata/ui/partner_editor.h"

#include "app/main_window.h"
#include "core/db_util.h"
#include "core/prompt.h"
#include "core/value_helpers.h"
#include "masterdata/ui/partner_page.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char *const kColumns[] = {"name",
                                "contact_person",
                                "street",
                                "zip",
                                "city",
                                "country",
                                "phone",
                                "email",
                                "website",
                                "vat_id",
                                "tax_number",
                                "electronic_address",
                                "electronic_scheme",
                                "iban",
                                "bic",
                                "payment_days",
                                "skonto_days",
                                "skonto_bp",
                                "discount_bp",
                                "is_customer",
                                "is_supplier"};

QStringList columnNames()
{
    QStringList names;
    for (const char *column : kColumns)
        names << QString::fromLatin1(column);
    return names;
}

QVariantList columnValues(const BusinessPartnerData &d)
{
    return {d.name,
            d.contactPerson,
            d.street,
            d.zip,
            d.city,
            d.country,
            d.phone,
            d.email,
            d.website,
            d.vatId,
            d.taxNumber,
            d.electronicAddress,
            d.electronicScheme,
            d.iban,
            d.bic,
            d.paymentDays,
            d.skontoDays,
            d.skontoBp,
            d.discountBp,
            d.isCustomer ? 1 : 0,
            d.isSupplier ? 1 : 0};
}

int percentToBasisPoints(double percent)
{
    return int(hundredthsFromDecimal(percent));
}

void setText(QString *target, const QString &text)
{
    if (target)
        *target = text;
}

// True when another partner (or, for customer numbers, an unlinked legacy customer) holds the number.
bool numberTaken(QSqlDatabase db, bool customerNumber, const QString &number, int partnerId, bool *taken,
                 QString *error)
{
    QSqlQuery query(db);
    if (customerNumber) {
        if (!prepareQuery(
                query,
                QStringLiteral(
                    "SELECT (SELECT COUNT(*) FROM business_partners WHERE customer_number=? AND id<>?) + "
                    "(SELECT COUNT(*) FROM customers WHERE customer_number=? AND "
                    "id IS NOT (SELECT legacy_customer_id FROM business_partners WHERE id=?))"),
                error))
            return false;
        query.addBindValue(number);
        query.addBindValue(partnerId);
        query.addBindValue(number);
        query.addBindValue(partnerId);
    } else {
        if (!prepareQuery(
                query,
                QStringLiteral("SELECT COUNT(*) FROM business_partners WHERE supplier_number=? AND id<>?"),
                error))
            return false;
        query.addBindValue(number);
        query.addBindValue(partnerId);
    }
    if (!execPrepared(query, error))
        return false;
    *taken = query.next() && query.value(0).toLongLong() > 0;
    return true;
}

// The number formed from the id, or the next free one of the same form counting up from it: an import
// may already hold the id's own number, and the save must not fail for ever because of that.
bool freePartnerNumber(QSqlDatabase db, bool customerNumber, int partnerId, QString *number, QString *error)
{
    const QChar prefix = customerNumber ? QLatin1Char('K') : QLatin1Char('L');
    for (qint64 n = partnerId;; ++n) {
        const QString candidate = partnerNumber(prefix, n);
        bool taken = false;
        if (!numberTaken(db, customerNumber, candidate, partnerId, &taken, error))
            return false;
        if (!taken) {
            *number = candidate;
            return true;
        }
    }
}

// Runs a one-row read of a partner by id and positions the query on that row.
bool readPartnerRow(QSqlQuery &read, const QString &statement, int partnerId, QString *error)
{
    if (!prepareQuery(read, statement, error))
        return false;
    read.addBindValue(partnerId);
    if (!execPrepared(read, error))
        return false;
    if (!read.next()) {
        setText(error, QStringLiteral("Der Geschäftspartner wurde nicht gefunden."));
        return false;
    }
    return true;
}

bool assignPartnerNumbers(QSqlDatabase db, int partnerId, QString *error)
{
    QSqlQuery read(db);
    if (!readPartnerRow(read,
                        QStringLiteral("SELECT is_customer,is_supplier,customer_number,supplier_number FROM "
                                       "business_partners WHERE id=?"),
                        partnerId, error))
        return false;
    QString customerNumber = partnerNumber(QLatin1Char('K'), partnerId);
    QString supplierNumber = partnerNumber(QLatin1Char('L'), partnerId);
    if (read.value(0).toInt() == 1 && read.value(2).toString().isEmpty() &&
        !freePartnerNumber(db, true, partnerId, &customerNumber, error))
        return false;
    if (read.value(1).toInt() == 1 && read.value(3).toString().isEmpty() &&
        !freePartnerNumber(db, false, partnerId, &supplierNumber, error))
        return false;

    QSqlQuery update(db);
    if (!prepareQuery(update,
                      QStringLiteral("UPDATE business_partners SET "
                                     "customer_number=CASE WHEN is_customer=1 AND customer_number='' THEN ? "
                                     "ELSE customer_number END, "
                                     "supplier_number=CASE WHEN is_supplier=1 AND supplier_number='' THEN ? "
                                     "ELSE supplier_number END "
                                     "WHERE id=?"),
                      error))
        return false;
    update.addBindValue(customerNumber);
    update.addBindValue(supplierNumber);
    update.addBindValue(partnerId);
    return execPrepared(update, error);
}

bool mirrorLegacyCustomer(QSqlDatabase db, int partnerId, const BusinessPartnerData &d, QString *error)
{
    QSqlQuery read(db);
    if (!readPartnerRow(
            read,
            QStringLiteral("SELECT legacy_customer_id,customer_number FROM business_partners WHERE id=?"),
            partnerId, error))
        return false;
    const QVariant legacyId = read.value(0);
    const QString customerNumber = read.value(1).toString();

    if (!legacyId.isNull()) {
        // The legacy row follows name and address even after the customer role was dropped.
        QSqlQuery update(db);
        if (!prepareQuery(
                update,
                QStringLiteral("UPDATE customers SET name=?,street=?,zip=?,city=?,email=? WHERE id=?"),
                error))
            return false;
        for (const QString &value : {d.name, d.street, d.zip, d.city, d.email})
            update.addBindValue(value);
        update.addBindValue(legacyId.toLongLong());
        return execPrepared(update, error);
    }
    if (!d.isCustomer)
        return true;

    QSqlQuery insert(db);
    if (!prepareQuery(
            insert,
            QStringLiteral(
                "INSERT INTO customers (customer_number,name,street,zip,city,email) VALUES (?,?,?,?,?,?)"),
            error))
        return false;
    insert.addBindValue(customerNumber);
    for (const QString &value : {d.name, d.street, d.zip, d.city, d.email})
        insert.addBindValue(value);
    if (!execPrepared(insert, error))
        return false;
    QSqlQuery link(db);
    if (!prepareQuery(link, QStringLiteral("UPDATE business_partners SET legacy_customer_id=? WHERE id=?"),
                      error))
        return false;
    link.addBindValue(insert.lastInsertId().toLongLong());
    link.addBindValue(partnerId);
    return execPrepared(link, error);
}

QLineEdit *addLineRow(QFormLayout *form, const QString &label, const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    form->addRow(label + QLatin1Char(':'), edit);
    return edit;
}

QSpinBox *addDaysRow(QFormLayout *form, const QString &label, int value, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setRange(0, 365);
    spin->setSuffix(QStringLiteral(" Tage"));
    spin->setValue(value);
    form->addRow(label + QLatin1Char(':'), spin);
    return spin;
}

QDoubleSpinBox *addPercentRow(QFormLayout *form, const QString &label, int basisPoints, QWidget *parent)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setRange(0.0, 100.0);
    spin->setDecimals(2);
    spin->setSuffix(QStringLiteral(" %"));
    spin->setValue(basisPoints / 100.0);
    form->addRow(label + QLatin1Char(':'), spin);
    return spin;
}

} // namespace

QString partnerNumber(QChar prefix, qint64 number)
{
    return QString(prefix) + QLatin1Char('-') + QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
}

BusinessPartnerData normalizedPartnerData(const BusinessPartnerData &data)
{
    BusinessPartnerData d = data;
    for (QString *text :
         {&d.name, &d.contactPerson, &d.street, &d.zip, &d.city, &d.country, &d.phone, &d.email, &d.website,
          &d.vatId, &d.taxNumber, &d.electronicAddress, &d.electronicScheme, &d.iban, &d.bic}) {
        // A null text would be bound as NULL, and the columns are NOT NULL.
        *text = text->trimmed();
        if (text->isNull())
            *text = QStringLiteral("");
    }
    d.country = d.country.toUpper();
    return d;
}

PartnerCheck checkBusinessPartner(const BusinessPartnerData &data, QString *title, QString *message)
{
    if (data.name.trimmed().isEmpty()) {
        setText(title, QStringLiteral("Eingabe"));
        setText(message, QStringLiteral("Bitte Firma oder Name eintragen."));
        return PartnerCheck::NameMissing;
    }
    if (!data.isCustomer && !data.isSupplier) {
        setText(title, QStringLiteral("Eingabe"));
        setText(message, QStringLiteral("Mindestens eine Rolle auswählen."));
        return PartnerCheck::NoRole;
    }
    if (data.paymentDays > 0 && data.skontoDays > data.paymentDays) {
        setText(title, QStringLiteral("Zahlungsbedingungen"));
        setText(message, QStringLiteral("Die Skontofrist darf nicht länger als das Zahlungsziel sein."));
        return PartnerCheck::SkontoTooLong;
    }
    return PartnerCheck::Ok;
}

bool loadBusinessPartner(QSqlDatabase db, int id, BusinessPartnerData *data, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(query,
                      QStringLiteral("SELECT ") + columnNames().join(QLatin1Char(',')) +
                          QStringLiteral(" FROM business_partners WHERE id=?"),
                      error))
        return false;
    query.addBindValue(id);
    if (!execPrepared(query, error))
        return false;
    if (!query.next()) {
        setText(error, QString());
        return false;
    }
    BusinessPartnerData &d = *data;
    QString *texts[] = {&d.name,
                        &d.contactPerson,
                        &d.street,
                        &d.zip,
                        &d.city,
                        &d.country,
                        &d.phone,
                        &d.email,
                        &d.website,
                        &d.vatId,
                        &d.taxNumber,
                        &d.electronicAddress,
                        &d.electronicScheme,
                        &d.iban,
                        &d.bic};
    int column = 0;
    for (QString *text : texts)
        *text = query.value(column++).toString();
    d.paymentDays = query.value(15).toInt();
    d.skontoDays = query.value(16).toInt();
    d.skontoBp = query.value(17).toInt();
    d.discountBp = query.value(18).toInt();
    d.isCustomer = query.value(19).toInt() == 1;
    d.isSupplier = query.value(20).toInt() == 1;
    return true;
}

bool writeBusinessPartner(QSqlDatabase db, int id, const BusinessPartnerData &input,
                          const SalutationInput &salutation, int *savedId, QString *error,
                          QString *errorTitle)
{
    const BusinessPartnerData d = normalizedPartnerData(input);
    QString checkTitle;
    if (checkBusinessPartner(d, &checkTitle, error) != PartnerCheck::Ok) {
        setText(errorTitle, checkTitle);
        return false;
    }

    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        setText(errorTitle, QStringLiteral("Datenbank"));
        setText(error, transaction.errorText());
        return false;
    }
    setText(errorTitle, QStringLiteral("Speichern fehlgeschlagen"));

    const QStringList columns = columnNames();
    QSqlQuery write(db);
    if (id < 0) {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        if (!prepareQuery(write,
                          QStringLiteral("INSERT INTO business_partners (") + columns.join(QLatin1Char(',')) +
                              QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) +
                              QStringLiteral(")"),
                          error))
            return false;
    } else {
        if (!prepareQuery(write,
                          QStringLiteral("UPDATE business_partners SET ") +
                              columns.join(QStringLiteral("=?,")) +
                              QStringLiteral("=?,updated_at=CURRENT_TIMESTAMP WHERE id=?"),
                          error))
            return false;
    }
    for (const QVariant &value : columnValues(d))
        write.addBindValue(value);
    if (id >= 0)
        write.addBindValue(id);
    if (!execPrepared(write, error))
        return false;
    int partnerId = id;
    if (id < 0) {
        partnerId = write.lastInsertId().toInt();
    } else if (write.numRowsAffected() != 1) {
        setText(error, QStringLiteral("Der Geschäftspartner wurde nicht gefunden."));
        return false;
    }

    if (!assignPartnerNumbers(db, partnerId, error) || !mirrorLegacyCustomer(db, partnerId, d, error) ||
        !saveLetterSalutation(salutation, db, partnerId, error))
        return false;
    if (!transaction.commit(error))
        return false;
    if (savedId)
        *savedId = partnerId;
    return true;
}

QString invoicePartnerEmail(QSqlDatabase db, qint64 invoiceId)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "SELECT email FROM business_partners WHERE id=(SELECT partner_id FROM tl_invoices WHERE id=?)"));
    query.addBindValue(invoiceId);
    if (!query.exec() || !query.next())
        return QString();
    return query.value(0).toString().trimmed();
}

QString invoicePartnerEmail(const QString &connectionName, qint64 invoiceId)
{
    return invoicePartnerEmail(QSqlDatabase::database(connectionName, false), invoiceId);
}

TlBusinessPartnerDialog::TlBusinessPartnerDialog(QSqlDatabase db, int partnerId, bool create,
                                                 const BusinessPartnerData &d, QWidget *parent)
    : QDialog(parent), m_db(db), m_partnerId(partnerId), m_create(create)
{
    setObjectName(QStringLiteral("tl_partner_editor"));
    setWindowTitle(create ? QStringLiteral("Geschäftspartner anlegen")
                          : QStringLiteral("Geschäftspartner bearbeiten"));
    resize(680, 580);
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
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { saveBusinessPartner(this); });
}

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

void saveBusinessPartner(TlBusinessPartnerDialog *dialog)
{
    const BusinessPartnerData d = dialog->data();
    QString title;
    QString message;
    const PartnerCheck check = checkBusinessPartner(d, &title, &message);
    if (check != PartnerCheck::Ok) {
        TlPrompt::warning(dialog, title, message);
        if (check == PartnerCheck::NameMissing) {
            dialog->tabs->setCurrentIndex(0);
            dialog->nameEdit->setFocus();
        }
        return;
    }
    int savedId = -1;
    QString error;
    QString errorTitle;
    if (!writeBusinessPartner(dialog->m_db, dialog->m_create ? -1 : dialog->m_partnerId, d,
                              salutationInput(dialog->salutation), &savedId, &error, &errorTitle)) {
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
    int id = -1;
    BusinessPartnerData data;
    if (!create) {
        id = selectedPartnerId(window);
        if (id < 0) {
            TlPrompt::information(window, QStringLiteral("Auswahl"),
                                  QStringLiteral("Bitte zuerst einen Geschäftspartner auswählen."));
            return;
        }
        if (!loadBusinessPartner(window->database, id, &data, nullptr)) {
            TlPrompt::warning(window, QStringLiteral("Fehler"),
                              QStringLiteral("Eintrag konnte nicht geladen werden."));
            return;
        }
    }
    TlBusinessPartnerDialog dialog(window->database, id, create, data, window);
    if (TlPrompt::execDialog(&dialog) != QDialog::Accepted)
        return;
    reloadPartnerList(window);
    window->statusBar()->showMessage(QStringLiteral("Geschäftspartner gespeichert"), 4000);
}
