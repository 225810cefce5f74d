/*
 * Builds the page that lists stored offers and runs the actions on the marked one. The constructor
 * lays out the widgets, wires them and, once the offer tables are in place, fills the list. Each
 * row with a valid offer id keeps it unseen in the number cell, and archiving and deleting read it
 * back through selectedOfferId. Both then load the list again instead of patching rows.
 */
#include "sales/ui/offer_manager_widget.h"

#include "core/prompt.h"
#include "core/ui/search_debounce.h"
#include "forms/ui/designer_start.h"
#include "output/ui/pdf_actions.h"
#include "sales/offer_list.h"
#include "sales/offer_schema.h"
#include "sales/ui/offer_editor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The same look as the invoice table.
const char *const kTableStyle =
    "QTableWidget { background: #FFFFFF; alternate-background-color: #F2F6FB; color: #182A3B; "
    "border: 1px solid #CAD5E1; selection-background-color: #B9D7F7; selection-color: #14253A; }"
    "QTableWidget::item { padding: 7px 8px; border: none; }"
    // The window's sheet colours marked rows through ::item:selected, which beats the selection
    // colours above; the list's own marking needs the same rule.
    "QTableWidget::item:selected { background: #B9D7F7; color: #14253A; }"
    "QHeaderView::section { background: #DCE7F2; color: #1C3049; font-weight: bold; border: none; "
    "border-right: 1px solid #BAC9D9; border-bottom: 1px solid #BAC9D9; padding: 7px 8px; }";

const char *const kEditButtonName = "tl_offer_edit";

void noOfferMarked(OfferManagerWidget *page)
{
    TlPrompt::information(page, QStringLiteral("Angebot"),
                          QStringLiteral("Bitte zuerst ein Angebot markieren."));
}

} // namespace

