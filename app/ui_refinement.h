#pragma once

#include <QObject>
#include <QPointer>

class QMainWindow;
class QTableView;
class QWidget;

namespace TlUiRefinementV7 {

// Gives every table view of the application readable header widths at its first show.
class HeaderWatcher : public QObject
{
public:
    explicit HeaderWatcher(QObject *parent = nullptr);
    ~HeaderWatcher() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace TlUiRefinementV7

// Installs the header watcher once per window and refines the tables that exist already.
void installUiRefinement(QMainWindow *window);
// Widens header sections to their titles, once per view; later user widths stay.
void refineTableHeaders(QTableView *view);
// Stacks title bar, menu bar and tool bar into the title shell after the constructor has finished.
void scheduleTitleOrder(QMainWindow *window);
void applyTitleOrder(const QPointer<QMainWindow> &window);
// Keeps only the invoice page's named "Entwurf löschen" button.
void hideDuplicateDraftDeleteButtons(QWidget *invoicePage);
