/*
 * Builds a button panel inside the sidebar and keeps it in step with the navigation list, which
 * remains the single source of truth for the current page. Button clicks set the list's current
 * row, and the list's currentRowChanged signal sets the check marks in return. Backup has no row
 * of its own: it goes to the settings row and presses a button found on that page. Installation
 * finds its rows by their German labels, so the navigation must be filled before the panel is
 * installed.
 */
#include "app/manage_panel.h"

#include "core/prompt.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Doubles as the marker for an installed panel and as the id in the style sheet selector, where it
// is spelled out again; change both together.
const char *const panelName = "tl_manage_panel_0957";

const QString &panelButtonSheet()
{
    // Built on the first call and shared by the buttons afterwards, which makes returning a
    // reference valid.
    static const QString sheet = QStringLiteral(
        "QPushButton { background:#294767; color:white; font-size:13px; font-weight:600; border:1px solid "
        "#52647a; border-radius:5px; text-align:left; padding:7px 12px; } "
        "QPushButton:hover { background:#365a7c; } "
        "QPushButton:checked { background:#ef8418; border:1px solid #ff9b38; color:#ffffff; } "
        "QPushButton:focus { border:2px solid #ffc070; } "
        "QPushButton:disabled { color:#8fa0b0; background:#26394d; }");
    return sheet;
}

// The panel becomes the button's parent and so deletes it; callers keep the pointer only to
// connect signals and set the check state.
QPushButton *addManageButton(QWidget *panel, QVBoxLayout *layout, const QString &text,
                             QStyle::StandardPixmap icon)
{
    auto *button = new QPushButton(panel->style()->standardIcon(icon), text, panel);
    button->setMinimumHeight(39);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(panelButtonSheet());
    layout->addWidget(button);
    return button;
}

} // namespace

int findListRowByText(QListWidget *list, const QString &text)
{
    // A null list gives the same -1 as a missing text, so callers need just one test.
    if (!list)
        return -1;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->text().trimmed() == text)
            return row;
    return -1;
}

// Expects non-null lists and a row that is also the page's index in the stack. Only the list row
// is set here; showing the page is left to whatever listens to that row.
void openBackupFromManagePanel(QListWidget *navigation, QStackedWidget *pages, int settingsRow,
                               QWidget *sidebar)
{
    // Changing the row before the search lets slots directly connected to currentRowChanged finish
    // first, so buttons they rebuild are the ones searched.
    navigation->setCurrentRow(settingsRow);
    QWidget *page = pages->widget(settingsRow);
    if (!page)
        return;
    // Clicking the page's own button keeps its checks and messages on the page.
    const QList<QPushButton *> buttons = page->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        const QString text = button->text();
        // Both words must occur, in either case and with anything between them, so "Datensicherung
        // / Wiederherstellung" matches while a button reading only "Datensicherung" does not.
        if (text.contains(QStringLiteral("Datensicherung"), Qt::CaseInsensitive) &&
            text.contains(QStringLiteral("Wiederherstellung"), Qt::CaseInsensitive)) {
            button->click();
            return;
        }
    }
    // Reached when the page has no matching button, for example after its label was reworded; the
    // user is told where to look instead.
    TlPrompt::information(
        sidebar, QStringLiteral("Datensicherung"),
        QStringLiteral("Bitte in Einstellungen den Button 'Datensicherung / Wiederherstellung' "
                       "öffnen."));
}

