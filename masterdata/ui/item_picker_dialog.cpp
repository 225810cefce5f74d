/*
 * Lets the user search the own item master and the DATANORM catalogue together and hands one
 * chosen hit back to the caller. pickArticle prepares the search index, may start a first search
 * and runs the modal TlArticlePickerDialog; searchArticles fetches one page of hits and shows
 * them, and currentHit maps the selected row to its hit. The hit list and the table rows are
 * replaced together, because the row number is the sole link between them.
 */
#include "masterdata/ui/item_picker_dialog.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "datanorm/dn_search_index.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The tag findArticles gives hits of the own item master.
const QString kOwnTag = QStringLiteral("artikelstamm");

// Keeps the state of one search: the page shown, its hits and whether another page follows. A
// search runs on request, by button, Return, source change or paging, and not while typing.
class TlArticlePickerDialog : public QDialog
{
public:
    TlArticlePickerDialog(QSqlDatabase db, QWidget *parent);

    void searchArticles();
    void showArticleText();
    // Sets the text without searching; the caller has to run searchArticles afterwards, as
    // pickArticle does.
    void setSearchText(const QString &text) { searchEdit->setText(text); }
    // The hit of the table's current row, or nullptr.
    const ArticlePick *currentHit() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void searchFromFirstPage();

    QSqlDatabase db;
    // Index i belongs to table row i, so the table must not be sorted or filtered on its own.
    QList<ArticlePick> hits;
    // Counts from 0, while the label shows page + 1.
    int page = 0;
    bool moreHits = false;
    // Both key sets go to findArticles with each search and live as long as the dialog, so that
    // they carry over from one page to the next. The dialog itself neither reads nor resets them.
    DnPageKeys catalogueKeys;
    DnPageKeys ownItemKeys;

    QComboBox *sourceBox = nullptr;
    QLineEdit *searchEdit = nullptr;
    QTableWidget *table = nullptr;
    QPushButton *backButton = nullptr;
    QPushButton *nextButton = nullptr;
    QPushButton *textButton = nullptr;
    QLabel *pageLabel = nullptr;
    QLabel *statusLabel = nullptr;
};

