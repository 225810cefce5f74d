/*
 * Rebuilds a page around its table: the table moves into the left side of a splitter, and a panel
 * on the right shows the selected row as text. attachDetailsPanel builds this once and gives each
 * matched page button an action, placed as a tool button or menu entry, that clicks the hidden
 * original. The labels and entries travel in a PanelRefreshContext, which the connected signals
 * hand to showPanelEntryDetails to redraw texts and enabled states. The page's buttons must exist
 * before the call, since they are looked up once.
 */
#include "app/details_panel.h"

#include <QAction>
#include <QBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

namespace {

bool matchesSpec(const QPushButton *button, const PanelActionSpec &spec)
{
    return button->objectName() == spec.key || button->text().startsWith(spec.key, Qt::CaseInsensitive);
}

QToolButton *makePanelButton(QWidget *panel)
{
    auto *button = new QToolButton(panel);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// Puts the splitter where the table sits: in its tab, or in its parent's layout.
bool replaceTable(QWidget *page, QTableWidget *table, QSplitter *splitter)
{
    QTabWidget *tabs = page->findChild<QTabWidget *>();
    const int tabIndex = tabs ? tabs->indexOf(table) : -1;
    if (tabIndex >= 0) {
        const QString text = tabs->tabText(tabIndex);
        // Removing the tab can move the current index to a neighbour, so it is saved here and
        // restored once the splitter stands at the old position.
        const int current = tabs->currentIndex();
        tabs->removeTab(tabIndex);
        tabs->insertTab(tabIndex, splitter, text);
        tabs->setCurrentIndex(current);
        return true;
    }
    QLayout *layout = table->parentWidget() ? table->parentWidget()->layout() : nullptr;
    if (!layout)
        return false;
    QLayoutItem *item = layout->replaceWidget(table, splitter, Qt::FindChildrenRecursively);
    if (!item)
        return false;
    // replaceWidget hands the old layout item to the caller; deleting it leaves the table itself
    // alive for the splitter.
    delete item;
    return true;
}

} // namespace

QSplitter *attachDetailsPanel(QWidget *page, QTableWidget *table, int titleColumn,
                              const QList<int> &visibleColumns, const QList<PanelActionSpec> &specs)
{
    if (!page || !table)
        return nullptr;
    QTabWidget *tabs = page->findChild<QTabWidget *>();
    // Checked before anything is built: the table must be a tab of the first tab widget found, or
    // have a parent with a layout. Otherwise the page stays as it was and the result is null.
    if (!(tabs && tabs->indexOf(table) >= 0) && !(table->parentWidget() && table->parentWidget()->layout()))
        return nullptr;
    auto *splitter = new QSplitter(Qt::Horizontal, table->parentWidget());
    // Still fails when the parent's layout does not hold the table; nothing has moved by then, so
    // dropping the splitter is enough.
    if (!replaceTable(page, table, splitter)) {
        delete splitter;
        return nullptr;
    }

    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView *header = table->horizontalHeader();
    header->setStretchLastSection(false);
    // Hidden columns keep their items, so showPanelEntryDetails can still list them. With visible
    // columns {0, 2, 3}, column 1 leaves the table view but not the details text.
    for (int column = 0; column < table->columnCount(); ++column)
        table->setColumnHidden(column, !visibleColumns.contains(column));
    if (titleColumn >= 0 && titleColumn < table->columnCount())
        header->setSectionResizeMode(titleColumn, QHeaderView::Stretch);
    splitter->addWidget(table);
    // Taking a page out of a tab widget hides it, so the table has to be shown again in its new
    // place.
    table->show();
    splitter->setChildrenCollapsible(false);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(215);
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("invoiceDetails"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(14, 12, 14, 12);
    auto *titleLabel = new QLabel(panel);
    titleLabel->setObjectName(QStringLiteral("invoiceNumber"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titleLabel->setWordWrap(true);
    layout->addWidget(titleLabel);

    const QList<QPushButton *> buttons = page->findChildren<QPushButton *>();
    QToolButton *moreButton = makePanelButton(panel);
    moreButton->setText(QStringLiteral("Weitere Aktionen"));
    auto *moreMenu = new QMenu(moreButton);
    moreButton->setMenu(moreMenu);
    moreButton->setPopupMode(QToolButton::InstantPopup);

    // Shared, because the copies of the context inside the refresh connections keep the list alive
    // after this function returns.
    auto entries = std::make_shared<QList<PanelEntry>>();
    for (const PanelActionSpec &spec : specs) {
        const auto found = std::find_if(buttons.begin(), buttons.end(), [&spec](const QPushButton *button) {
            return matchesSpec(button, spec);
        });
        if (found == buttons.end())
            continue;
        QPushButton *button = *found;
        auto *action = new QAction(button->text(), panel);
        // A tool button shows the icon text, which would drop a trailing "...".
        action->setIconText(button->text());
        // The page's own click handling does the work: a hidden button still reacts to click(), a
        // disabled one does not.
        QObject::connect(action, &QAction::triggered, button, &QAbstractButton::click);
        entries->append({button, action, spec.actsOnSelection});
        // The size already counts the entry just added; specs without a matching button do not
        // count. If the first two matches act on the selection, both become buttons and a third
        // goes to the menu, even if it acts on the selection too. An early match that needs no
        // selection goes to the menu but still uses up one of the two places.
        if (entries->size() <= 2 && spec.actsOnSelection) {
            QToolButton *toolButton = makePanelButton(panel);
            toolButton->setDefaultAction(action);
            if (entries->size() == 1)
                toolButton->setObjectName(QStringLiteral("invoicePrimary"));
            layout->addWidget(toolButton);
        } else {
            moreMenu->addAction(action);
        }
        button->hide();
    }
    if (!moreMenu->actions().isEmpty())
        layout->addWidget(moreButton);
    else
        moreButton->hide();

    auto *detailsLabel = new QLabel(panel);
    detailsLabel->setTextFormat(Qt::PlainText);
    detailsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detailsLabel->setWordWrap(true);
    layout->addWidget(detailsLabel);
    layout->addStretch();
    scroll->setWidget(panel);
    splitter->addWidget(scroll);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({630, 252});

    const PanelRefreshContext context{table, titleColumn, titleLabel, detailsLabel, entries};
    const auto refresh = [context] { showPanelEntryDetails(context); };
    QObject::connect(table, &QTableWidget::itemSelectionChanged, panel, refresh);
    QObject::connect(table, &QTableWidget::itemChanged, panel, refresh);
    QObject::connect(table->model(), &QAbstractItemModel::modelReset, panel, refresh);
    QObject::connect(table->model(), &QAbstractItemModel::rowsRemoved, panel, refresh);
    // The page can enable or rename its buttons without any table signal, so the menu entries are
    // brought up to date just before they show.
    QObject::connect(moreMenu, &QMenu::aboutToShow, panel, refresh);
    showPanelEntryDetails(context);
    return splitter;
}

void showPanelEntryDetails(const PanelRefreshContext &context)
{
    QTableWidget *table = context.table;
    if (!table)
        return;
    const int row = table->currentRow();
    // The current row can outlast the selection, for example after the selection is cleared, so it
    // counts only while it is also selected.
    const bool selected =
        row >= 0 && table->selectionModel() && table->selectionModel()->isRowSelected(row, QModelIndex());
    const QTableWidgetItem *titleItem = selected ? table->item(row, context.titleColumn) : nullptr;

    if (context.titleLabel)
        context.titleLabel->setText(titleItem ? titleItem->text()
                                              : QStringLiteral("Kein Eintrag ausgewählt"));
    if (context.detailsLabel) {
        QStringList blocks;
        if (titleItem) {
            for (int column = 0; column < table->columnCount(); ++column) {
                if (column == context.titleColumn)
                    continue;
                const QTableWidgetItem *cell = table->item(row, column);
                const QTableWidgetItem *headerItem = table->horizontalHeaderItem(column);
                // Blank cells and columns without a header item are left out. Each block is the
                // header text, a line break and the cell text, and an empty line separates the
                // blocks.
                if (cell && headerItem && !cell->text().trimmed().isEmpty())
                    blocks << headerItem->text() + QLatin1Char('\n') + cell->text();
            }
        }
        context.detailsLabel->setText(blocks.join(QStringLiteral("\n\n")));
    }
    if (!context.entries)
        return;
    for (const PanelEntry &entry : *context.entries) {
        if (!entry.action)
            continue;
        // The QPointer turns null once the page has deleted its button; the action then stays in
        // place but disabled.
        if (!entry.button) {
            entry.action->setEnabled(false);
            continue;
        }
        entry.action->setText(entry.button->text());
        entry.action->setIconText(entry.button->text());
        // titleItem is also null when the selected row has no item in the title column, so entries
        // that need a row are off in that case too.
        entry.action->setEnabled(entry.button->isEnabled() && !(entry.actsOnSelection && !titleItem));
    }
}
