/*
 * Lets the user choose the form of address and surname used in letters, with a live preview, in
 * two places: as rows inside the partner editor and as a small dialog for the partner of an
 * invoice. Both fill the same choices, preselect the stored word and build the preview with
 * letterSalutation. They differ in saving: the editor section only collects its input through
 * salutationInput for a later write, while the invoice dialog stores the values itself after it
 * was accepted.
 */
#include "masterdata/ui/salutation_section.h"

#include "core/prompt.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Each entry carries its word as item data. Preview and saving read that data and not the visible
// label, so a label can be reworded without touching stored values.
void fillSalutationChoices(QComboBox *combo)
{
    combo->addItem(QStringLiteral("Nicht bekannt"), QString());
    combo->addItem(QStringLiteral("Herr"), QStringLiteral("Herr"));
    combo->addItem(QStringLiteral("Frau"), QStringLiteral("Frau"));
}

// Compares the item data exactly, including case. A stored word that is not on offer, such as
// "Dr.", falls back to the first entry, "Nicht bekannt".
void selectStoredWord(QComboBox *combo, const QString &word)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toString() == word) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    combo->setCurrentIndex(0);
}

} // namespace

// Reads the stored values, adds three rows to the form and connects the preview. The widgets
// belong to the dialog; the section only points to them, so it must not be used after the dialog
// is gone. Without a form or dialog the pointers stay null, and salutationInput then does not mark
// its result as present.
void addSalutationSection(SalutationSection &section, QFormLayout *form, QDialog *dialog, QSqlDatabase db,
                          int partnerId)
{
    if (!form || !dialog)
        return;
    QString word;
    QString surname;
    // If nothing can be read, as for a new partner, the stored values keep their defaults and
    // rowLoaded is not set. That flag travels on to the write, which can thus tell a loaded value
    // from a default one.
    if (readLetterSalutation(db, partnerId, &word, &surname)) {
        section.rowLoaded = true;
        section.storedSalutation = word;
        section.storedSurname = surname;
    }

    section.salutationCombo = new QComboBox(dialog);
    section.salutationCombo->setObjectName(QStringLiteral("tl_salutation_word"));
    fillSalutationChoices(section.salutationCombo);
    selectStoredWord(section.salutationCombo, section.storedSalutation);

    section.surnameEdit = new QLineEdit(section.storedSurname, dialog);
    section.surnameEdit->setObjectName(QStringLiteral("tl_salutation_surname"));
    section.surnameEdit->setPlaceholderText(QStringLiteral("Nachname für die persönliche Briefanrede"));

    section.previewLabel = new QLabel(dialog);
    section.previewLabel->setObjectName(QStringLiteral("tl_salutation_preview"));
    section.previewLabel->setWordWrap(true);
    // The preview contains typed text. Without this, QLabel would guess the format and render a
    // surname containing tags as rich text instead of showing it literally.
    section.previewLabel->setTextFormat(Qt::PlainText);

    form->addRow(QStringLiteral("Briefanrede:"), section.salutationCombo);
    form->addRow(QStringLiteral("Nachname (Anrede):"), section.surnameEdit);
    form->addRow(QStringLiteral("Anrede-Vorschau:"), section.previewLabel);

    // The section lives in the dialog object for the dialog's whole run.
    SalutationSection *target = &section;
    QObject::connect(section.salutationCombo, &QComboBox::currentIndexChanged, dialog,
                     [target] { updateSalutationPreview(*target); });
    QObject::connect(section.surnameEdit, &QLineEdit::textChanged, dialog,
                     [target] { updateSalutationPreview(*target); });
    // The signals were connected only after the widgets had been filled, so the first preview has
    // to be set by hand.
    updateSalutationPreview(section);
}

void updateSalutationPreview(SalutationSection &section)
{
    if (!section.salutationCombo || !section.surnameEdit || !section.previewLabel)
        return;
    // Trims the surname just as salutationInput does, so surrounding blanks appear neither in the
    // preview nor in the value handed on for saving.
    section.previewLabel->setText(letterSalutation(section.salutationCombo->currentData().toString(),
                                                   section.surnameEdit->text().trimmed()));
}

// Packs the entered values together with those read when the section was built, so the write has
// both sides at hand. The result does not depend on the widgets afterwards.
SalutationInput salutationInput(const SalutationSection &section)
{
    SalutationInput input;
    if (!section.salutationCombo || !section.surnameEdit)
        return input;
    input.present = true;
    input.word = section.salutationCombo->currentData().toString();
    input.surname = section.surnameEdit->text().trimmed();
    input.storedSalutation = section.storedSalutation;
    input.storedSurname = section.storedSurname;
    input.rowLoaded = section.rowLoaded;
    return input;
}

