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
#include "payments/payment_schema.h"
#include "payments/payment_sums.h"
#include "payments/ui/payment_manager_dialog.h"
#include "sales/invoice_records.h"
#include "sales/invoice_schema.h"
#include "sales/invoice_totals.h"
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
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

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

const char *const kListQuery =
    "SELECT i.id, i.draft_code, COALESCE(i.invoice_number,''), i.invoice_date, i.customer_name, i.status, "
    "COALESCE(o.offer_number,''), (SELECT COUNT(*) FROM tl_invoice_lines l WHERE l.invoice_id=i.id), "
    "i.document_kind, EXISTS(SELECT 1 FROM tl_invoices c WHERE c.cancels_id=i.id), i.due_date "
    "FROM tl_invoices i LEFT JOIN tl_offers o ON o.id=i.source_offer_id "
    "WHERE i.draft_code LIKE ? OR COALESCE(i.invoice_number,'') LIKE ? OR i.customer_name LIKE ? "
    "ORDER BY i.id DESC LIMIT 1000";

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
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QWidget *widget = option->widget;
        if (!widget)
            return;
        QStyle *style = widget->style();
        // The style keeps this margin on both sides of the text rectangle.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const int room =
            style->subElementRect(QStyle::SE_ItemViewItemText, option, widget).width() - 2 * margin;
        option->text = fittedStateText(option->text, option->fontMetrics, room);
    }
};

} // namespace

