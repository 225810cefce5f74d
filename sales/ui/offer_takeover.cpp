/*
 * Lets the user pick a stored offer in a modal dialog and turns it into an invoice draft. The
 * offers are read before the dialog appears, the dialog collects the terms and checks the dates,
 * and takeOverOfferIntoDraft does the writing after it closes. Until then nothing is stored, so
 * cancelling needs no undo.
 */
#include "sales/ui/offer_takeover.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "sales/offer_list.h"
#include "sales/offer_store.h"
#include "sales/ui/draft_editor.h"
#include "sales/ui/invoice_manager_widget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

void createDraftFromOffer(InvoiceManagerWidget *page)
{
    QSqlDatabase db = widgetDatabase(page);
    QList<OfferChoice> choices;
    QString error;
    if (!loadOfferChoices(db, &choices, &error)) {
        TlPrompt::warning(page, QStringLiteral("Angebote laden"), error);
        return;
    }

    // Lives on the stack and owns the fields below, so each return frees them, and their values
    // can still be read after the dialog has closed.
    QDialog dialog(page);
    dialog.setObjectName(QLatin1String(OfferTakeoverNames::Dialog));
    dialog.setWindowTitle(QStringLiteral("Angebot als Rechnungsentwurf übernehmen"));
    TlWindowSize::resizeWithin(&dialog, 700, 280);
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    auto *offer = new QComboBox(&dialog);
    offer->setObjectName(QLatin1String(OfferTakeoverNames::Offer));
    // Number 17, customer Bau and 3 lines give "17 | Bau (3 Positionen)". arg works on the last
    // literal only, so a percent sign in a name stays untouched. The id travels as item data and
    // is read back after the dialog.
    for (const OfferChoice &choice : choices)
        offer->addItem(choice.number + QStringLiteral(" | ") + choice.customer +
                           QStringLiteral(" (%1 Positionen)").arg(choice.lineCount),
                       QVariant::fromValue<qlonglong>(choice.id));
    // Leaves before the dialog is shown, so once it opens there is an offer to choose.
    if (offer->count() == 0) {
        TlPrompt::information(
            page, QStringLiteral("Angebote"),
            QStringLiteral("Keine Angebote mit Positionen vorhanden. Bitte zuerst ein Angebot "
                           "erstellen."));
        return;
    }
    offer->setCurrentIndex(0);
    auto dateEdit = [&dialog](const char *name, const QDate &date) {
        auto *edit = new QDateEdit(date, &dialog);
        edit->setObjectName(QLatin1String(name));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        return edit;
    };
    const QDate today = QDate::currentDate();
    QDateEdit *invoiceDate = dateEdit(OfferTakeoverNames::InvoiceDate, today);
    // The 14 days also stand in the default terms text below, so change both together. For 3 March
    // the due date starts at 17 March.
    QDateEdit *dueDate = dateEdit(OfferTakeoverNames::DueDate, today.addDays(14));
    auto *terms = new QLineEdit(QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug"), &dialog);
    terms->setObjectName(QLatin1String(OfferTakeoverNames::PaymentTerms));
    form->addRow(QStringLiteral("Gespeichertes Angebot:"), offer);
    form->addRow(QStringLiteral("Belegdatum:"), invoiceDate);
    form->addRow(QStringLiteral("Fällig bis:"), dueDate);
    form->addRow(QStringLiteral("Zahlungsbedingungen:"), terms);
    layout->addLayout(form);
    wireDueDate(invoiceDate, dueDate, &dialog);
    auto *note =
        new QLabel(QStringLiteral("Es entsteht nur ein Entwurf. Die Rechnungsnummer wird erst bei der "
                                  "späteren Ausstellung vergeben. Die Daten des Angebots werden in den "
                                  "Entwurf kopiert."),
                   &dialog);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    layout->addWidget(box);
    // Stands between the OK button and accept: a due date before the invoice date keeps the dialog
    // open with its input. The same day passes: for an invoice date of 10 March, 9 March is
    // refused and 10 March accepted.
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, [&dialog, invoiceDate, dueDate] {
        if (dueDate->date() < invoiceDate->date()) {
            TlPrompt::warning(&dialog, QStringLiteral("Faelligkeitsdatum"),
                              QStringLiteral("Das Fälligkeitsdatum darf nicht vor dem Belegdatum liegen."));
            return;
        }
        dialog.accept();
    });
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (TlPrompt::execDialog(&dialog) != QDialog::Accepted)
        return;

    const qint64 offerId = offer->currentData().toLongLong();
    qint64 draftId = 0;
    QString code;
    OfferFailure failure;
    // On failure the list is not reloaded, and the failure itself decides between a critical box
    // and a warning.
    if (!takeOverOfferIntoDraft(db, offerId, invoiceDate->date(), dueDate->date(), terms->text(), &draftId,
                                &code, &failure)) {
        if (failure.critical)
            TlPrompt::critical(page, failure.title, failure.text);
        else
            TlPrompt::warning(page, failure.title, failure.text);
        return;
    }
    // Reloaded before the message, so the list behind the box is already up to date.
    reloadInvoiceList(page);
    TlPrompt::information(
        page, QStringLiteral("Entwurf gespeichert"),
        QStringLiteral("Rechnungsentwurf %1 wurde erstellt.\nDie Rechnungsnummer wird erst bei "
                       "der Ausstellung vergeben.")
            .arg(code));
}