bool saveLetterSalutation(const SalutationSection &section, QSqlDatabase db, int partnerId, QString *error)
{
    // Not a recursion: the first argument is a SalutationInput, which selects the other overload.
    return saveLetterSalutation(salutationInput(section), db, partnerId, error);
}

void updateInvoiceSalutationPreview(QComboBox *combo, QLineEdit *surnameEdit, QLabel *previewLabel)
{
    if (!combo || !surnameEdit || !previewLabel)
        return;
    previewLabel->setText(letterSalutation(combo->currentData().toString(), surnameEdit->text()));
}

// Returns true only when the salutation was stored. No assigned partner, cancelling, an empty
// surname and a failed write all return false.
bool editInvoiceSalutation(QWidget *parent, QSqlDatabase db, qint64 invoiceId)
{
    const QString title = QStringLiteral("Briefanrede");
    // Starts at 0, so a lookup that finds no partner ends in the check for ids below 1.
    qint64 partnerId = 0;
    QString customerName;
    invoiceSalutationPartner(db, invoiceId, &partnerId, &customerName);
    if (partnerId < 1) {
        TlPrompt::warning(parent, title,
                          QStringLiteral("Der Rechnung ist kein Geschäftspartner zugeordnet."));
        return false;
    }

    QString storedWord;
    QString storedSurname;
    // The result is not needed: without a stored row both texts stay empty, which selects the
    // first entry and leads to a guessed surname below.
    readLetterSalutation(db, partnerId, &storedWord, &storedSurname);

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("tl_invoice_salutation_dialog"));
    dialog.setWindowTitle(QStringLiteral("Briefanrede für ") + customerName);
    auto *outer = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    outer->addLayout(form);

    auto *combo = new QComboBox(&dialog);
    combo->setObjectName(QStringLiteral("tl_salutation_word"));
    fillSalutationChoices(combo);
    selectStoredWord(combo, storedWord);

    auto *surnameEdit = new QLineEdit(&dialog);
    surnameEdit->setObjectName(QStringLiteral("tl_salutation_surname"));
    // A stored surname wins; the guess from the customer name is used only when it is empty or
    // blank. It is a mere suggestion in the field and reaches the database only if the user saves.
    surnameEdit->setText(storedSurname.trimmed().isEmpty() ? guessSurnameForSalutation(customerName)
                                                           : storedSurname);
    surnameEdit->setPlaceholderText(QStringLiteral("Nachname, z. B. Müller"));

    auto *preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("tl_salutation_preview"));
    preview->setWordWrap(true);
    preview->setTextFormat(Qt::PlainText);

    form->addRow(QStringLiteral("Anrede:"), combo);
    form->addRow(QStringLiteral("Nachname für Briefanrede:"), surnameEdit);
    form->addRow(QStringLiteral("Vorschau:"), preview);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Speichern"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    outer->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // The lambdas copy the three pointers. This holds because the widgets are children of the
    // dialog, which is also the context of the connections, so both end together.
    QObject::connect(combo, &QComboBox::currentIndexChanged, &dialog,
                     [=] { updateInvoiceSalutationPreview(combo, surnameEdit, preview); });
    QObject::connect(surnameEdit, &QLineEdit::textChanged, &dialog,
                     [=] { updateInvoiceSalutationPreview(combo, surnameEdit, preview); });
    updateInvoiceSalutationPreview(combo, surnameEdit, preview);

    if (TlPrompt::execDialog(&dialog) != QDialog::Accepted)
        return false;

    // The dialog is closed but still exists as a local object, so its widgets can be read here.
    const QString word = combo->currentData().toString();
    const QString surname = surnameEdit->text().trimmed();
    // Checked after the dialog has closed: an empty surname, or one of blanks only, ends the
    // action with a warning and nothing is written. The user has to open the dialog again.
    if (surname.isEmpty()) {
        TlPrompt::warning(parent, title, QStringLiteral("Bitte einen Nachnamen eintragen."));
        return false;
    }

    QString error;
    if (!storeLetterSalutation(db, partnerId, word, surname, &error)) {
        TlPrompt::warning(parent, title, error);
        return false;
    }
    TlPrompt::information(
        parent, QStringLiteral("Briefanrede gespeichert"),
        QStringLiteral("Die persönliche Anrede wird in der Formular-Musteransicht verwendet. "
                       "Bereits ausgestellte Originalrechnungen bleiben unverändert."));
    return true;
}