InvoiceManagerWidget::InvoiceManagerWidget(QSqlDatabase db, QWidget *parent)
    : QWidget(parent), m_connectionName(db.connectionName()), m_locale(QLocale::German, QLocale::Germany)
{
    setObjectName(QStringLiteral("tolvanis_invoice_manager"));

    auto *mainLayout = new QVBoxLayout(this);
    auto *topBox = new QVBoxLayout;
    topBox->setSpacing(4);
    auto *topRow = new QHBoxLayout;
    topRow->addStretch();
    auto *fromOfferButton = new QToolButton(this);
    fromOfferButton->setObjectName(QStringLiteral("invoiceFromOffer"));
    fromOfferButton->setText(QStringLiteral("Angebot übernehmen"));
    topRow->addWidget(fromOfferButton);
    auto *newButton = new QPushButton(QStringLiteral("+ Neue Rechnung"), this);
    newButton->setObjectName(QStringLiteral("primaryButton"));
    topRow->addWidget(newButton);
    topBox->addLayout(topRow);

    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Entwurfscode, Rechnungsnummer oder Kunde suchen ..."));
    m_search->setClearButtonEnabled(true);
    searchRow->addWidget(m_search, 1);
    m_filter = new QComboBox(this);
    m_filter->addItems({QStringLiteral("Alle"), QStringLiteral("Offene Posten"), QStringLiteral("Bezahlt"),
                        QStringLiteral("Überfällig"), QStringLiteral("Entwürfe")});
    searchRow->addWidget(m_filter);
    topBox->addLayout(searchRow);
    mainLayout->addLayout(topBox);

    // Carriers: hidden push buttons that menus and panels click by text or object name.
    QPushButton *fromOffer = addCarrier(QStringLiteral("Angebot übernehmen"));
    fromOffer->setObjectName(QStringLiteral("primaryButton"));
    fromOffer->setToolTip(
        QStringLiteral("Aus einem Angebot einen bearbeitbaren Rechnungsentwurf erstellen."));
    QPushButton *issue = addCarrier(QStringLiteral("Rechnung ausstellen"));
    issue->setObjectName(QStringLiteral("primaryButton"));
    QPushButton *payments = addCarrier(QStringLiteral("Zahlungen"));
    QPushButton *editDraft = addCarrier(QStringLiteral("Entwurf bearbeiten"));
    QPushButton *openPdf = addCarrier(QStringLiteral("PDF öffnen"));
    QPushButton *document = addCarrier(QStringLiteral("Beleg ansehen"));
    QPushButton *xrechnung = addCarrier(QStringLiteral("XRechnung XML erstellen (Test)"));
    QPushButton *zugferd = addCarrier(QStringLiteral("ZUGFeRD PDF erstellen (Test)"));
    QPushButton *deleteDraft = addCarrier(QStringLiteral("Entwurf löschen"));
    deleteDraft->setObjectName(QStringLiteral("lum_primary_delete_draft"));
    QPushButton *savePdf = addCarrier(QStringLiteral("PDF speichern"));
    QPushButton *browse = addCarrier(QStringLiteral("PDF / XML ansehen"));
    QPushButton *reprint = addCarrier(QStringLiteral("PDF nachdrucken"));
    QPushButton *folder = addCarrier(QStringLiteral("PDF-Ordner öffnen"));
    QPushButton *kosit = addCarrier(QStringLiteral("XML mit KoSIT prüfen ..."));
    QPushButton *purge = addCarrier(QStringLiteral("Testrechnungen bereinigen ..."));
    purge->setMinimumHeight(38);
    purge->setToolTip(
        QStringLiteral("Nur interne, niemals versandte Testrechnungen. Nur nach gepruefter Sicherung."));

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
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(ColCustomer, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    for (int column : {ColDraft, ColDate, ColOffer, ColLines, ColOpen})
        m_table->setColumnHidden(column, true);
    m_table->setColumnWidth(ColNumber, 132);
    m_table->setColumnWidth(ColState, 115);
    m_table->setColumnWidth(ColGross, 100);
    m_table->setItemDelegateForColumn(ColState, new StateCellDelegate(m_table));
    m_table->setStyleSheet(QLatin1String(kTableStyle));

    auto *details = new QWidget;
    details->setObjectName(QStringLiteral("invoiceDetails"));
    auto *detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(14, 12, 14, 12);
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

    m_issueButton = addPanelButton(QStringLiteral("Rechnung ausstellen"), issue);
    m_issueButton->setObjectName(QStringLiteral("invoicePrimary"));
    m_payButton = addPanelButton(QStringLiteral("Zahlung buchen"), payments);
    m_payButton->setObjectName(QStringLiteral("invoicePrimary"));
    m_editButton = addPanelButton(QStringLiteral("Entwurf bearbeiten"), editDraft);
    m_pdfButton = addPanelButton(QStringLiteral("PDF öffnen"), openPdf);
    m_documentButton = addPanelButton(QStringLiteral("Beleg ansehen"), document);

    m_exportButton = addPanelButton(QStringLiteral("E-Rechnung exportieren"), nullptr);
    auto *exportMenu = new QMenu(m_exportButton);
    connect(exportMenu->addAction(QStringLiteral("XRechnung (XML) · Testexport")), &QAction::triggered,
            xrechnung, &QAbstractButton::click);
    connect(exportMenu->addAction(QStringLiteral("ZUGFeRD (PDF) · Testexport")), &QAction::triggered, zugferd,
            &QAbstractButton::click);
    m_exportButton->setMenu(exportMenu);
    m_exportButton->setPopupMode(QToolButton::InstantPopup);

    m_moreButton = addPanelButton(QStringLiteral("Weitere Aktionen"), nullptr);
    auto *moreMenu = new QMenu(m_moreButton);
    for (QPushButton *carrier : {deleteDraft, payments, savePdf, browse, reprint, folder, kosit, purge}) {
        QAction *entry = moreMenu->addAction(carrier->text());
        connect(entry, &QAction::triggered, carrier, &QAbstractButton::click);
        if (carrier == deleteDraft)
            m_deleteDraftEntry = entry;
        else if (carrier == payments)
            m_paymentsEntry = entry;
    }
    m_moreButton->setMenu(moreMenu);
    m_moreButton->setPopupMode(QToolButton::InstantPopup);
    for (QToolButton *button : {m_issueButton, m_payButton, m_editButton, m_pdfButton, m_documentButton,
                                m_exportButton, m_moreButton})
        detailsLayout->addWidget(button);
    detailsLayout->addStretch();

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(m_table);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumWidth(222);
    scroll->setWidget(details);
    splitter->addWidget(scroll);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({640, 248});
    mainLayout->addWidget(splitter, 1);
    m_footer = new QLabel(this);
    mainLayout->addWidget(m_footer);

    connect(m_table, &QTableWidget::currentItemChanged, this, [this] { showInvoiceDetails(this); });
    connect(m_table->model(), &QAbstractItemModel::rowsRemoved, this, [this] { showInvoiceDetails(this); });
    showInvoiceDetails(this);
    // On the table, not its viewport: a scroll area takes the viewport's context-menu event itself and
    // reports the point in viewport coordinates.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &point) { showInvoiceActionsMenu(this, point); });
    TlSearchDebounce::connect(m_search, this, [this] { reloadInvoiceList(this); });
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this] { reloadInvoiceList(this); });
    connect(m_table, &QTableWidget::itemDoubleClicked, this, [this] { showInvoiceDocument(this); });

    connect(newButton, &QPushButton::clicked, this, [this] { editInvoiceDraft(this, true); });
    connect(fromOfferButton, &QToolButton::clicked, fromOffer, &QAbstractButton::click);
    connect(fromOffer, &QPushButton::clicked, this, [this] { createDraftFromOffer(this); });
    connect(issue, &QPushButton::clicked, this, [this] { issueInvoice(this); });
    connect(payments, &QPushButton::clicked, this, [this] { openInvoicePayments(this); });
    connect(editDraft, &QPushButton::clicked, this, [this] { editInvoiceDraft(this, false); });
    connect(openPdf, &QPushButton::clicked, this, [this] { openInvoicePdf(this); });
    connect(document, &QPushButton::clicked, this, [this] { showInvoiceDocument(this); });
    connect(xrechnung, &QPushButton::clicked, this, [this] { exportXRechnungTest(this, XRechnungMode); });
    connect(zugferd, &QPushButton::clicked, this, [this] { exportXRechnungTest(this, ZugferdMode); });
    connect(deleteDraft, &QPushButton::clicked, this, [this] { deleteInvoiceDraft(this); });
    connect(savePdf, &QPushButton::clicked, this, [this] {
        const qint64 id = selectedInvoiceId(this);
        if (id == 0) {
            TlPrompt::information(this, QStringLiteral("PDF"),
                                  QStringLiteral("Bitte einen Beleg markieren."));
            return;
        }
        renderInvoicePdf(this, id, QString());
    });
    connect(browse, &QPushButton::clicked, this, [this] { showDocumentBrowser(this, false); });
    connect(reprint, &QPushButton::clicked, this, [this] { reprintStoredPdf(this, invoicesFolder()); });
    connect(folder, &QPushButton::clicked, this, [this] { openFolder(this, invoicesFolder()); });
    connect(kosit, &QPushButton::clicked, this, [this] { showDocumentBrowser(this, true); });
    connect(purge, &QPushButton::clicked, this, [this] {
        if (purgeTestInvoices(this, widgetDatabase(this)))
            reloadInvoiceList(this);
    });

    if (ensureInvoiceSchema(this))
        reloadInvoiceList(this);
}

