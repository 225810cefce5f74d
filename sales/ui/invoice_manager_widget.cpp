/*
 * Shows the invoice list with search, filter, details panel, menus and footer, and passes the
 * user's actions on to functions declared elsewhere. reloadInvoiceList reads the rows through
 * loadInvoiceList and writes them into the table; each row's id, issued flag, open cents and due
 * date sit as roles on its first-column item. That table is the shared state: the details panel
 * and selectedInvoiceId read the current row rather than a separate model. Panel buttons and menu
 * entries click hidden carrier buttons, whose clicked signals start the actions, so a command
 * reachable from several places is wired to its action once. The table and the panel must exist
 * before the list signals are connected, and the first load comes last.
 */
#include "sales/ui/invoice_manager_widget.h"

#include "core/prompt.h"
#include "core/settings.h"
#include "core/ui/search_debounce.h"
#include "core/ui/table_fill.h"
#include "core/value_helpers.h"
#include "einvoice/ui/xrechnung_export_page.h"
#include "output/stored_pdf.h"
#include "output/ui/document_browser.h"
#include "output/ui/pdf_actions.h"
#include "output/ui/pdf_print_dialog.h"
#include "payments/invoice_list.h"
#include "payments/ui/payment_manager_dialog.h"
#include "sales/ui/document_view.h"
#include "sales/ui/draft_editor.h"
#include "sales/ui/invoice_page_actions.h"
#include "sales/ui/issue_dialog.h"
#include "sales/ui/offer_takeover.h"
#include "sales/ui/test_invoice_purge_dialog.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char *const kTableStyle =
    "QTableWidget { background: #FFFFFF; alternate-background-color: #F2F6FB; color: #182A3B; "
    "border: 1px solid #CAD5E1; selection-background-color: #B9D7F7; selection-color: #14253A; }"
    // Without a border of its own an item ignores its padding until a selection rule styles it.
    "QTableWidget::item { padding: 7px 8px; border: none; }"
    // The window's sheet colours marked rows through ::item:selected, which beats the selection
    // colours above; the list's own marking needs the same rule.
    "QTableWidget::item:selected { background: #B9D7F7; color: #14253A; }"
    "QHeaderView::section { background: #DCE7F2; color: #1C3049; font-weight: bold; border: none; "
    "border-right: 1px solid #BAC9D9; border-bottom: 1px solid #BAC9D9; padding: 7px 8px; }";

// The order must match the header labels set in buildTable, since both are positional. ColDraft
// has to keep an item in each row even though the column is hidden, because that item carries the
// InvoiceListRole data.
enum Column {
    ColDraft = 0,
    ColNumber,
    ColDate,
    ColCustomer,
    ColState,
    ColOffer,
    ColLines,
    ColGross,
    ColOpen,
    ColumnCount
};

// PDF reprinting and the folder command both take their path from here, so they work on the same
// directory below the data root.
QString invoicesFolder()
{
    return QDir(dataRootFolder()).filePath(QStringLiteral("Rechnungen"));
}

QTableWidgetItem *textItem(const QString &text)
{
    return new QTableWidgetItem(text);
}

// Draws the state column with fittedStateText.
class StateCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Shortens the text in the paint option, not in the model. The details panel and the tooltip
    // therefore still have the whole state. The base call must come first, as it fills in the text
    // and font metrics used below.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QWidget *widget = option->widget;
        if (!widget)
            return;
        QStyle *style = widget->style();
        // The style keeps this margin on both sides of the text rectangle.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        // The style is asked for the text rectangle, so the stylesheet's item padding is taken
        // into account; the margins are then taken off both sides. A 100 pixel rectangle with a
        // margin of 3 leaves room for 94 pixels of text.
        const int room =
            style->subElementRect(QStyle::SE_ItemViewItemText, option, widget).width() - 2 * margin;
        option->text = fittedStateText(option->text, option->fontMetrics, room);
    }
};

} // namespace