void installManagePanel(QWidget *sidebar, QVBoxLayout *sidebarLayout, QListWidget *navigation,
                        QStackedWidget *pages)
{
    // The search by object name makes a second call for the same sidebar do nothing, so
    // connections and buttons are not doubled.
    if (!sidebar || !sidebarLayout || !navigation || !pages ||
        sidebar->findChild<QWidget *>(QLatin1String(panelName)))
        return;
    const int settingsRow = findListRowByText(navigation, QStringLiteral("Einstellungen"));
    const int taxRow = findListRowByText(navigation, QStringLiteral("Steuerauswertung"));
    // Leaving before anything is created keeps both rows visible if a label is missing, so those
    // pages stay reachable from the list.
    if (settingsRow < 0 || taxRow < 0)
        return;

    const QStyle::StandardPixmap rowIcons[] = {
        QStyle::SP_ComputerIcon,     QStyle::SP_DirHomeIcon, QStyle::SP_FileIcon,
        QStyle::SP_FileIcon,         QStyle::SP_FileIcon,    QStyle::SP_DialogApplyButton,
        QStyle::SP_DialogHelpButton, QStyle::SP_DirIcon,     QStyle::SP_FileDialogInfoView};
    // The icons go by row position and the limit 9 is the array's length. A list of 7 rows uses
    // entries 0 to 6; a tenth row would keep its own icon.
    for (int row = 0; row < 9 && row < navigation->count(); ++row)
        navigation->item(row)->setIcon(sidebar->style()->standardIcon(rowIcons[row]));

    auto *panel = new QWidget(sidebar);
    panel->setObjectName(QLatin1String(panelName));
    panel->setStyleSheet(
        QStringLiteral("QWidget#tl_manage_panel_0957 { background:#16263c; } "
                       "QLabel#tl_manage_title_0957 { color:#90a7c1; background:transparent; "
                       "font-size:11px; font-weight:bold; }"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(5);
    auto *title = new QLabel(QStringLiteral("VERWALTUNG"), panel);
    title->setObjectName(QStringLiteral("tl_manage_title_0957"));
    layout->addWidget(title);

    QPushButton *taxButton =
        addManageButton(panel, layout, QStringLiteral("Steuerauswertung"), QStyle::SP_FileDialogDetailedView);
    QPushButton *backupButton =
        addManageButton(panel, layout, QStringLiteral("Datensicherung"), QStyle::SP_DialogSaveButton);
    QPushButton *settingsButton =
        addManageButton(panel, layout, QStringLiteral("Einstellungen"), QStyle::SP_FileDialogContentsView);
    // The two buttons are checkable independently, not as an exclusive group, because both must be
    // off on other pages, such as row 0.
    taxButton->setCheckable(true);
    settingsButton->setCheckable(true);

    // Captures by value because the connections outlive this function. An empty selection arrives
    // as row -1 and clears both marks. setChecked does not emit clicked, so this cannot loop back
    // into the click handlers.
    const auto followRow = [taxButton, settingsButton, taxRow, settingsRow](int row) {
        taxButton->setChecked(row == taxRow);
        settingsButton->setChecked(row == settingsRow);
    };
    // A click on the already checked button toggles it off without changing the row: set the
    // marks from the row again so they never disagree with the page shown.
    QObject::connect(taxButton, &QPushButton::clicked, navigation, [navigation, taxRow, followRow] {
        navigation->setCurrentRow(taxRow);
        followRow(navigation->currentRow());
    });
    QObject::connect(settingsButton, &QPushButton::clicked, navigation, [navigation, settingsRow, followRow] {
        navigation->setCurrentRow(settingsRow);
        followRow(navigation->currentRow());
    });
    QObject::connect(backupButton, &QPushButton::clicked, panel, [navigation, pages, settingsRow, sidebar] {
        openBackupFromManagePanel(navigation, pages, settingsRow, sidebar);
    });
    QObject::connect(navigation, &QListWidget::currentRowChanged, panel, followRow);

    // Inserts before the layout's last entry, so the quit button must already be there: with 4
    // entries the index is 3. An empty layout gives -1, raised to 0.
    sidebarLayout->insertWidget(qMax(0, sidebarLayout->count() - 1), panel);
    // Hidden rows keep their index and can still be made current, so the row numbers captured
    // above and the match between rows and pages stay valid.
    navigation->setRowHidden(settingsRow, true);
    navigation->setRowHidden(taxRow, true);
    // The signal reports only later changes, so the marks for the row already current are set by
    // hand.
    followRow(navigation->currentRow());
}