InvoiceManagerWidget::~InvoiceManagerWidget() = default;

QPushButton *InvoiceManagerWidget::addCarrier(const QString &text)
{
    auto *button = new QPushButton(text, this);
    button->hide();
    return button;
}

QToolButton *InvoiceManagerWidget::addPanelButton(const QString &text, QPushButton *carrier)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (carrier)
        connect(button, &QToolButton::clicked, carrier, &QAbstractButton::click);
    return button;
}

QString fittedStateText(const QString &text, const QFontMetrics &metrics, int room)
{
    const QString separator = QStringLiteral(" · ");
    const qsizetype at = text.indexOf(separator);
    if (at <= 0 || metrics.horizontalAdvance(text) <= room)
        return text;
    const QString tail = text.mid(at);
    const int kindRoom = room - metrics.horizontalAdvance(tail);
    if (kindRoom < metrics.horizontalAdvance(QStringLiteral("W…")))
        return text;
    return metrics.elidedText(text.left(at), Qt::ElideRight, kindRoom) + tail;
}

QString invoiceListStatement()
{
    return QLatin1String(kListQuery);
}

QSqlDatabase widgetDatabase(InvoiceManagerWidget *page)
{
    return page ? QSqlDatabase::database(page->connectionName()) : QSqlDatabase();
}

QTableWidgetItem *makeIdItem(const QString &text, qint64 id)
{
    auto *item = new QTableWidgetItem(text);
    if (id > 0)
        item->setData(InvoiceListRole::Id, QVariant::fromValue<qint64>(id));
    return item;
}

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