// The step order matters. The panel copies texts from the carriers, the splitter takes the
// finished table and panel, and connectListSignals at once calls showInvoiceDetails, which uses
// the panel's labels, buttons and menu entries. The database handle itself is not stored; later
// reads fetch it by name through widgetDatabase.
InvoiceManagerWidget::InvoiceManagerWidget(QSqlDatabase db, QWidget *parent)
    : QWidget(parent), m_connectionName(db.connectionName()), m_locale(QLocale::German, QLocale::Germany)
{
    setObjectName(QStringLiteral("tolvanis_invoice_manager"));
    auto *mainLayout = new QVBoxLayout(this);
    const TopButtons top = buildSearchRows(mainLayout);
    const Carriers carriers = createCarriers();
    buildTable();
    QWidget *details = buildDetailsPanel(carriers);
    placeTableAndPanel(mainLayout, details);
    connectListSignals();
    connectActions(top, carriers);

    // The first load waits until all widgets and connections exist. If the schema call reports
    // failure, the list stays empty and the panel keeps its "nothing selected" state.
    if (ensureInvoiceSchema(this))
        reloadInvoiceList(this);
}

InvoiceManagerWidget::TopButtons InvoiceManagerWidget::buildSearchRows(QVBoxLayout *mainLayout)
{
    TopButtons top;
    auto *topBox = new QVBoxLayout;
    topBox->setSpacing(4);
    auto *topRow = new QHBoxLayout;
    topRow->addStretch();
    top.fromOffer = new QToolButton(this);
    top.fromOffer->setObjectName(QStringLiteral("invoiceFromOffer"));
    top.fromOffer->setText(QStringLiteral("Angebot übernehmen"));
    topRow->addWidget(top.fromOffer);
    top.newInvoice = new QPushButton(QStringLiteral("+ Neue Rechnung"), this);
    top.newInvoice->setObjectName(QStringLiteral("primaryButton"));
    topRow->addWidget(top.newInvoice);
    topBox->addLayout(topRow);

    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Entwurfscode, Rechnungsnummer oder Kunde suchen ..."));
    m_search->setClearButtonEnabled(true);
    searchRow->addWidget(m_search, 1);
    m_filter = new QComboBox(this);
    // The position in this list is the filter value: reloadInvoiceList hands currentIndex to
    // loadInvoiceList. Reordering or inserting entries changes what is filtered unless
    // InvoiceListFilter changes with it. Adding the first entry already changes the current index,
    // which causes no reload because the signal is connected later.
    m_filter->addItems({QStringLiteral("Alle"), QStringLiteral("Offene Posten"), QStringLiteral("Bezahlt"),
                        QStringLiteral("Überfällig"), QStringLiteral("Entwürfe")});
    searchRow->addWidget(m_filter);
    topBox->addLayout(searchRow);
    mainLayout->addLayout(topBox);
    return top;
}

// The texts given here also serve as menu captions, since buildDetailsPanel copies them for the
// "Weitere Aktionen" menu. Renaming a carrier therefore changes that menu and whatever looks the
// button up by text.
InvoiceManagerWidget::Carriers InvoiceManagerWidget::createCarriers()
{
    // Hidden push buttons that menus and panels click by text or object name.
    Carriers carriers;
    carriers.fromOffer = addCarrier(QStringLiteral("Angebot übernehmen"));
    carriers.fromOffer->setObjectName(QStringLiteral("primaryButton"));
    carriers.fromOffer->setToolTip(
        QStringLiteral("Aus einem Angebot einen bearbeitbaren Rechnungsentwurf erstellen."));
    carriers.issue = addCarrier(QStringLiteral("Rechnung ausstellen"));
    carriers.issue->setObjectName(QStringLiteral("primaryButton"));
    carriers.payments = addCarrier(QStringLiteral("Zahlungen"));
    carriers.editDraft = addCarrier(QStringLiteral("Entwurf bearbeiten"));
    carriers.openPdf = addCarrier(QStringLiteral("PDF öffnen"));
    carriers.document = addCarrier(QStringLiteral("Beleg ansehen"));
    carriers.xrechnung = addCarrier(QStringLiteral("XRechnung XML erstellen (Test)"));
    carriers.zugferd = addCarrier(QStringLiteral("ZUGFeRD PDF erstellen (Test)"));
    carriers.deleteDraft = addCarrier(QStringLiteral("Entwurf löschen"));
    carriers.deleteDraft->setObjectName(QStringLiteral("lum_primary_delete_draft"));
    carriers.savePdf = addCarrier(QStringLiteral("PDF speichern"));
    carriers.browse = addCarrier(QStringLiteral("PDF / XML ansehen"));
    carriers.reprint = addCarrier(QStringLiteral("PDF nachdrucken"));
    carriers.folder = addCarrier(QStringLiteral("PDF-Ordner öffnen"));
    carriers.kosit = addCarrier(QStringLiteral("XML mit KoSIT prüfen ..."));
    carriers.purge = addCarrier(QStringLiteral("Testrechnungen bereinigen ..."));
    carriers.purge->setMinimumHeight(38);
    carriers.purge->setToolTip(
        QStringLiteral("Nur interne, niemals versandte Testrechnungen. Nur nach gepruefter Sicherung."));
    return carriers;
}

