/*
 * Shares a table's width among its elastic columns and shows cut cell text as a tooltip.
 * fitColumnsToView() installs both parts: a delegate that measures a cell when its tooltip is
 * asked for, and an event filter that refits the columns when the viewport's width changes or the
 * view is shown. The filter records the column widths when it is created, so the columns and their
 * widths must be set up before the call.
 */
#include "core/ui/column_fit.h"

#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMap>
#include <QPointer>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace {

class ElidedTextTips : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        // A tooltip supplied by the model takes precedence over the one for cut text.
        if (event->type() != QEvent::ToolTip || index.data(Qt::ToolTipRole).isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem shown = option;
        initStyleOption(&shown, index);
        const QWidget *widget = shown.widget;
        QStyle *style = widget ? widget->style() : view->style();
        // The style keeps this margin on both sides of the text rectangle.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const int room =
            style->subElementRect(QStyle::SE_ItemViewItemText, &shown, widget).width() - 2 * margin;
        if (shown.text.isEmpty() || shown.fontMetrics.horizontalAdvance(shown.text) <= room) {
            // Removes a tip that may still be showing for another cell.
            QToolTip::hideText();
            return false;
        }
        QToolTip::showText(event->globalPos(), shown.text, view, option.rect);
        return true;
    }
};

class ColumnFit : public QObject
{
public:
    ColumnFit(QTableView *view, const QList<int> &elastic) : QObject(view), m_view(view)
    {
        for (int column = 0; column < view->horizontalHeader()->count(); ++column)
            m_start.append(view->columnWidth(column));
        // At least 1, because a hidden column reports width 0 and would get no share once it is
        // shown.
        for (int column : elastic)
            m_weights.insert(column, std::max(1, view->columnWidth(column)));
        view->viewport()->installEventFilter(this);
        view->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A change of height alone is passed over, so widths set by hand survive it.
        if (watched == m_view->viewport() && event->type() == QEvent::Resize &&
            static_cast<QResizeEvent *>(event)->size().width() !=
                static_cast<QResizeEvent *>(event)->oldSize().width())
            fit();
        // A first showing may set header widths of its own on the next pass of the event loop.
        if (watched == m_view && event->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { fit(); });
        return false;
    }

private:
    // Takes the widths of the other visible columns from the viewport and splits the rest by
    // weight. With a viewport of 1000, a fixed column of 200 and weights 100 and 300, room is 800
    // and the elastic columns get 200 and 600.
    void fit()
    {
        const QHeaderView *header = m_view->horizontalHeader();
        int room = m_view->viewport()->width();
        int weight = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            if (m_weights.contains(column))
                weight += m_weights.value(column);
            else if (header->sectionResizeMode(column) == QHeaderView::Stretch)
                room -= m_start.value(column, header->minimumSectionSize()); // it takes what is left
            else
                room -= header->sectionSize(column);
        }
        // Also keeps the division below from dividing by zero when no elastic column is visible.
        if (weight <= 0 || room <= 0)
            return;
        for (auto it = m_weights.cbegin(); it != m_weights.cend(); ++it)
            if (!header->isSectionHidden(it.key()) &&
                header->sectionResizeMode(it.key()) != QHeaderView::Stretch)
                m_view->setColumnWidth(it.key(), std::max(header->minimumSectionSize(),
                                                          int(qint64(room) * it.value() / weight)));
    }

    QTableView *m_view;
    QList<int> m_start;
    QMap<int, int> m_weights;
};

} // namespace

void fitColumnsToView(QTableView *view, const QList<int> &elasticColumns)
{
    if (!view)
        return;
    // Replaces the view's item delegate. The view does not own a delegate it is given, so the
    // parent argument is what gets it deleted.
    view->setItemDelegate(new ElidedTextTips(view));
    // A header that gives way may be cut too.
    if (QAbstractItemModel *model = view->model())
        for (int column : elasticColumns)
            model->setHeaderData(column, Qt::Horizontal, model->headerData(column, Qt::Horizontal),
                                 Qt::ToolTipRole);
    // Owned by the view as its parent and reached only through the event filters it installs.
    new ColumnFit(view, elasticColumns);
}