// The first reload comes last, because it reads the search text and the filter and writes the
// table and the footer. The widgets belong to this page, so Qt deletes them with it.
OfferManagerWidget::OfferManagerWidget(QSqlDatabase db, QWidget *parent)
    : QWidget(parent), m_connectionName(db.connectionName()), m_locale(QLocale::German, QLocale::Germany)
{
    setObjectName(QStringLiteral("tolvanis_offer_manager"));
    auto *layout = new QVBoxLayout(this);

    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Angebotsnummer oder Kundenname suchen"));
    searchRow->addWidget(m_search, 1);
    layout->addLayout(searchRow);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(7);
    auto rowButton = [this, buttonRow](const QString &text) {
        auto *button = new QPushButton(text, this);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        button->setMinimumHeight(38);
        buttonRow->addWidget(button, 1);
        return button;
    };
    QPushButton *newButton = rowButton(QStringLiteral("+ Neues Angebot"));
    newButton->setObjectName(QStringLiteral("primaryButton"));
    QPushButton *editButton = rowButton(QStringLiteral("Angebot bearbeiten"));
    editButton->setObjectName(QLatin1String(kEditButtonName));
    QPushButton *pdfButton = rowButton(QStringLiteral("Angebot als PDF"));
    QPushButton *templateButton = rowButton(QStringLiteral("PDF mit Vorlage"));
    QPushButton *designerButton = rowButton(QStringLiteral("Formulardesigner (A4)"));
    layout->addLayout(buttonRow);

    auto *hint =
        new QLabel(QStringLiteral("Kunden, Leistungen, Preise und Konditionen erfassen. Anschließend das "
                                  "Angebot als PDF ausgeben. Bei Annahme unter Rechnungen auf «Angebot "
                                  "übernehmen» klicken."),
                   this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("Anzeige:"), this));
    m_filter = new QComboBox(this);
    // The position of an entry is its filter value: reloadOfferList hands currentIndex to
    // loadOfferList, and toggleOfferArchived sets the index from OfferFilter. Reordering the texts
    // without the constants would show the wrong offers.
    m_filter->addItems({QStringLiteral("Aktive Angebote"), QStringLiteral("Archivierte Angebote"),
                        QStringLiteral("Alle Angebote")});
    filterRow->addWidget(m_filter);
    auto *archiveButton = new QPushButton(QStringLiteral("Archivieren"), this);
    auto *restoreButton = new QPushButton(QStringLiteral("Aus Archiv holen"), this);
    auto *deleteButton = new QPushButton(QStringLiteral("Angebot löschen"), this);
    for (QPushButton *button : {archiveButton, restoreButton, deleteButton})
        filterRow->addWidget(button);
    filterRow->addStretch();
    layout->addLayout(filterRow);

    m_table = new QTableWidget(0, 5, this);
    m_table->setObjectName(QStringLiteral("offerList"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Angebotsnummer"), QStringLiteral("Datum"),
                                        QStringLiteral("Kunde"), QStringLiteral("Status"),
                                        QStringLiteral("Umfang")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(38);
    QHeaderView *header = m_table->horizontalHeader();
    header->setMinimumHeight(40);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    // Pixel widths by column. Column 2 stretches, so its 250 does not hold: the other four take
    // 175 + 122 + 130 + 132 = 559, and in a view 900 pixels wide it gets the remaining 341.
    const int widths[] = {175, 122, 250, 130, 132};
    for (int column = 0; column < 5; ++column)
        m_table->setColumnWidth(column, widths[column]);
    m_table->setStyleSheet(QLatin1String(kTableStyle));
    layout->addWidget(m_table, 1);

    m_footer = new QLabel(this);
    layout->addWidget(m_footer);

    connect(newButton, &QPushButton::clicked, this, [this] { editOffer(this, true); });
    connect(editButton, &QPushButton::clicked, this, [this] { editOffer(this, false); });
    connect(m_table, &QTableWidget::itemDoubleClicked, this, [this] { editOffer(this, false); });
    connect(pdfButton, &QPushButton::clicked, this, [this] { renderOfferPdf(this); });
    connect(templateButton, &QPushButton::clicked, this, [this] { renderOfferWithTemplate(this); });
    connect(designerButton, &QPushButton::clicked, this, [this] { runFormDesigner(this); });
    connect(archiveButton, &QPushButton::clicked, this, [this] { toggleOfferArchived(this, true); });
    connect(restoreButton, &QPushButton::clicked, this, [this] { toggleOfferArchived(this, false); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteOffer(this); });
    TlSearchDebounce::connect(m_search, this, [this] { reloadOfferList(this); });
    // Connected after the entries were added: filling an empty combo box moves its index from -1
    // to 0, which would otherwise trigger a reload before the tables are ensured.
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this] { reloadOfferList(this); });

    // On failure the first load is skipped and the two buttons that open the editor are disabled;
    // ensureOfferSchema has already shown the message if there was a title.
    if (ensureOfferSchema(this)) {
        reloadOfferList(this);
    } else {
        newButton->setEnabled(false);
        editButton->setEnabled(false);
    }
}

OfferManagerWidget::~OfferManagerWidget() = default;

// Passing false stops Qt from opening a closed connection here, so the handle may come back
// closed. Callers fetch it when needed and let it go, since Qt expects no live handles when a
// connection is removed.
QSqlDatabase offerDatabase(OfferManagerWidget *page)
{
    return QSqlDatabase::database(page->connectionName(), false);
}

bool ensureOfferSchema(OfferManagerWidget *page)
{
    QString error;
    QString title;
    if (ensureOfferSchema(offerDatabase(page), &error, &title))
        return true;
    // An empty title means a silent failure: no box, yet still false for the caller.
    if (!title.isEmpty())
        TlPrompt::critical(page, title, error);
    return false;
}