void InvoiceManagerWidget::buildTable()
{
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("invoiceList"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Entwurf"), QStringLiteral("Rechnungsnr."), QStringLiteral("Datum"),
         QStringLiteral("Kunde"), QStringLiteral("Zahlungsstatus"), QStringLiteral("Aus Angebot"),
         QStringLiteral("Positionen"), QStringLiteral("Brutto"), QStringLiteral("Offen")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(38);
    QHeaderView *header = m_table->horizontalHeader();
    header->setMinimumHeight(40);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // This call sets the mode of all sections, so it must stand before the one for ColCustomer,
    // which would otherwise be overwritten. The customer column then takes up whatever width the
    // others leave.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(ColCustomer, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    // Hidden columns are still filled. The details panel reads the draft code, date and open
    // amount from them, and ColDraft holds the roles, so they must not be removed as unused.
    for (int column : {ColDraft, ColDate, ColOffer, ColLines, ColOpen})
        m_table->setColumnHidden(column, true);
    // These are starting widths. fitTextColumns widens the number and state columns when a listed
    // text needs more.
    m_table->setColumnWidth(ColNumber, 132);
    m_table->setColumnWidth(ColState, 115);
    m_table->setColumnWidth(ColGross, 100);
    // A view does not take ownership of its delegate; giving it the table as parent ties its
    // lifetime to the table.
    m_table->setItemDelegateForColumn(ColState, new StateCellDelegate(m_table));
    m_table->setStyleSheet(QLatin1String(kTableStyle));
}

// Returns the panel without a parent; placeTableAndPanel hands it to the scroll area, which then
// owns it. The labels stay empty and the buttons unadjusted until showInvoiceDetails runs.
QWidget *InvoiceManagerWidget::buildDetailsPanel(const Carriers &carriers)
{
    auto *details = new QWidget;
    details->setObjectName(QStringLiteral("invoiceDetails"));
    auto *detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(14, 12, 14, 12);
    // Plain text is forced because the labels show stored data such as customer names. With
    // automatic detection, a name containing markup would be rendered as rich text.
    auto plainLabel = [details](bool wrap) {
        auto *label = new QLabel(details);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(wrap);
        return label;
    };
    m_numberLabel = plainLabel(true);
    m_numberLabel->setObjectName(QStringLiteral("invoiceNumber"));
    m_customerLabel = plainLabel(true);
    m_stateLabel = plainLabel(true);
    m_amountLabel = plainLabel(false);
    m_amountLabel->setObjectName(QStringLiteral("invoiceAmount"));
    m_summaryLabel = plainLabel(true);
    for (QLabel *label : {m_numberLabel, m_customerLabel, m_stateLabel, m_amountLabel, m_summaryLabel})
        detailsLayout->addWidget(label);

    m_issueButton = addPanelButton(QStringLiteral("Rechnung ausstellen"), carriers.issue);
    m_issueButton->setObjectName(QStringLiteral("invoicePrimary"));
    m_payButton = addPanelButton(QStringLiteral("Zahlung buchen"), carriers.payments);
    m_payButton->setObjectName(QStringLiteral("invoicePrimary"));
    m_editButton = addPanelButton(QStringLiteral("Entwurf bearbeiten"), carriers.editDraft);
    m_pdfButton = addPanelButton(QStringLiteral("PDF öffnen"), carriers.openPdf);
    m_documentButton = addPanelButton(QStringLiteral("Beleg ansehen"), carriers.document);

    // Has no carrier of its own: InstantPopup opens the menu on a press, and each entry clicks its
    // own carrier.
    m_exportButton = addPanelButton(QStringLiteral("E-Rechnung exportieren"), nullptr);
    auto *exportMenu = new QMenu(m_exportButton);
    connect(exportMenu->addAction(QStringLiteral("XRechnung (XML) · Testexport")), &QAction::triggered,
            carriers.xrechnung, &QAbstractButton::click);
    connect(exportMenu->addAction(QStringLiteral("ZUGFeRD (PDF) · Testexport")), &QAction::triggered,
            carriers.zugferd, &QAbstractButton::click);
    m_exportButton->setMenu(exportMenu);
    m_exportButton->setPopupMode(QToolButton::InstantPopup);

    m_moreButton = addPanelButton(QStringLiteral("Weitere Aktionen"), nullptr);
    auto *moreMenu = new QMenu(m_moreButton);
    // The list order is the menu order. Payments appear here as well as on the panel button
    // because that button is hidden once nothing is open, while this entry stays enabled for a
    // fully paid invoice.
    for (QPushButton *carrier : {carriers.deleteDraft, carriers.payments, carriers.savePdf, carriers.browse,
                                 carriers.reprint, carriers.folder, carriers.kosit, carriers.purge}) {
        QAction *entry = moreMenu->addAction(carrier->text());
        connect(entry, &QAction::triggered, carrier, &QAbstractButton::click);
        // These two entries are kept because showInvoiceDetails enables or disables them with the
        // row's state; it leaves the other entries alone.
        if (carrier == carriers.deleteDraft)
            m_deleteDraftEntry = entry;
        else if (carrier == carriers.payments)
            m_paymentsEntry = entry;
    }
    m_moreButton->setMenu(moreMenu);
    m_moreButton->setPopupMode(QToolButton::InstantPopup);
    // The buttons were created without a parent, and adding them to the layout gives them one. A
    // new panel button must be listed here too, or it is neither shown in the panel nor owned by
    // it.
    for (QToolButton *button : {m_issueButton, m_payButton, m_editButton, m_pdfButton, m_documentButton,
                                m_exportButton, m_moreButton})
        detailsLayout->addWidget(button);
    detailsLayout->addStretch();
    return details;
}

// The splitter and scroll area take ownership of the widgets passed in. The footer is created here
// too, so this step must precede the first reload for its totals text to appear.
void InvoiceManagerWidget::placeTableAndPanel(QVBoxLayout *mainLayout, QWidget *details)
{
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(m_table);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumWidth(222);
    scroll->setWidget(details);
    splitter->addWidget(scroll);
    // Extra window width goes to the table (factor 1), while the panel (factor 0) keeps its size
    // until the user moves the handle.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({640, 248});
    mainLayout->addWidget(splitter, 1);
    m_footer = new QLabel(this);
    mainLayout->addWidget(m_footer);
}

void InvoiceManagerWidget::connectListSignals()
{
    connect(m_table, &QTableWidget::currentItemChanged, this, [this] { showInvoiceDetails(this); });
    // Emptying the table also refreshes the panel, so it does not go on showing an invoice whose
    // row is gone.
    connect(m_table->model(), &QAbstractItemModel::rowsRemoved, this, [this] { showInvoiceDetails(this); });
    // Puts the panel into its empty state before any row exists; otherwise all buttons would be
    // visible if the first load does not take place.
    showInvoiceDetails(this);
    // On the table, not its viewport: a scroll area takes the viewport's context-menu event itself and
    // reports the point in viewport coordinates.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &point) { showInvoiceActionsMenu(this, point); });
    // Typing goes through the debounce helper, whereas a change of filter reloads directly.
    TlSearchDebounce::connect(m_search, this, [this] { reloadInvoiceList(this); });
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this] { reloadInvoiceList(this); });
    connect(m_table, &QTableWidget::itemDoubleClicked, this, [this] { showInvoiceDocument(this); });
}