TlArticlePickerDialog::TlArticlePickerDialog(QSqlDatabase database, QWidget *parent)
    : QDialog(parent), db(database)
{
    setObjectName(QStringLiteral("tl_article_picker"));
    setWindowTitle(QStringLiteral("Artikel übernehmen: eigener Stamm / DATANORM"));
    TlWindowSize::resizeWithin(this, 1060, 670);

    auto *layout = new QVBoxLayout(this);
    auto *note =
        new QLabel(QStringLiteral("DATANORM-Einkaufs- und Listenpreise sind noch ungeprüft. Beim Übernehmen "
                                  "eines DATANORM-Artikels bleibt der Nettoverkaufspreis 0,00 €. Bitte "
                                  "selbst festlegen."),
                   this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *searchRow = new QHBoxLayout;
    sourceBox = new QComboBox(this);
    sourceBox->setObjectName(QStringLiteral("tl_picker_source"));
    // The entries must stay in the order of the ArticleSource values, since searchArticles casts
    // the index.
    sourceBox->addItems({QStringLiteral("Alle Quellen"), QStringLiteral("Eigener Artikelstamm"),
                         QStringLiteral("DATANORM-Lieferantenkatalog")});
    searchEdit = new QLineEdit(this);
    searchEdit->setObjectName(QStringLiteral("tl_picker_search"));
    searchEdit->setPlaceholderText(
        QStringLiteral("Artikelnummer, Matchcode oder Beschreibung (mind. 2 Zeichen)"));
    auto *searchButton = new QPushButton(QStringLiteral("Suchen"), this);
    // Push buttons in a dialog are auto-default in Qt, so Return could press this one when it has
    // the focus or comes first; switched off, the OK button stays the default.
    searchButton->setAutoDefault(false);
    searchRow->addWidget(sourceBox);
    searchRow->addWidget(searchEdit, 1);
    searchRow->addWidget(searchButton);
    layout->addLayout(searchRow);

    table = new QTableWidget(0, 6, this);
    table->setObjectName(QStringLiteral("tl_picker_table"));
    table->setHorizontalHeaderLabels({QStringLiteral("Quelle"), QStringLiteral("Lieferant"),
                                      QStringLiteral("Artikelnummer"), QStringLiteral("Beschreibung"),
                                      QStringLiteral("Einheit"), QStringLiteral("VK netto")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    // The 0 stands for the description column, which stretches and therefore gets no fixed width.
    const int widths[] = {115, 155, 140, 0, 75, 115};
    for (int column = 0; column < 6; ++column)
        if (widths[column] > 0)
            table->setColumnWidth(column, widths[column]);
    layout->addWidget(table, 1);

    auto *pageRow = new QHBoxLayout;
    backButton = new QPushButton(QStringLiteral("◀ Zurück"), this);
    pageLabel = new QLabel(QStringLiteral("Seite 1"), this);
    pageLabel->setObjectName(QStringLiteral("tl_picker_page"));
    nextButton = new QPushButton(QStringLiteral("Weiter ▶"), this);
    textButton = new QPushButton(QStringLiteral("Vollständigen Artikeltext anzeigen"), this);
    // Nothing has been found yet, so paging and the text view stay disabled until a search turns
    // them on.
    for (QPushButton *button : {backButton, nextButton, textButton}) {
        button->setEnabled(false);
        button->setAutoDefault(false);
    }
    pageRow->addWidget(backButton);
    pageRow->addWidget(pageLabel);
    pageRow->addWidget(nextButton);
    pageRow->addStretch();
    pageRow->addWidget(textButton);
    layout->addLayout(pageRow);

    statusLabel = new QLabel(QStringLiteral("Bitte Suchbegriff eingeben."), this);
    statusLabel->setObjectName(QStringLiteral("tl_picker_status"));
    statusLabel->setWordWrap(true);
    layout->addWidget(statusLabel);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    connect(searchButton, &QPushButton::clicked, this, [this] { searchFromFirstPage(); });
    // Connected after the entries were added, so filling the box does not start a search.
    connect(sourceBox, &QComboBox::currentIndexChanged, this, [this] { searchFromFirstPage(); });
    connect(backButton, &QPushButton::clicked, this, [this] {
        if (page > 0) {
            --page;
            searchArticles();
        }
    });
    connect(nextButton, &QPushButton::clicked, this, [this] {
        // moreHits comes from the last search and is reset at the start of the next, so the page
        // cannot run past the reported end.
        if (moreHits) {
            ++page;
            searchArticles();
        }
    });
    connect(textButton, &QPushButton::clicked, this, [this] { showArticleText(); });
    // Without a current row OK does nothing and the dialog stays open, for instance after a search
    // without hits.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (table->currentRow() >= 0)
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click makes its row current first, so currentHit finds the clicked article after
    // accepting.
    connect(table, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });

    searchEdit->setFocus();
}

void TlArticlePickerDialog::keyPressEvent(QKeyEvent *event)
{
    // Return in the search field searches; it must not reach the OK button and take the first hit.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && searchEdit->hasFocus()) {
        searchFromFirstPage();
        return;
    }
    // Other keys, and Return outside the search field, keep the usual dialog behaviour, such as
    // Escape closing it.
    QDialog::keyPressEvent(event);
}

// A new term or source has to start at page 0; the old page number might lie beyond the new hits.
// The paging buttons call searchArticles directly to keep theirs.
void TlArticlePickerDialog::searchFromFirstPage()
{
    page = 0;
    searchArticles();
}

// Loads the current page for the text and source now in the widgets. The old result is cleared
// before the query, so after a failure there is no row left that OK could accept.
void TlArticlePickerDialog::searchArticles()
{
    hits.clear();
    table->setRowCount(0);
    moreHits = false;
    // Back depends on the page number alone and stays usable when the search fails; the other two
    // buttons wait for a result.
    backButton->setEnabled(page > 0);
    nextButton->setEnabled(false);
    textButton->setEnabled(false);
    pageLabel->setText(QStringLiteral("Seite %1").arg(page + 1));

    ArticleSearchResult result;
    if (!findArticles(db, searchEdit->text(), ArticleSource(sourceBox->currentIndex()), page, &result,
                      &catalogueKeys, &ownItemKeys)) {
        TlPrompt::warning(this, result.errorTitle, result.error);
        statusLabel->setText(result.status);
        return;
    }
    // Stored before the rows are built, so that the selection made at the end already has its hit.
    hits = result.hits;
    moreHits = result.moreHits;
    table->setRowCount(int(hits.size()));
    for (int row = 0; row < hits.size(); ++row) {
        const ArticlePick &hit = hits.at(row);
        // The tag decides both the source name and the price: own items show their net price,
        // catalogue hits show "VK manuell" because their sales price is to be set by hand.
        const bool own = hit.sourceTag == kOwnTag;
        // simplified() folds line breaks and runs of blanks for the single table line; the hit
        // keeps the full description for showArticleText and the caller.
        const QString texts[] = {own ? QStringLiteral("Eigener Stamm") : QStringLiteral("DATANORM"),
                                 hit.sourceLabel,
                                 hit.sku,
                                 hit.description.simplified(),
                                 hit.unit,
                                 own ? formatCentsDe(hit.netCents) : QStringLiteral("VK manuell")};
        for (int column = 0; column < 6; ++column)
            table->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
    nextButton->setEnabled(moreHits);
    textButton->setEnabled(!hits.isEmpty());
    statusLabel->setText(result.status);
    // Selecting the first hit lets OK work at once, without a click in the table.
    if (!hits.isEmpty())
        table->selectRow(0);
}

// The pointer leads into the hit list and is valid until the next search replaces it, so callers
// use or copy it right away.
const ArticlePick *TlArticlePickerDialog::currentHit() const
{
    const int row = table->currentRow();
    if (row < 0 || row >= hits.size())
        return nullptr;
    return &hits.at(row);
}

void TlArticlePickerDialog::showArticleText()
{
    const ArticlePick *hit = currentHit();
    if (!hit)
        return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("tl_article_text"));
    dialog.setWindowTitle(QStringLiteral("Artikeltext: %1").arg(hit->sku));
    TlWindowSize::resizeWithin(&dialog, 740, 480);
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(QStringLiteral("%1 | %2").arg(hit->sku, hit->sourceLabel), &dialog);
    // Without this a QLabel guesses the format, and an item number or supplier name that looks
    // like HTML would be rendered as markup.
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto *text = new QPlainTextEdit(&dialog);
    text->setReadOnly(true);
    text->setPlainText(hit->description);
    layout->addWidget(text, 1);
    auto *close = new QPushButton(QStringLiteral("Schließen"), &dialog);
    layout->addWidget(close, 0, Qt::AlignRight);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    TlPrompt::execDialog(&dialog);
}

} // namespace

// Returns true with the chosen hit in pick; on cancel, or without a current hit, it returns false
// and leaves pick untouched.
bool pickArticle(QWidget *parent, QSqlDatabase db, ArticlePick &pick, const QString &initialSearch)
{
    // Runs before the dialog exists, so that even the initial search below finds the index
    // prepared.
    ensureDnSearchIndex(db, parent);
    TlArticlePickerDialog dialog(db, parent);
    // A blank start text opens the dialog with its prompt for a search term instead of running an
    // empty search.
    if (!initialSearch.trimmed().isEmpty()) {
        dialog.setSearchText(initialSearch.trimmed());
        dialog.searchArticles();
    }
    if (TlPrompt::execDialog(&dialog) != QDialog::Accepted)
        return false;
    const ArticlePick *hit = dialog.currentHit();
    if (!hit)
        return false;
    // Copied here because the hit belongs to the dialog, which is destroyed when the function
    // returns.
    pick = *hit;
    return true;
}