void reloadInvoiceList(InvoiceManagerWidget *page)
{
    if (!page || !page->m_table)
        return;
    QTableWidget *table = page->m_table;
    const QSqlDatabase db = widgetDatabase(page);
    const QString title = QStringLiteral("Rechnungen laden");

    QSqlQuery query(db);
    query.setForwardOnly(true);
    const QString pattern = QLatin1Char('%') + page->m_search->text().trimmed() + QLatin1Char('%');
    bool ran = query.prepare(QLatin1String(kListQuery));
    if (ran) {
        for (int i = 0; i < 3; ++i)
            query.addBindValue(pattern);
        ran = query.exec();
    }
    if (!ran) {
        TlPrompt::warning(page, title, query.lastError().text());
        return;
    }

    struct ListedInvoice
    {
        qint64 id;
        QString draftCode, number, invoiceDate, customer, status, offerNumber;
        qint64 lineCount;
        QString kind;
        bool cancelled;
        QString dueText;
    };
    std::vector<ListedInvoice> listed;
    QList<qint64> ids;
    while (query.next()) {
        listed.push_back({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
                          query.value(3).toString(), query.value(4).toString(), query.value(5).toString(),
                          query.value(6).toString(), query.value(7).toLongLong(), query.value(8).toString(),
                          query.value(9).toBool(), query.value(10).toString()});
        ids.append(listed.back().id);
    }

    // Sums only for the listed invoices: reading every line and payment grew with the database.
    // Without both sums every state would be wrong; keep the old rows rather than show them.
    QMap<qint64, qint64> grossById;
    QMap<qint64, qint64> paidById;
    QString error;
    if (!invoiceGrossTotalsFor(db, ids, grossById, &error) ||
        !paidCentsForInvoices(db, ids, paidById, &error)) {
        TlPrompt::warning(page, title,
                          QStringLiteral("Rechnungsbeträge oder Zahlungen konnten nicht gelesen werden:\n") +
                              error);
        return;
    }

    const QDate today = QDate::currentDate();
    const int filter = page->m_filter ? page->m_filter->currentIndex() : 0;
    const qint64 markedId = selectedInvoiceId(page);
    int rowToMark = -1;
    table->setRowCount(0);

    const QBrush overdueBrush{QColor(QStringLiteral("#922d27"))};
    const QBrush settledBrush{QColor(QStringLiteral("#256047"))};
    const QBrush neutralBrush{QColor(QStringLiteral("#42566d"))};
    const QBrush openBrush{QColor(QStringLiteral("#784700"))};
    const Qt::Alignment rightAligned = Qt::AlignRight | Qt::AlignVCenter;

    struct ShownInvoice
    {
        const ListedInvoice *invoice;
        bool issued, cancellationRelated, overdue, settled;
        qint64 gross, open;
        QDate due;
        QString state;
    };
    std::vector<ShownInvoice> shown;
    shown.reserve(listed.size());
    for (const ListedInvoice &invoice : listed) {
        const bool issued = invoice.status == QLatin1String("Ausgestellt");
        const bool cancellationRelated = invoice.cancelled || invoice.kind == QLatin1String("Stornorechnung");
        const qint64 gross = grossById.value(invoice.id, 0);
        const qint64 paid = paidById.value(invoice.id, 0);
        const qint64 open = cancellationRelated ? 0 : gross - paid;
        const QDate due = QDate::fromString(invoice.dueText, Qt::ISODate);
        const bool overdue = issued && open > 0 && due.isValid() && due < today;
        const bool settled = issued && !cancellationRelated && open <= 0 && gross >= 0;

        QString state;
        if (!issued)
            state = invoice.status;
        else if (cancellationRelated)
            state = invoice.cancelled ? QStringLiteral("Storniert") : invoice.kind;
        else if (settled)
            state = QStringLiteral("Bezahlt");
        else if (overdue)
            state = QStringLiteral("Überfällig");
        else if (paid > 0)
            state = QStringLiteral("Teilbezahlt");
        else
            state = QStringLiteral("Offen");

        bool keep = true;
        switch (filter) {
        case 1:
            keep = issued && open > 0;
            break;
        case 2:
            keep = settled;
            break;
        case 3:
            keep = overdue;
            break;
        case 4:
            keep = !issued;
            break;
        default:
            break;
        }
        if (keep)
            shown.push_back(
                {&invoice, issued, cancellationRelated, overdue, settled, gross, open, due, state});
    }

    TlTableFill fill(table, int(shown.size()));
    for (int row = 0; row < int(shown.size()); ++row) {
        const ShownInvoice &entry = shown[std::size_t(row)];
        const ListedInvoice &invoice = *entry.invoice;
        QTableWidgetItem *idItem = makeIdItem(invoice.draftCode, invoice.id);
        table->setItem(row, ColDraft, idItem);
        table->setItem(row, ColNumber,
                       textItem(invoice.number.isEmpty() ? invoice.draftCode : invoice.number));
        table->setItem(row, ColDate, textItem(invoice.invoiceDate));
        table->setItem(row, ColCustomer, textItem(invoice.customer));
        const QString stateText = (invoice.kind != QLatin1String("Rechnung") && !entry.cancellationRelated)
                                      ? invoice.kind + QStringLiteral(" · ") + entry.state
                                      : entry.state;
        auto *stateItem = textItem(stateText);
        // The column is narrow for "Abschlagsrechnung · Teilbezahlt"; the tooltip keeps it readable.
        stateItem->setToolTip(stateText);
        table->setItem(row, ColState, stateItem);
        table->setItem(row, ColOffer, textItem(invoice.offerNumber));
        auto *linesItem = textItem(QString::number(invoice.lineCount));
        table->setItem(row, ColLines, linesItem);
        if (invoice.id == markedId)
            rowToMark = row;

        idItem->setData(InvoiceListRole::Issued, entry.issued);
        idItem->setData(InvoiceListRole::OpenCents, QVariant::fromValue<qint64>(entry.open));
        idItem->setData(InvoiceListRole::DueDate, entry.due);

        if (entry.overdue)
            stateItem->setForeground(overdueBrush);
        else if (entry.settled)
            stateItem->setForeground(settledBrush);
        else if (!entry.issued || entry.cancellationRelated)
            stateItem->setForeground(neutralBrush);
        else
            stateItem->setForeground(openBrush);

        auto *grossItem = textItem(formatCentsDe(entry.gross));
        table->setItem(row, ColGross, grossItem);
        auto *openItem = textItem(entry.issued ? formatCentsDe(entry.open) : QStringLiteral("—"));
        table->setItem(row, ColOpen, openItem);
        for (QTableWidgetItem *item : {linesItem, grossItem, openItem})
            item->setTextAlignment(rightAligned);
    }
    fill.finish();

    if (table->rowCount() > 0)
        table->setCurrentCell(rowToMark >= 0 ? rowToMark : 0, ColNumber);
    showInvoiceDetails(page);
    if (page->m_footer)
        page->m_footer->setText(
            QStringLiteral("%1 Belege angezeigt (max. 1.000 vor Filter)").arg(table->rowCount()));
}

void showInvoiceDetails(InvoiceManagerWidget *page)
{
    if (!page || !page->m_table || !page->m_numberLabel)
        return;
    QTableWidget *table = page->m_table;
    const int row = table->currentRow();
    const QTableWidgetItem *idItem = row >= 0 ? table->item(row, ColDraft) : nullptr;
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
        page->m_summaryLabel->setText(
            QStringLiteral("%1\nRechnungsbetrag  %2\nBelegdatum  %3\nFällig am  %4")
                .arg(issued ? QStringLiteral("Offener Betrag") : QStringLiteral("Entwurfssumme"),
                     cellText(ColGross), cellText(ColDate),
                     due.isValid() ? due.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("—")));
    }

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
    const QModelIndex index = table->indexAt(point);
    if (!index.isValid() || index.row() < 0 || index.column() < 0)
        return;
    // The actions read the marked invoice from the current row.
    table->setCurrentCell(index.row(), ColNumber);
    table->selectRow(index.row());
    QMenu menu(page);
    fillInvoiceActionsMenu(page, &menu);
    menu.exec(table->viewport()->mapToGlobal(point));
}