// Must receive the same carriers that the panel was built with. The lambdas capture the page and
// use it as context object, so the connections end with it.
void InvoiceManagerWidget::connectActions(const TopButtons &top, const Carriers &carriers)
{
    connect(top.newInvoice, &QPushButton::clicked, this, [this] { editInvoiceDraft(this, true); });
    // Two hops: the visible button clicks the hidden carrier, and the carrier's clicked signal
    // starts createDraftFromOffer. Anything else that clicks the carrier takes the same path.
    connect(top.fromOffer, &QToolButton::clicked, carriers.fromOffer, &QAbstractButton::click);
    connect(carriers.fromOffer, &QPushButton::clicked, this, [this] { createDraftFromOffer(this); });
    connect(carriers.issue, &QPushButton::clicked, this, [this] { issueInvoice(this); });
    connect(carriers.payments, &QPushButton::clicked, this, [this] { openInvoicePayments(this); });
    connect(carriers.editDraft, &QPushButton::clicked, this, [this] { editInvoiceDraft(this, false); });
    connect(carriers.openPdf, &QPushButton::clicked, this, [this] { openInvoicePdf(this); });
    connect(carriers.document, &QPushButton::clicked, this, [this] { showInvoiceDocument(this); });
    connect(carriers.xrechnung, &QPushButton::clicked, this,
            [this] { exportXRechnungTest(this, XRechnungMode); });
    connect(carriers.zugferd, &QPushButton::clicked, this,
            [this] { exportXRechnungTest(this, ZugferdMode); });
    connect(carriers.deleteDraft, &QPushButton::clicked, this, [this] { deleteInvoiceDraft(this); });
    connect(carriers.savePdf, &QPushButton::clicked, this, [this] {
        const qint64 id = selectedInvoiceId(this);
        // 0 stands for "no marked invoice", so the user is asked to mark one and no rendering
        // starts.
        if (id == 0) {
            TlPrompt::information(this, QStringLiteral("PDF"),
                                  QStringLiteral("Bitte einen Beleg markieren."));
            return;
        }
        renderInvoicePdf(this, id, QString());
    });
    connect(carriers.browse, &QPushButton::clicked, this, [this] { showDocumentBrowser(this, false); });
    connect(carriers.reprint, &QPushButton::clicked, this,
            [this] { reprintStoredPdf(this, invoicesFolder()); });
    connect(carriers.folder, &QPushButton::clicked, this, [this] { openFolder(this, invoicesFolder()); });
    connect(carriers.kosit, &QPushButton::clicked, this, [this] { showDocumentBrowser(this, true); });
    // The list is read again only when the purge returns true; after false the table and its mark
    // stay as they are.
    connect(carriers.purge, &QPushButton::clicked, this, [this] {
        if (purgeTestInvoices(this, widgetDatabase(this)))
            reloadInvoiceList(this);
    });
}