// Queries first and touches the table only on success, so a failed load leaves the old rows and
// footer standing.
void reloadOfferList(OfferManagerWidget *page)
{
    QTableWidget *table = page->offerTable();
    if (!table)
        return;
    const int filter = page->filterCombo() ? page->filterCombo()->currentIndex() : OfferFilter::Active;
    QList<OfferListRow> rows;
    QString error;
    if (!loadOfferList(offerDatabase(page), page->searchField()->text(), filter, &rows, &error)) {
        TlPrompt::warning(page, QStringLiteral("Angebote laden"), error);
        return;
    }
    table->setRowCount(0);
    for (const OfferListRow &offer : rows) {
        const int row = table->rowCount();
        table->insertRow(row);
        auto *number = new QTableWidgetItem(offer.number);
        // A row without a positive id gets no data, so selectedOfferId reads an empty variant as 0
        // and the row counts as not marked. The stored type matches toLongLong there.
        if (offer.id > 0)
            number->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(offer.id));
        table->setItem(row, 0, number);
        table->setItem(row, 1, new QTableWidgetItem(offer.offerDate));
        table->setItem(row, 2, new QTableWidgetItem(offer.customer));
        table->setItem(row, 3, new QTableWidgetItem(offer.status));
        table->setItem(
            row, 4, new QTableWidgetItem(QString::number(offer.lineCount) + QStringLiteral(" Positionen")));
    }
    // Counts the rows just inserted, not all matches in the database: at the limit it shows 1000
    // even if more exist.
    page->footerLabel()->setText(QStringLiteral("%1 Angebote angezeigt (max. 1.000)").arg(table->rowCount()));
}

// Goes by the current row, and 0 also covers a null page, a missing table and a row whose number
// cell holds no id. Callers therefore test for id <= 0 before they touch the database.
qint64 selectedOfferId(OfferManagerWidget *page)
{
    const QTableWidget *table = page ? page->offerTable() : nullptr;
    if (!table || table->currentRow() < 0)
        return 0;
    const QTableWidgetItem *item = table->item(table->currentRow(), 0);
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

void toggleOfferArchived(OfferManagerWidget *page, bool archive)
{
    const qint64 id = selectedOfferId(page);
    if (id <= 0) {
        noOfferMarked(page);
        return;
    }
    QString error;
    if (!setOfferArchived(offerDatabase(page), id, archive, &error)) {
        TlPrompt::warning(page, QStringLiteral("Archiv"), error);
        return;
    }
    // Setting the index would emit currentIndexChanged and reload by itself, but only when the
    // index really changes. With the signal blocked, the call below reloads exactly once in both
    // cases: when the filter moves from active to archived, and when the archive is already on
    // view.
    const QSignalBlocker blocker(page->filterCombo());
    page->filterCombo()->setCurrentIndex(archive ? OfferFilter::Archived : OfferFilter::Active);
    reloadOfferList(page);
}

// Asks the database before asking the user: an offer that may not be deleted is refused without a
// question, and the check also delivers the number that the question shows.
void deleteOffer(OfferManagerWidget *page)
{
    const qint64 id = selectedOfferId(page);
    if (id <= 0) {
        noOfferMarked(page);
        return;
    }
    QSqlDatabase db = offerDatabase(page);
    QString number;
    OfferFailure failure;
    if (!checkOfferDeletable(db, id, &number, &failure)) {
        TlPrompt::warning(page, failure.title, failure.text);
        return;
    }
    // No is the default button, so a stray Enter deletes nothing; any answer but Yes ends here.
    if (TlPrompt::question(page, QStringLiteral("Angebot endgültig löschen"),
                           QStringLiteral("Angebot ") + number +
                               QStringLiteral(" und seine Positionen endgültig löschen?\nDies kann nicht "
                                              "rückgängig gemacht werden."),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;

    // The question may have stayed open for a while, so the deletion can fail despite the earlier
    // check; the list is then left as it is.
    if (!deleteStoredOffer(db, id, &failure)) {
        TlPrompt::warning(page, failure.title, failure.text);
        return;
    }
    reloadOfferList(page);
}
