/*
 * Lets the user choose a set of DATANORM files and a supplier, preview the records, and import
 * them in full or by marked articles. The sequence is choosing files, analysing, optionally
 * picking articles, then importing; m_previewValid guards the later steps, and resetDnPreviewState
 * sends the user back to the analysis whenever files or settings change. m_selective and
 * m_chosenSkus together describe a partial import and are set and cleared together.
 * collectDnOptions turns the widgets into the options for preview and import, so both read the
 * files alike. The supplier's item data is the id used for importing and deleting.
 */
#include "datanorm/ui/dn_catalog_manager.h"

#include "core/prompt.h"
#include "core/ui/enter_keys.h"
#include "core/ui/window_size.h"
#include "datanorm/dn_catalog_delete.h"
#include "datanorm/dn_file_reading.h"
#include "datanorm/dn_suppliers.h"
#include "datanorm/ui/dn_article_picker.h"
#include "datanorm/ui/dn_catalog_check_dialog.h"
#include "datanorm/ui/dn_discount_groups.h"
#include "datanorm/ui/dn_supplier_browser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Adds a label and a spin box to the row and returns the box, so the constructor can keep it as a
// member. The lower limit separates required fields, which start at 1, from optional ones, where 0
// switches the field off.
QSpinBox *addLabelledSpin(QHBoxLayout *row, QWidget *parent, const QString &text, int value, int minimum,
                          const QString &toolTip = QString())
{
    row->addWidget(new QLabel(text, parent));
    auto *spin = new QSpinBox(parent);
    // The range comes before the value, because setValue clamps to the range in force at that
    // moment.
    spin->setRange(minimum, 40);
    spin->setValue(value);
    if (!toolTip.isEmpty())
        spin->setToolTip(toolTip);
    row->addWidget(spin);
    return spin;
}

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Builds the window from top to bottom, fills the supplier box and connects the signals last, so
// that setting the initial values does not trigger any handler.
DnCatalogManager::DnCatalogManager(QSqlDatabase db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("tl_dn_catalog_manager"));
    setWindowTitle(QStringLiteral("DATANORM – Lieferantenkataloge verwalten (0.6.2)"));
    TlWindowSize::resizeWithin(this, 1050, 720);
    auto *layout = new QVBoxLayout(this);

    layout->addWidget(wrappedLabel(
        QStringLiteral(
            "Der Import liest die Datei zeilenweise und schreibt in den getrennten Lieferantenkatalog. "
            "Dein eigener Artikelstamm bleibt unveraendert. Derzeit wird die getestete "
            "DATANORM-4-Struktur (.001, .010, .rab) verarbeitet; andere Versionen werden zur "
            "Sicherheit vor dem Import abgewiesen. Rabattgruppen aus Feld 11 werden mit "
            "datanorm.rab abgeglichen. Einkaufspreise bleiben vorlaeufig, bis Preisbasis und "
            "Mengeneinheiten bestaetigt sind."),
        this));

    auto *fileRow = new QHBoxLayout;
    auto *chooseButton = new QPushButton(QStringLiteral("DATANORM-Dateien auswaehlen …"), this);
    fileLabel = new QLabel(QStringLiteral("Keine Datei gewaehlt"), this);
    fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileRow->addWidget(chooseButton);
    fileRow->addWidget(fileLabel, 1);
    layout->addLayout(fileRow);

    versionLabel =
        wrappedLabel(QStringLiteral("Versionspruefung: Noch keine DATANORM-Dateien ausgewaehlt."), this);
    versionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(versionLabel);

    auto *form = new QFormLayout;
    supplierBox = new QComboBox(this);
    form->addRow(QStringLiteral("Lieferant"), supplierBox);
    replaceCheck = new QCheckBox(
        QStringLiteral("Beim Import vorhandenen Katalog dieses Lieferanten vollstaendig ersetzen"), this);
    replaceCheck->setToolTip(QStringLiteral(
        "Nur der DATANORM-Katalog des ausgewaehlten Lieferanten wird ersetzt. Die Aenderung wird "
        "bei Fehlern oder Abbruch vollstaendig zurueckgenommen."));
    form->addRow(QStringLiteral("Importmodus"), replaceCheck);
    codePageBox = new QComboBox(this);
    // The position in the list is the code page number in the options: 0 UTF-8, 1 Latin-1, 2 code
    // page 850. Reordering or inserting entries would change how files are decoded.
    codePageBox->addItems({QStringLiteral("UTF-8"), QStringLiteral("ISO-8859-1 / Latin-1"),
                           QStringLiteral("DOS / Codepage 850")});
    codePageBox->setCurrentIndex(2);
    form->addRow(QStringLiteral("Zeichensatz"), codePageBox);

    auto *mandatoryRow = new QHBoxLayout;
    // Field numbers count from 1 and include the record type, so in A;N;4711 the 4711 is field 3.
    // These four have no 0 setting, because a record without number, description, unit or price is
    // not valid.
    articleFieldSpin = addLabelledSpin(mandatoryRow, this, QStringLiteral("Artikelnr."), 3, 1);
    descriptionFieldSpin = addLabelledSpin(mandatoryRow, this, QStringLiteral("Beschreibung"), 5, 1);
    unitFieldSpin = addLabelledSpin(mandatoryRow, this, QStringLiteral("Einheit"), 9, 1);
    priceFieldSpin = addLabelledSpin(mandatoryRow, this, QStringLiteral("Preis"), 10, 1);
    form->addRow(QStringLiteral("Feldnummer (ab 1, inkl. A)"), mandatoryRow);

    const QString optionalTip =
        QStringLiteral("0 = nicht zugeordnet. Nur nach Pruefung der Lieferantendatei zuweisen.");
    auto *optionalRow = new QHBoxLayout;
    // Here 0 is allowed and means not mapped. importDnCatalog refuses to run when a discount file
    // is chosen while the discount group is set to 0.
    extraTextFieldSpin = addLabelledSpin(optionalRow, this, QStringLiteral("Zusatztext"), 0, 0, optionalTip);
    goodsGroupFieldSpin =
        addLabelledSpin(optionalRow, this, QStringLiteral("Warengruppe"), 0, 0, optionalTip);
    priceGroupFieldSpin =
        addLabelledSpin(optionalRow, this, QStringLiteral("Preisgruppe"), 12, 0, optionalTip);
    discountGroupFieldSpin =
        addLabelledSpin(optionalRow, this, QStringLiteral("Rabattgruppe"), 11, 0, optionalTip);
    form->addRow(QStringLiteral("Weitere Felder (0 = aus)"), optionalRow);

    form->addRow(
        QStringLiteral("Hinweis"),
        wrappedLabel(QStringLiteral("Feld 11 = Rabattgruppe, Feld 12 = Preisgruppe. Die Datei "
                                    "datanorm.rab liefert die Rabattsaetze. Nicht zugeordnete Gruppen "
                                    "werden nicht als 0 % angenommen."),
                     this));
    priceFormatBox = new QComboBox(this);
    // The position is passed on as the price format, as with the code page: 0 reads 1590 as cents,
    // 1 reads 15,90 as euros. Both stand for the same amount.
    priceFormatBox->addItems(
        {QStringLiteral("Ganzzahl in Cent (1590)"), QStringLiteral("Euro mit Komma (15,90)")});
    form->addRow(QStringLiteral("Preisformat (unbestaetigt)"), priceFormatBox);
    layout->addLayout(form);

    layout->addWidget(wrappedLabel(
        QStringLiteral(
            "Die Feldnummern sind nur Beispiele. Bitte anhand einer echten Lieferantendatei pruefen. "
            "Der Wert wird NICHT als bestaetigter Netto-Einkaufspreis interpretiert."),
        this));

    // fillDnPreview writes its eleven cells by position, so a column added or moved here has to be
    // changed there too.
    previewTable = new QTableWidget(0, 11, this);
    previewTable->setHorizontalHeaderLabels(
        {QStringLiteral("Zeile"), QStringLiteral("Artikelnr."), QStringLiteral("Beschreibung"),
         QStringLiteral("Zusatztext"), QStringLiteral("Warengruppe"), QStringLiteral("Einheit"),
         QStringLiteral("Preis in Euro (vorlaeufig)"), QStringLiteral("Preis roh"),
         QStringLiteral("Preisgruppe roh"), QStringLiteral("Rabattgruppe roh"), QStringLiteral("Status")});
    previewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    previewTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    previewTable->verticalHeader()->setVisible(false);
    // Column 2, the description, takes the width that the other columns leave.
    previewTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(previewTable, 1);

    summaryLabel =
        wrappedLabel(QStringLiteral("Bitte eine Datei auswaehlen und die Vorschau starten."), this);
    layout->addWidget(summaryLabel);

    auto *buttonRow = new QHBoxLayout;
    previewButton = new QPushButton(QStringLiteral("Vorschau analysieren"), this);
    selectButton = new QPushButton(QStringLiteral("Artikel gezielt auswählen …"), this);
    fullImportButton = new QPushButton(QStringLiteral("Gesamtimport"), this);
    importButton = new QPushButton(QStringLiteral("In Lieferantenkatalog importieren"), this);
    // The doubled ampersand shows one & in the caption; a single one would mark a keyboard
    // shortcut.
    auto *discountButton = new QPushButton(QStringLiteral("Rabattgruppen && Saetze pflegen ..."), this);
    auto *catalogButton = new QPushButton(QStringLiteral("Katalog anzeigen"), this);
    auto *checkButton = new QPushButton(QStringLiteral("Katalog pruefen ..."), this);
    auto *deleteButton = new QPushButton(QStringLiteral("Lieferantenkatalog loeschen …"), this);
    auto *closeButton = new QPushButton(QStringLiteral("Schliessen"), this);
    // Two rows, the import steps over the catalogue's upkeep: in one row the eight buttons need
    // more than the width of a laptop screen.
    for (QPushButton *button : {previewButton, selectButton, fullImportButton, importButton})
        buttonRow->addWidget(button);
    buttonRow->addStretch();
    layout->addLayout(buttonRow);
    auto *upkeepRow = new QHBoxLayout;
    for (QPushButton *button : {discountButton, catalogButton, checkButton, deleteButton})
        upkeepRow->addWidget(button);
    upkeepRow->addStretch();
    upkeepRow->addWidget(closeButton);
    layout->addLayout(upkeepRow);

    auto *reportRow = new QHBoxLayout;
    reportRow->addStretch();
    auto *reportButton = new QPushButton(QStringLiteral("Importberichte anzeigen"), this);
    reportRow->addWidget(reportButton);
    layout->addLayout(reportRow);

    // Runs before the connections are made: the first item added to an empty box changes its
    // current index, which would otherwise already call resetDnPreviewState.
    fillSupplierBox();

    connect(chooseButton, &QPushButton::clicked, this, [this] { chooseDnFiles(); });
    // These spin boxes, the combo boxes and the replace option all feed collectDnOptions. A new
    // option that affects reading or importing needs the same connection, or an import could run
    // with settings the preview never showed.
    for (QSpinBox *spin :
         {articleFieldSpin, descriptionFieldSpin, unitFieldSpin, priceFieldSpin, extraTextFieldSpin,
          goodsGroupFieldSpin, priceGroupFieldSpin, discountGroupFieldSpin})
        connect(spin, &QSpinBox::valueChanged, this, [this] { resetDnPreviewState(); });
    for (QComboBox *box : {codePageBox, priceFormatBox, supplierBox})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { resetDnPreviewState(); });
    connect(replaceCheck, &QCheckBox::toggled, this, [this] { resetDnPreviewState(); });
    connect(previewButton, &QPushButton::clicked, this, [this] { analyseDnPreview(); });
    connect(selectButton, &QPushButton::clicked, this, [this] { selectDnArticles(); });
    connect(fullImportButton, &QPushButton::clicked, this, [this] { chooseFullImport(); });
    connect(importButton, &QPushButton::clicked, this, [this] { importDnCatalog(); });
    // The upkeep dialogs get the supplier box itself and no id, so the supplier is looked up when
    // the button is clicked.
    connect(discountButton, &QPushButton::clicked, this,
            [this] { showDiscountGroups(supplierBox, this, m_db); });
    connect(catalogButton, &QPushButton::clicked, this,
            [this] { showSupplierCatalog(supplierBox, this, m_db); });
    connect(checkButton, &QPushButton::clicked, this, [this] { showCatalogCheck(supplierBox, this, m_db); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { confirmDeleteSupplierCatalog(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(reportButton, &QPushButton::clicked, this, [this] { openDnReportFolder(this); });

    // Matches the state without a preview; analyseDnPreview enables both buttons once the file has
    // at least one good article record.
    selectButton->setEnabled(false);
    importButton->setEnabled(false);
    importButton->setObjectName(QStringLiteral("primaryButton"));
    clearDefaultButtons(this);
}

DnCatalogManager::~DnCatalogManager()
{
    // Only the handle goes; the caller owns the connection.
    m_db = QSqlDatabase();
}

void DnCatalogManager::fillSupplierBox()
{
    // The data -1 marks the absence of a supplier. Import, deletion and catalogue check treat ids
    // of 0 or less as nothing chosen, so this item needs no special case there.
    supplierBox->addItem(QStringLiteral("Bitte Lieferanten auswaehlen"), -1);
    // A failing list leaves only the prompt item.
    QList<DnSupplierEntry> suppliers;
    QString ignored;
    listDnSuppliers(m_db, true, &suppliers, &ignored);
    for (const DnSupplierEntry &supplier : std::as_const(suppliers))
        supplierBox->addItem(supplier.name, supplier.id);
}

// Takes a snapshot of files, supplier, mode and field numbers. It checks nothing; the callers have
// to make sure that a file and, for an import, a supplier are chosen.
DnOptions DnCatalogManager::collectDnOptions() const
{
    DnOptions options;
    options.articleFile = m_articleFile;
    options.longTextFile = m_longTextFile;
    options.discountFile = m_discountFile;
    // The job gets the name of the database, not the handle m_db.
    options.databaseName = m_db.databaseName();
    // An item without a usable number gives -1, the same value as the prompt item, instead of the
    // 0 that toInt returns on failure.
    bool ok = false;
    const int supplierId = supplierBox->currentData().toInt(&ok);
    options.supplierId = ok ? supplierId : -1;
    options.replaceCatalog = replaceCheck->isChecked();
    options.selectiveImport = m_selective;
    options.chosenSkus = m_chosenSkus;
    // Taken straight from the list position; the entries in the constructor fix what each number
    // means.
    options.codePage = codePageBox->currentIndex();
    options.articleField = articleFieldSpin->value();
    options.descriptionField = descriptionFieldSpin->value();
    options.unitField = unitFieldSpin->value();
    options.priceField = priceFieldSpin->value();
    options.priceFormat = priceFormatBox->currentIndex();
    options.extraTextField = extraTextFieldSpin->value();
    options.goodsGroupField = goodsGroupFieldSpin->value();
    options.priceGroupField = priceGroupFieldSpin->value();
    options.discountGroupField = discountGroupFieldSpin->value();
    return options;
}

// Makes a new analysis necessary before the next import. The marked articles go too, because they
// were picked under the old file or field settings and might not name the same records under the
// new ones. The preview table is left alone; chooseDnFiles empties it itself.
void DnCatalogManager::resetDnPreviewState()
{
    m_previewValid = false;
    importButton->setEnabled(false);
    selectButton->setEnabled(false);
    m_chosenSkus.clear();
    m_selective = false;
}

// Sorts the chosen files by extension into article, long text and discount file and takes them
// over as one set. Until the set has been checked it works on local variables, so cancelling the
// file dialog or making an unusable choice keeps the earlier files and their preview.
void DnCatalogManager::chooseDnFiles()
{
    const QStringList files =
        TlPrompt::openFileNames(this, QStringLiteral("Zusammengehoerige DATANORM-Dateien waehlen"), QString(),
                                QStringLiteral("Alle Dateien (*)"));
    if (files.isEmpty())
        return;
    QString article;
    QString longText;
    QString discount;
    for (const QString &file : files) {
        const QString name = QFileInfo(file).fileName();
        // Lower case makes the extension test independent of spelling: DATANORM.RAB and
        // datanorm.rab end up in the same slot.
        const QString lower = name.toLower();
        // Points at the variable that belongs to the extension, so the test for a second file of
        // the same kind and the assignment are written once for all three kinds.
        QString *slot = nullptr;
        QString duplicate;
        if (lower.endsWith(QLatin1String(".001"))) {
            slot = &article;
            duplicate = QStringLiteral("Bitte nur eine .001-Artikeldatei auswaehlen.");
        } else if (lower.endsWith(QLatin1String(".010"))) {
            slot = &longText;
            duplicate = QStringLiteral("Bitte nur eine .010-Langtextdatei auswaehlen.");
        } else if (lower.endsWith(QLatin1String(".rab"))) {
            slot = &discount;
            duplicate = QStringLiteral("Bitte nur eine .rab-Rabattdatei auswaehlen.");
        } else {
            // One unsupported file rejects the whole choice instead of being left out silently.
            TlPrompt::warning(this, QStringLiteral("Dateityp"),
                              QStringLiteral("Nicht unterstuetzt: ") + name);
            return;
        }
        // The slot is already taken, so two files of one kind were chosen. Choosing one of them by
        // order would be arbitrary, so the choice is dropped.
        if (!slot->isEmpty()) {
            TlPrompt::warning(this, QStringLiteral("Auswahl"), duplicate);
            return;
        }
        *slot = file;
    }
    // The article file is required; long texts and discounts are optional and leave their paths
    // empty.
    if (article.isEmpty()) {
        TlPrompt::warning(this, QStringLiteral("Artikeldatei fehlt"),
                          QStringLiteral("Bitte die Artikeldatei datanorm.001 mit auswaehlen."));
        return;
    }
    bool accepted = false;
    // The check reports through accepted whether the set may be used. Its messages are shown in
    // both cases, so the user also sees what was found in an accepted set.
    const QStringList messages = checkDnFileSet(article, longText, discount, accepted);
    versionLabel->setText(QStringLiteral("Versionspruefung:\n") + messages.join(QLatin1Char('\n')));
    if (!accepted) {
        // Unlike the returns above, a rejected set also clears the earlier files. Otherwise the
        // window would show a refusal while an older set could still be analysed and imported.
        m_articleFile.clear();
        m_longTextFile.clear();
        m_discountFile.clear();
        resetDnPreviewState();
        previewTable->setRowCount(0);
        fileLabel->setText(QStringLiteral("Auswahl zur Sicherheit abgelehnt"));
        TlPrompt::warning(this, QStringLiteral("DATANORM-Version oder Datei nicht unterstuetzt"),
                          messages.join(QLatin1Char('\n')) +
                              QStringLiteral("\n\nDie Bestandsdaten bleiben unveraendert."));
        return;
    }
    m_articleFile = article;
    m_longTextFile = longText;
    m_discountFile = discount;
    QStringList entries;
    for (const QString &file : {article, longText, discount}) {
        if (file.isEmpty())
            continue;
        const QFileInfo info(file);
        // Divides by 1048576, which is 1024 * 1024: a file of 5767168 bytes is shown as 5.5 MB.
        entries << QStringLiteral("%1 (%2 MB)")
                       .arg(info.fileName(), QString::number(double(info.size()) / 1048576.0, 'f', 1));
    }
    fileLabel->setText(entries.join(QStringLiteral("  +  ")));
    // New paths do not raise any widget signal, so the reset has to be called by hand; a preview
    // of the old files would otherwise release the new ones for import.
    resetDnPreviewState();
    summaryLabel->setText(QStringLiteral("Dateien gewaehlt. Bitte Vorschau analysieren."));
    previewTable->setRowCount(0);
}

// Leaves the selective mode without touching the preview, so a valid analysis stays usable and the
// import can follow at once.
void DnCatalogManager::chooseFullImport()
{
    m_selective = false;
    m_chosenSkus.clear();
    summaryLabel->setText(QStringLiteral("Gesamtimport eingestellt. Vorschau und Importhinweise beachten."));
}

// Opens the picker for the analysed file and, if the user accepts, switches to a selective import.
// Cancelling changes neither the mode nor an earlier selection.
void DnCatalogManager::selectDnArticles()
{
    if (!m_previewValid || m_articleFile.isEmpty())
        return;
    // Turning the replace option on later resets the preview and leaves the selective mode, so the
    // two cannot be combined from that side either.
    if (replaceCheck->isChecked()) {
        TlPrompt::warning(this, QStringLiteral("Auswahl"),
                          QStringLiteral("Bitte 'Katalog vollständig ersetzen' deaktivieren. Ein Teilimport "
                                         "darf keine anderen Artikel löschen."));
        return;
    }
    // Uses the same options as preview and import, so the picker reads numbers, units and prices
    // from the same fields.
    const DnOptions options = collectDnOptions();
    // An active selection is passed back in to be extended or reduced; otherwise the picker starts
    // with nothing marked.
    QSet<QString> selection = m_selective ? m_chosenSkus : QSet<QString>();
    if (!pickDnArticles(this, m_articleFile, options.codePage, options.articleField, options.descriptionField,
                        options.unitField, options.priceField, options.priceFormat, selection))
        return;
    m_chosenSkus = selection;
    m_selective = true;
    const QFileInfo info(m_articleFile);
    // Size and modification time are noted along with the selection; importDnCatalog has them
    // compared before it uses the marked numbers.
    m_chosenFileSize = info.size();
    m_chosenFileTime = info.lastModified();
    summaryLabel->setText(
        QStringLiteral(
            "Gezielte Auswahl aktiv: %1 Artikelnummern. Nur diese werden importiert. Bei Teilimport "
            "keine vollständige Katalogersetzung und keine Rabattdatei-Änderung.")
            .arg(m_chosenSkus.size()));
}

// Compares the article file with what was noted in selectDnArticles. The new QFileInfo reads the
// current state, and a file that has since disappeared counts as changed. It makes sense just
// while a selection is active.
bool DnCatalogManager::articleFileUnchanged() const
{
    const QFileInfo info(m_articleFile);
    return info.exists() && info.size() == m_chosenFileSize && info.lastModified() == m_chosenFileTime;
}

// Counts the stored articles, asks for confirmation with that number and then deletes. Both the
// missing supplier and the empty catalogue end before the question, so the user is not asked to
// confirm something without effect.
void DnCatalogManager::confirmDeleteSupplierCatalog()
{
    const int supplierId = supplierBox->currentData().toInt();
    if (supplierId <= 0) {
        TlPrompt::information(this, QStringLiteral("Lieferant"),
                              QStringLiteral("Bitte zuerst einen Lieferanten auswaehlen."));
        return;
    }
    qint64 articles = 0;
    QString error;
    // A failed count is reported as an error of its own; going on with 0 would wrongly tell the
    // user that no catalogue is stored.
    if (!countSupplierCatalogArticles(m_db, supplierId, &articles, &error)) {
        TlPrompt::critical(this, QStringLiteral("Datenbankfehler"), error);
        return;
    }
    if (articles == 0) {
        TlPrompt::information(
            this, QStringLiteral("Katalog loeschen"),
            QStringLiteral("Fuer diesen Lieferanten ist kein DATANORM-Katalog gespeichert."));
        return;
    }
    const QString supplierName = supplierBox->currentText();
    // Shows supplier and count so that a wrong choice is noticed, and has No as the default button
    // because the deletion is final.
    const auto answer = TlPrompt::warning(
        this, QStringLiteral("Katalog unwiderruflich loeschen"),
        QStringLiteral("Lieferant: %1\nGespeicherte DATANORM-Artikel: %2\n\nNur dieser importierte "
                       "Lieferantenkatalog wird endgueltig geloescht. Manuelle Artikel, Angebote, Rechnungen "
                       "und andere Lieferanten bleiben unberuehrt.\n\nMoechtest du wirklich loeschen?")
            .arg(supplierName, QString::number(articles)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // An empty string means success; any other text is the message for the user. As with the
    // import, the database is passed by name.
    error = deleteSupplierCatalog(this, m_db.databaseName(), supplierId);
    if (!error.isEmpty()) {
        TlPrompt::critical(this, QStringLiteral("Loeschen fehlgeschlagen"), error);
        return;
    }
    // The preview has to be run again after a deletion. The reset leaves the summary alone, so the
    // text set next stays visible; its number is the count taken before the question.
    resetDnPreviewState();
    summaryLabel->setText(QStringLiteral("Lieferantenkatalog %1 mit %2 Artikeln geloescht.")
                              .arg(supplierName, QString::number(articles)));
    TlPrompt::information(
        this, QStringLiteral("Katalog geloescht"),
        QStringLiteral("Der ausgewaehlte DATANORM-Katalog wurde entfernt. Andere Daten blieben "
                       "erhalten."));
}

// Refuses a closed connection before the window is built, since the constructor already reads the
// supplier list. The dialog lives on the stack, so its copy of the handle is released when this
// function returns.
void showCatalogManager(QWidget *parent, QSqlDatabase db)
{
    if (!db.isOpen()) {
        TlPrompt::warning(parent, QStringLiteral("DATANORM"),
                          QStringLiteral("Die Datenbank ist nicht geoeffnet."));
        return;
    }
    DnCatalogManager dialog(db, parent);
    TlPrompt::execDialog(&dialog);
}