InvoiceManagerWidget::~InvoiceManagerWidget() = default;

// The button belongs to the page but sits in no layout. The explicit hide keeps it invisible when
// the page is shown, and click() still works on a hidden button as long as it is enabled.
// Disabling a carrier would silently disable everything that forwards to it.
QPushButton *InvoiceManagerWidget::addCarrier(const QString &text)
{
    auto *button = new QPushButton(text, this);
    button->hide();
    return button;
}

// Returned without a parent, so the caller must add it to a layout. A null carrier leaves the
// click unconnected, as for the two buttons that open menus.
QToolButton *InvoiceManagerWidget::addPanelButton(const QString &text, QPushButton *carrier)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (carrier)
        connect(button, &QToolButton::clicked, carrier, &QAbstractButton::click);
    return button;
}

// Splits at the first separator and keeps everything from there on whole. With 150 pixels of room
// and a tail of 80, the kind is elided to 70. The returned text is for display; nothing should
// parse it.
QString fittedStateText(const QString &text, const QFontMetrics &metrics, int room)
{
    const QString separator = QStringLiteral(" · ");
    const qsizetype at = text.indexOf(separator);
    // at is -1 without a separator and 0 when nothing stands before it; in both cases there is no
    // kind to shorten.
    if (at <= 0 || metrics.horizontalAdvance(text) <= room)
        return text;
    const QString tail = text.mid(at);
    const int kindRoom = room - metrics.horizontalAdvance(tail);
    // Below the width of one wide letter plus the ellipsis, a shortened kind would say nothing.
    // With 95 pixels of room and a tail of 80, 15 remain; if "W…" needs 20, the whole text goes
    // back and normal cell drawing deals with it.
    if (kindRoom < metrics.horizontalAdvance(QStringLiteral("W…")))
        return text;
    return metrics.elidedText(text.left(at), Qt::ElideRight, kindRoom) + tail;
}

