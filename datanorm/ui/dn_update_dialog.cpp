/*
 * Runs a catalogue update as two steps that share the options and file hashes kept in the dialog.
 * The preview copies the inputs into the options, runs the compare, shows counts and samples, and
 * enables the apply button only when the result permits an apply and the needed hashes are there.
 * The confirmation works from those kept options and hashes, not from the input fields, and asks
 * once more before it starts the job. The enabled state of the apply button is thus the gate
 * between the steps: edits to the inputs, a new preview and a started apply all close it.
 */
#include "datanorm/ui/dn_update_dialog.h"

#include "core/prompt.h"
#include "core/ui/enter_keys.h"
#include "core/ui/window_size.h"
#include "datanorm/dn_apply_job.h"
#include "datanorm/dn_job_runner.h"
#include "datanorm/ui/dn_changes_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace TlDnApply0967 {

// Builds the widgets first and connects them at the end, so filling the supplier box and setting
// up the fields triggers none of the handlers. The apply button starts disabled because nothing
// has been compared yet.
Dialog::Dialog(QSqlDatabase db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("tl_dn_apply"));
    setWindowTitle(QStringLiteral("DATANORM aktualisieren (Vorschau + Übernahme)"));
    TlWindowSize::resizeWithin(this, 900, 500);
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(
        QStringLiteral(
            "Nur A-Artikelsätze und R-Rabattgruppen. L/X-Lösch- und Umnummerierungssätze werden "
            "NICHT angewendet. Neue und geänderte Preise bleiben ungeprüfte Rohwerte (berechneter "
            "Einkaufspreis wird bei Preiswechsel geleert). Vor Übernahme erzeugt das Programm eine "
            "konsistente SQLite-Sicherung."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto *form = new QFormLayout;
    supplierBox = new QComboBox(this);
    fillDnSupplierBox(supplierBox, m_db);
    form->addRow(QStringLiteral("Lieferant"), supplierBox);
    // Both buttons are handed back by the row helper through these pointers. They stay local
    // because only the file pickers connected below need them, while the line edits are kept as
    // members for the preview.
    QPushButton *articleButton = nullptr;
    QPushButton *discountButton = nullptr;
    form->addRow(QStringLiteral("Artikeldatei (.001)"),
                 makeDnFileRow(&articleEdit, &articleButton, QStringLiteral("Artikeldatei wählen"), this));
    form->addRow(
        QStringLiteral("Rabattdatei"),
        makeDnFileRow(&discountEdit, &discountButton, QStringLiteral("Rabattdatei wählen (optional)"), this));
    codePageBox = makeDnCodePageBox(this);
    form->addRow(QStringLiteral("Zeichensatz"), codePageBox);
    auto *fields = new QHBoxLayout;
    articleSpin = addDnFieldSpin(fields, this, QStringLiteral("Art."), 3);
    descriptionSpin = addDnFieldSpin(fields, this, QStringLiteral("Text"), 5);
    unitSpin = addDnFieldSpin(fields, this, QStringLiteral("Einheit"), 9);
    priceSpin = addDnFieldSpin(fields, this, QStringLiteral("Preis"), 10);
    discountGroupSpin = addDnFieldSpin(fields, this, QStringLiteral("Rabattgr."), 11);
    priceGroupSpin = addDnFieldSpin(fields, this, QStringLiteral("Preisgr."), 12);
    form->addRow(QStringLiteral("Feldpositionen ab 1"), fields);
    layout->addLayout(form);

    statusLabel = new QLabel(QStringLiteral("Noch keine Vorschau durchgeführt."), this);
    statusLabel->setWordWrap(true);
    layout->addWidget(statusLabel);
    sampleTable = makeDnSampleTable(this,
                                    {QStringLiteral("Art"), QStringLiteral("Artikel / Gruppe"),
                                     QStringLiteral("Vorher"), QStringLiteral("Nachher / Unterschied")},
                                    {150, 175, 250, 290});
    layout->addWidget(sampleTable, 1);

    auto *buttons = new QHBoxLayout;
    previewButton = new QPushButton(QStringLiteral("1. Änderungen prüfen"), this);
    previewButton->setObjectName(QStringLiteral("primaryButton"));
    applyButton = new QPushButton(QStringLiteral("2. Änderungen übernehmen"), this);
    applyButton->setObjectName(QStringLiteral("primaryButton"));
    applyButton->setEnabled(false);
    auto *closeButton = new QPushButton(QStringLiteral("Schließen"), this);
    buttons->addWidget(previewButton);
    buttons->addWidget(applyButton);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    connect(articleButton, &QPushButton::clicked, this, [this] {
        // An empty name means the file choice was cancelled, and the path entered before is kept.
        // A new path reaches the edit through setText, whose textChanged signal also locks the
        // apply button.
        const QString file = TlPrompt::openFileName(this, QStringLiteral("DATANORM-Artikeldatei"), QString(),
                                                    QStringLiteral("DATANORM (*.001);;Alle Dateien (*)"));
        if (!file.isEmpty())
            articleEdit->setText(file);
    });
    connect(discountButton, &QPushButton::clicked, this, [this] {
        const QString file = TlPrompt::openFileName(this, QStringLiteral("DATANORM-Rabatte"), QString(),
                                                    QStringLiteral("DATANORM (*.rab);;Alle Dateien (*)"));
        // The discount file is optional, so the edit may stay empty; a cancelled choice does not
        // clear a path that is already there.
        if (!file.isEmpty())
            discountEdit->setText(file);
    });
    // What was compared is what gets applied: any change of an input needs a new compare.
    const auto lock = [this] { applyButton->setEnabled(false); };
    // Each input that goes into the options has to be connected here. One left out could be
    // altered after the compare while the button stays enabled, and the apply would then run with
    // the older value still held in the options.
    connect(articleEdit, &QLineEdit::textChanged, this, lock);
    connect(discountEdit, &QLineEdit::textChanged, this, lock);
    connect(supplierBox, &QComboBox::currentIndexChanged, this, lock);
    connect(codePageBox, &QComboBox::currentIndexChanged, this, lock);
    for (QSpinBox *spin :
         {articleSpin, descriptionSpin, unitSpin, priceSpin, discountGroupSpin, priceGroupSpin})
        connect(spin, &QSpinBox::valueChanged, this, lock);
    connect(previewButton, &QPushButton::clicked, this, [this] { previewDnUpdate(); });
    connect(applyButton, &QPushButton::clicked, this, [this] { confirmDnUpdate(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    clearDefaultButtons(this);
}

// Each early return leaves the apply button disabled, because it is locked first and enabled again
// only after the last check. The old samples are cleared at the start too, so they can't be taken
// for the result of a compare that was cancelled or failed.
void Dialog::previewDnUpdate()
{
    applyButton->setEnabled(false);
    sampleTable->setRowCount(0);
    // A supplier id below 1 counts as no selection. Article number, description, unit and price
    // need a position of at least 1, while the two group positions and the discount file are
    // passed on without a check.
    if (supplierBox->currentData().toInt() < 1 || articleEdit->text().isEmpty() || articleSpin->value() < 1 ||
        descriptionSpin->value() < 1 || unitSpin->value() < 1 || priceSpin->value() < 1) {
        TlPrompt::warning(this, QStringLiteral("DATANORM"),
                          QStringLiteral("Bitte Lieferant, Artikeldatei und Pflichtfelder auswählen."));
        return;
    }
    // Starting from fresh options keeps values of an earlier preview from surviving in members
    // that are not set below.
    m_options = DnChangeOptions();
    // The job receives the name of the database, not the dialog's connection object.
    m_options.databaseName = m_db.databaseName();
    m_options.supplierId = supplierBox->currentData().toInt();
    m_options.articleFile = articleEdit->text();
    m_options.discountFile = discountEdit->text();
    m_options.codePage = codePageBox->currentIndex();
    m_options.articleField = articleSpin->value();
    m_options.descriptionField = descriptionSpin->value();
    m_options.unitField = unitSpin->value();
    m_options.priceField = priceSpin->value();
    m_options.discountGroupField = discountGroupSpin->value();
    m_options.priceGroupField = priceGroupSpin->value();

    const DnCompareResult r =
        runDnCompareWithProgress(this, QStringLiteral("DATANORM wird verglichen"), m_options);
    // Cancellation is looked at before the error, so a stopped compare gets a quiet status line
    // rather than a failure prompt.
    if (r.cancelled) {
        statusLabel->setText(QStringLiteral("Abgebrochen. Keine Änderungen."));
        return;
    }
    if (!r.error.isEmpty()) {
        TlPrompt::warning(this, QStringLiteral("Vergleich fehlgeschlagen"), r.error);
        return;
    }
    statusLabel->setText(QStringLiteral("Artikel: %1 neu, %2 geändert, %3 unverändert, %4 ungültig; L/X "
                                        "ignoriert: %5. Rabattgruppen: %6 neu, %7 geändert, %8 ungültig.")
                             .arg(r.newArticles)
                             .arg(r.changedArticles)
                             .arg(r.unchangedArticles)
                             .arg(r.invalidArticles)
                             .arg(r.deleteRenumberRecords)
                             .arg(r.newDiscountGroups)
                             .arg(r.changedDiscountGroups)
                             .arg(r.invalidDiscountGroups));
    // Counts and samples are shown before the decision about applying, so the user can see what
    // was found even when the result blocks the update.
    fillDnSampleTable(sampleTable, r.samples);
    if (!dnCompareAllowsApply(r)) {
        TlPrompt::warning(
            this, QStringLiteral("Vergleich unvollständig"),
            QStringLiteral("Es sind ungültige bzw. keine Artikelsätze vorhanden. Übernahme gesperrt."));
        return;
    }
    // The hashes of exactly the bytes the compare read: the apply refuses anything else.
    m_articleHash = r.articleSha256;
    if (!m_options.discountFile.isEmpty())
        m_discountHash = r.discountSha256;
    // The article hash is required in every case, the discount hash only when a discount file was
    // chosen. If a required one is missing, the button stays locked, since the apply would have
    // nothing to check that file against.
    if (m_articleHash.isEmpty() || (!m_options.discountFile.isEmpty() && m_discountHash.isEmpty())) {
        TlPrompt::warning(this, QStringLiteral("Dateien prüfen"),
                          QStringLiteral("Die Prüfsumme der verglichenen Dateien fehlt."));
        return;
    }
    // The only place that unlocks the apply. It holds until an input changes, another preview
    // starts or the update is confirmed.
    applyButton->setEnabled(true);
    TlPrompt::information(
        this, QStringLiteral("Vorschau abgeschlossen"),
        QStringLiteral("Vergleich erfolgreich. Noch keine Daten geändert. Bitte Änderungen vor "
                       "Übernahme prüfen. L/X-Sätze bleiben unberührt."));
}

// Takes its data from the last compare that unlocked the button. The supplier name is read from
// the box itself, which still matches because changing the selection would have locked the button.
void Dialog::confirmDnUpdate()
{
    // The method is public and can be called without a click, so the button state is checked here
    // as well.
    if (!applyButton->isEnabled())
        return;
    const QString discountName =
        m_options.discountFile.isEmpty() ? QString() : QFileInfo(m_options.discountFile).fileName();
    // The three texts are inserted by one arg call, so a percent sign followed by a digit in a
    // supplier or file name is not taken for another placeholder.
    const QString question =
        QStringLiteral("Lieferant: %1\nArtikeldatei: %2\nRabattdatei: %3\n\nNur geprüfte A/R-Daten werden "
                       "übernommen. L/X bleibt unberührt. Vorher wird eine SQLite-Sicherung erstellt.\n\n"
                       "Jetzt aktualisieren?")
            .arg(supplierBox->currentText(), QFileInfo(m_options.articleFile).fileName(), discountName);
    // No is the default answer, so confirming the prompt without choosing a button changes
    // nothing.
    if (TlPrompt::question(this, QStringLiteral("DATANORM-Änderungen übernehmen"), question,
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // Locked before the job starts and not unlocked afterwards: whether it succeeds, fails or is
    // cancelled, the next apply needs a new compare, because the stored catalogue may no longer be
    // what was compared.
    applyButton->setEnabled(false);

    DnApplyResult r;
    const DnChangeOptions options = m_options;
    const QByteArray articleHash = m_articleHash;
    const QByteArray discountHash = m_discountHash;
    // The lambda writes its outcome to r and returns an empty DnResult, so success, error and
    // cancellation are all read from r below. It captures by reference, which means the locals
    // here must outlive the job.
    runDnJobWithProgress(this, QString(), QStringLiteral("Sicherung und DATANORM-Übernahme"),
                         [&](const std::atomic_bool &cancel, const DnProgressCallback &progress) {
                             r = applyDnChanges(options, articleHash, discountHash, cancel, progress);
                             return DnResult();
                         });
    // Cancellation and failure both name the backup path, because the backup may already exist by
    // then. The status line is left as it was in these two cases and still shows the counts of the
    // compare.
    if (r.cancelled) {
        TlPrompt::information(this, QStringLiteral("Abgebrochen"),
                              QStringLiteral("Alle Änderungen zurückgerollt. Sicherung: ") + r.backupPath);
        return;
    }
    if (!r.error.isEmpty()) {
        TlPrompt::critical(this, QStringLiteral("Übernahme fehlgeschlagen"),
                           r.error + QStringLiteral("\nKeine Teiländerungen gespeichert. Sicherung: ") +
                               r.backupPath);
        return;
    }
    const QString text = dnApplySuccessText(r);
    statusLabel->setText(text);
    TlPrompt::information(this, QStringLiteral("DATANORM-Übernahme abgeschlossen"), text);
}

// The dialog lives on the stack and takes its options and hashes with it when it closes, so each
// call starts again with a locked apply button.
void show(QWidget *parent, QSqlDatabase db)
{
    if (!db.isOpen()) {
        TlPrompt::warning(parent, QStringLiteral("DATANORM"), QStringLiteral("Datenbank nicht geöffnet"));
        return;
    }
    Dialog dialog(db, parent);
    TlPrompt::execDialog(&dialog);
}

} // namespace TlDnApply0967
