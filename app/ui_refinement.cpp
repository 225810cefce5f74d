/*
 * Reworks widgets that are already built: it makes table columns wide enough for their headings,
 * stacks title bar, menu bar and tool bar in one shell, and hides duplicate buttons for deleting
 * drafts. Tables reach refineTableHeaders() in two ways, from the search in installUiRefinement()
 * or from the application-wide HeaderWatcher when they are shown later. Zero timers put the header
 * and title work off until control is back in the event loop, and properties on view or window
 * keep it from being done twice.
 */
#include "app/ui_refinement.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const char *const watcherName = "tl_header_watcher_v7";

void refineLater(QTableView *view)
{
    QTimer::singleShot(0, view, [guarded = QPointer<QTableView>(view)] {
        if (guarded)
            refineTableHeaders(guarded);
    });
}

// Only the layout forgets the widget; its parent stays the same until setParent().
void takeOutOfParentLayout(QWidget *widget)
{
    if (QWidget *parent = widget->parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(widget);
}

} // namespace

namespace TlUiRefinementV7 {

HeaderWatcher::HeaderWatcher(QObject *parent) : QObject(parent) {}

HeaderWatcher::~HeaderWatcher() = default;

bool HeaderWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // An application-wide filter sees the events of all objects, so the cheap type test comes
    // first. It also runs before the view handles its own Show, hence the delay.
    if (event->type() == QEvent::Show && watched->inherits("QTableView"))
        refineLater(static_cast<QTableView *>(watched));
    return QObject::eventFilter(watched, event);
}

} // namespace TlUiRefinementV7

void installUiRefinement(QMainWindow *window)
{
    if (!window || window->property("lum_ui_refinement_v7").toBool())
        return;
    window->setProperty("lum_ui_refinement_v7", true);
    // One watcher serves every window: each view carries its own guard.
    if (QCoreApplication *app = QCoreApplication::instance();
        app && !app->findChild<QObject *>(QLatin1String(watcherName), Qt::FindDirectChildrenOnly)) {
        auto *watcher = new TlUiRefinementV7::HeaderWatcher(app);
        watcher->setObjectName(QLatin1String(watcherName));
        // Installed on the application, so views created later are covered as well.
        app->installEventFilter(watcher);
    }
    // Views that are already visible may send no further Show event, so they are queued here.
    for (QTableView *view : window->findChildren<QTableView *>())
        refineLater(view);
}

void refineTableHeaders(QTableView *view)
{
    // Leaves before the mark is set: a view that has no model yet gets another chance at its next
    // Show.
    if (!view || !view->model() || !view->horizontalHeader())
        return;
    // A calendar's day grid is no list: its seven stretched columns must fit its pop-up.
    for (const QWidget *parent = view->parentWidget(); parent; parent = parent->parentWidget())
        if (qobject_cast<const QCalendarWidget *>(parent))
            return;
    // Without this mark each Show would widen again the columns that the user has made narrower.
    if (view->property("lum_headers_v7").toBool())
        return;
    view->setProperty("lum_headers_v7", true);

    QHeaderView *header = view->horizontalHeader();
    // Raises the minimum to 85 pixels but never lowers a larger one.
    header->setMinimumSectionSize(qMax(header->minimumSectionSize(), 85));
    header->setSectionsMovable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    const QFontMetrics metrics = header->fontMetrics();
    QAbstractItemModel *model = view->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString text = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        if (text.isEmpty() || header->isSectionHidden(column))
            continue;
        // Text width plus 36 pixels, kept between 96 and 360: a text of 100 pixels needs 136, one
        // of 40 gets 96, one of 400 gets 360.
        const int required = qBound(96, metrics.horizontalAdvance(text) + 36, 360);
        // The header itself sets the width of a stretched column, so one that is too narrow must
        // become Interactive first. The next test then sees the new mode and widens it, for
        // example from 90 to 136. Columns in other modes stay as they are.
        if (header->sectionResizeMode(column) == QHeaderView::Stretch && view->columnWidth(column) < required)
            header->setSectionResizeMode(column, QHeaderView::Interactive);
        if (header->sectionResizeMode(column) == QHeaderView::Interactive &&
            view->columnWidth(column) < required)
            view->setColumnWidth(column, required);
    }
}

void scheduleTitleOrder(QMainWindow *window)
{
    if (!window || window->property("lum_title_order_v8_scheduled").toBool())
        return;
    // Allows one timer per window; whether the work is done is a separate mark, set by
    // applyTitleOrder().
    window->setProperty("lum_title_order_v8_scheduled", true);
    QTimer::singleShot(0, window, [guarded = QPointer<QMainWindow>(window)] { applyTitleOrder(guarded); });
}

void applyTitleOrder(const QPointer<QMainWindow> &window)
{
    if (!window || window->property("lum_title_order_v8_done").toBool())
        return;
    auto *titleBar = window->findChild<QFrame *>(QStringLiteral("tl_compact_title_0959"));
    auto *menuBar = window->findChild<QMenuBar *>(QStringLiteral("lum_topmenu_v2"));
    auto *toolBar = window->findChild<QToolBar *>(QStringLiteral("lum_topmenu_toolbar_v2"));
    // All three or nothing: until here no widget has been moved.
    if (!titleBar || !menuBar || !toolBar)
        return;

    // This also hides the tool bar, which is why it is shown again below.
    window->removeToolBar(toolBar);
    // The title bar sits in the layout of the central wrapper. Direct children of the window are
    // left out, as their layout belongs to QMainWindow.
    for (QWidget *widget :
         {static_cast<QWidget *>(titleBar), static_cast<QWidget *>(menuBar), static_cast<QWidget *>(toolBar)})
        if (widget->parentWidget() != window.data())
            takeOutOfParentLayout(widget);

    auto *shell = new QWidget(window);
    shell->setObjectName(QStringLiteral("lum_title_shell_v9"));
    auto *layout = new QVBoxLayout(shell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The order in this list is the order from top to bottom. setParent() hides each widget until
    // the show() calls below.
    for (QWidget *widget : {static_cast<QWidget *>(titleBar), static_cast<QWidget *>(menuBar),
                            static_cast<QWidget *>(toolBar)}) {
        widget->setParent(shell);
        layout->addWidget(widget);
    }

    // Works on the exact text set in the constructor of Bar; an entry written differently there
    // would keep its old colour.
    QString sheet = titleBar->styleSheet();
    sheet.replace(QLatin1String("background:#16263c"), QLatin1String("background:#34373d"));
    sheet.replace(QLatin1String("background:#365574"), QLatin1String("background:#50545c"));
    titleBar->setStyleSheet(sheet);

    // Re-parented, the menu bar has left the window's menu slot: the shell does not replace (and
    // delete) it.
    window->setMenuWidget(shell);
    titleBar->show();
    menuBar->show();
    toolBar->show();
    shell->show();
    window->setProperty("lum_title_order_v8_done", true);
}

void hideDuplicateDraftDeleteButtons(QWidget *invoicePage)
{
    if (!invoicePage)
        return;
    for (QPushButton *button : invoicePage->findChildren<QPushButton *>()) {
        // The one button that stays is known by its object name, whatever its text.
        if (button->objectName() == QLatin1String("lum_primary_delete_draft"))
            continue;
        const QString text = button->text().trimmed().toLower();
        // Compares the beginning only, in lower case, so "Entwurf löschen ..." matches too, in
        // either spelling of the umlaut.
        if (text.startsWith(QStringLiteral("entwurf löschen")) ||
            text.startsWith(QLatin1String("entwurf loeschen")))
            button->hide();
    }
}