// A null page gives a default-constructed, invalid handle. Callers should use the result briefly
// and not store it, since Qt connections cannot be removed cleanly while copies are held.
QSqlDatabase widgetDatabase(InvoiceManagerWidget *page)
{
    return page ? QSqlDatabase::database(page->connectionName()) : QSqlDatabase();
}

// Without a positive id the role stays unset. Reading it then yields 0, which selectedInvoiceId's
// callers treat as nothing marked.
QTableWidgetItem *makeIdItem(const QString &text, qint64 id)
{
    auto *item = new QTableWidgetItem(text);
    if (id > 0)
        item->setData(InvoiceListRole::Id, QVariant::fromValue<qint64>(id));
    return item;
}

// Goes by the current row, not the selection, and reads the id from the hidden ColDraft item. A
// missing table, row or item gives 0, the same as an item without an id.
qint64 selectedInvoiceId(InvoiceManagerWidget *page)
{
    QTableWidget *table = page ? page->invoiceTable() : nullptr;
    if (!table)
        return 0;
    const int row = table->currentRow();
    if (row < 0)
        return 0;
    const QTableWidgetItem *item = table->item(row, ColDraft);
    if (!item)
        return 0;
    return item->data(InvoiceListRole::Id).toLongLong();
}

namespace {

// Writes one list row into the table row, with the roles the details panel reads.
void showListRow(QTableWidget *table, int row, const InvoiceListRow &invoice)
{
    static const QBrush overdueBrush{QColor(QStringLiteral("#922d27"))};
    static const QBrush settledBrush{QColor(QStringLiteral("#256047"))};
    static const QBrush neutralBrush{QColor(QStringLiteral("#42566d"))};
    static const QBrush openBrush{QColor(QStringLiteral("#784700"))};
    const Qt::Alignment rightAligned = Qt::AlignRight | Qt::AlignVCenter;

    // setItem hands the items to the table; the pointers remain valid for the roles, colours and
    // alignment set further down.
    QTableWidgetItem *idItem = makeIdItem(invoice.draftCode, invoice.id);
    table->setItem(row, ColDraft, idItem);
    table->setItem(row, ColNumber, textItem(invoice.shownNumber()));
    table->setItem(row, ColDate, textItem(invoice.invoiceDate));
    table->setItem(row, ColCustomer, textItem(invoice.customer));
    auto *stateItem = textItem(invoice.stateText);
    // A column the user made narrow again cuts the kind; the tooltip keeps it readable.
    stateItem->setToolTip(invoice.stateText);
    table->setItem(row, ColState, stateItem);
    table->setItem(row, ColOffer, textItem(invoice.offerNumber));
    auto *linesItem = textItem(QString::number(invoice.lineCount));
    table->setItem(row, ColLines, linesItem);

    // The panel needs these as typed values: the displayed amounts are formatted text, and the
    // open column shows a dash for drafts.
    idItem->setData(InvoiceListRole::Issued, invoice.issued);
    idItem->setData(InvoiceListRole::OpenCents, QVariant::fromValue<qint64>(invoice.openCents));
    idItem->setData(InvoiceListRole::DueDate, invoice.due);

    // The first match wins. An overdue invoice is red whatever else applies, and a settled
    // cancellation is green rather than neutral. Unsettled drafts and cancellations are neutral;
    // what remains is issued and open.
    if (invoice.overdue)
        stateItem->setForeground(overdueBrush);
    else if (invoice.settled)
        stateItem->setForeground(settledBrush);
    else if (!invoice.issued || invoice.cancellationRelated)
        stateItem->setForeground(neutralBrush);
    else
        stateItem->setForeground(openBrush);

    auto *grossItem = textItem(formatCentsDe(invoice.grossCents));
    table->setItem(row, ColGross, grossItem);
    auto *openItem = textItem(invoice.issued ? formatCentsDe(invoice.openCents) : QStringLiteral("—"));
    table->setItem(row, ColOpen, openItem);
    for (QTableWidgetItem *item : {linesItem, grossItem, openItem})
        item->setTextAlignment(rightAligned);
}

// Number and state are shown whole: their columns grow to the longest text listed. They never
// shrink here, so a width the user gave them stays until a longer text comes.
void fitTextColumns(QTableWidget *table, const QList<InvoiceListRow> &rows)
{
    const QFontMetrics metrics = table->fontMetrics();
    int widestRow = -1;
    int number = 0;
    int state = 0;
    for (int row = 0; row < int(rows.size()); ++row) {
        const int width = metrics.horizontalAdvance(rows.at(row).shownNumber());
        if (width > number) {
            number = width;
            widestRow = row;
        }
        state = std::max(state, metrics.horizontalAdvance(rows.at(row).stateText));
    }
    // With no rows, or with numbers that all measure zero, there is no cell to take the padding
    // from, so the widths stay.
    if (widestRow < 0)
        return;
    // What a cell adds beside its text (the list's item padding, the style's margins), taken from
    // the plain number cell; the state cell has the same.
    const int padding =
        table->sizeHintForIndex(table->model()->index(widestRow, ColNumber)).width() - number + 1;
    // If the widest number measures 90 and its cell hint is 108, the padding is 19. The number
    // then needs 109 and keeps its 132 pixels, while a state text of 180 needs 199 and widens a
    // 115 pixel column. The state cell's own hint would not do for measuring, because its delegate
    // may already have shortened the text.
    for (const auto &[column, text] : {std::pair{int(ColNumber), number}, std::pair{int(ColState), state}})
        if (table->columnWidth(column) < text + padding)
            table->setColumnWidth(column, text + padding);
}

// Refills the table; returns the row of markedId, or -1 when it is not listed.
int showListRows(QTableWidget *table, const QList<InvoiceListRow> &rows, qint64 markedId)
{
    int rowToMark = -1;
    // Clears the current row as well, so the caller must fetch markedId beforehand.
    table->setRowCount(0);
    TlTableFill fill(table, int(rows.size()));
    for (int row = 0; row < int(rows.size()); ++row) {
        showListRow(table, row, rows.at(row));
        if (rows.at(row).id == markedId)
            rowToMark = row;
    }
    // Measuring comes after the fill is finished, since fitTextColumns asks a filled cell for its
    // size. It also relies on list row i being table row i.
    fill.finish();
    fitTextColumns(table, rows);
    return rowToMark;
}

} // namespace

// Does nothing without a page or table. It also serves search, filter and purge, so it must cope
// with a list in which the marked invoice no longer appears.
void reloadInvoiceList(InvoiceManagerWidget *page)
{
    if (!page || !page->m_table)
        return;
    QTableWidget *table = page->m_table;
    const int filter = page->m_filter ? page->m_filter->currentIndex() : InvoiceListFilter::All;
    InvoiceListResult list;
    QString error;
    // On a failed read the old rows stay: rows without their sums would show wrong states.
    if (!loadInvoiceList(widgetDatabase(page), page->m_search->text(), filter, QDate::currentDate(), &list,
                         &error)) {
        TlPrompt::warning(page, QStringLiteral("Rechnungen laden"), error);
        return;
    }

    // The marked id is read while the arguments are evaluated, before showListRows empties the
    // table.
    const int rowToMark = showListRows(table, list.rows, selectedInvoiceId(page));
    // An invoice no longer listed, for example after a new search, passes the mark to the first
    // row. The cell is set in ColNumber because ColDraft is hidden.
    if (table->rowCount() > 0)
        table->setCurrentCell(rowToMark >= 0 ? rowToMark : 0, ColNumber);
    // Called directly so that the panel is also right for an empty list, where no cell is made
    // current.
    showInvoiceDetails(page);
    if (page->m_footer)
        page->m_footer->setText(list.footerText());
}

// Everything follows from three flags: shown (a filled row is current), issued, and payable
// (issued with more than 0 cents open). A draft shows its code and gross sum, an issued invoice
// its number and open amount.
void showInvoiceDetails(InvoiceManagerWidget *page)
{
    if (!page || !page->m_table || !page->m_numberLabel)
        return;
    QTableWidget *table = page->m_table;
    const int row = table->currentRow();
    const QTableWidgetItem *idItem = row >= 0 ? table->item(row, ColDraft) : nullptr;
    // showListRow writes the gross cell after the roles, so a row that is only partly filled
    // counts as not shown and its missing flags are not taken for a draft's.
    const bool shown = idItem && table->item(row, ColGross);
    const bool issued = shown && idItem->data(InvoiceListRole::Issued).toBool();
    const bool payable = issued && idItem->data(InvoiceListRole::OpenCents).toLongLong() > 0;
    auto cellText = [&](int column) {
        const QTableWidgetItem *item = row >= 0 ? table->item(row, column) : nullptr;
        return item ? item->text() : QString();
    };

    if (!shown)
        page->m_numberLabel->setText(QStringLiteral("Keine Rechnung ausgewählt"));
    else
        page->m_numberLabel->setText(cellText(issued ? ColNumber : ColDraft));
    page->m_customerLabel->setText(cellText(ColCustomer));
    page->m_stateLabel->setText(cellText(ColState));
    page->m_amountLabel->setText(!shown ? QString() : cellText(issued ? ColOpen : ColGross));
    if (!shown) {
        page->m_summaryLabel->clear();
    } else {
        const QDate due = idItem->data(InvoiceListRole::DueDate).toDate();
        // The first line captions the amount label directly above it, so both must switch on
        // issued together. The four texts go into one arg call, which replaces them in a single
        // pass; a percent sign in a cell text cannot be taken for a placeholder.
        page->m_summaryLabel->setText(
            QStringLiteral("%1\nRechnungsbetrag  %2\nBelegdatum  %3\nFällig am  %4")
                .arg(issued ? QStringLiteral("Offener Betrag") : QStringLiteral("Entwurfssumme"),
                     cellText(ColGross), cellText(ColDate),
                     due.isValid() ? due.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("—")));
    }

    // Issuing and editing are offered for drafts, PDF and export for issued invoices. With 0 cents
    // open the pay button disappears, yet the payments entry below stays enabled.
    page->m_issueButton->setVisible(shown && !issued);
    page->m_editButton->setVisible(shown && !issued);
    page->m_payButton->setVisible(payable);
    page->m_pdfButton->setVisible(issued);
    page->m_exportButton->setVisible(issued);
    page->m_documentButton->setVisible(shown);
    page->m_moreButton->setVisible(shown);
    page->m_deleteDraftEntry->setEnabled(shown && !issued);
    page->m_paymentsEntry->setEnabled(issued);
}

// The entries do not depend on the row's state. Each passes just the page, so the wanted invoice
// must be marked before the menu opens.
void fillInvoiceActionsMenu(InvoiceManagerWidget *page, QMenu *menu)
{
    QObject::connect(menu->addAction(QStringLiteral("Entwurf löschen ...")), &QAction::triggered, page,
                     [page] { deleteInvoiceDraft(page); });
    QObject::connect(menu->addAction(QStringLiteral("Stornorechnung ausstellen …")), &QAction::triggered,
                     page, [page] { issueCancellationInvoice(page); });
    QObject::connect(menu->addAction(QStringLiteral("Korrekturentwurf aus Original erstellen …")),
                     &QAction::triggered, page, [page] { createCorrectionDraft(page); });
    QObject::connect(menu->addAction(QStringLiteral("Abschlagsverlauf anzeigen …")), &QAction::triggered,
                     page, [page] { showAdvanceHistory(page); });
}

void showInvoiceActionsMenu(InvoiceManagerWidget *page, const QPoint &point)
{
    if (!page || !page->m_table || !page->m_table->model())
        return;
    QTableWidget *table = page->m_table;
    // indexAt expects viewport coordinates, which is what the table's context-menu signal
    // delivers. A click below the last row gives an invalid index, and no menu opens.
    const QModelIndex index = table->indexAt(point);
    if (!index.isValid() || index.row() < 0 || index.column() < 0)
        return;
    // The actions read the marked invoice from the current row.
    table->setCurrentCell(index.row(), ColNumber);
    table->selectRow(index.row());
    // The menu may live on the stack because exec blocks until it closes, and a chosen action runs
    // before exec returns.
    QMenu menu(page);
    fillInvoiceActionsMenu(page, &menu);
    // The point is mapped from the viewport, not the table; otherwise the menu would be shifted by
    // the header's height.
    menu.exec(table->viewport()->mapToGlobal(point));
}
