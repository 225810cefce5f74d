/*
 * Builds the menus and the quick-access bar that take the place of the sidebar, and routes their
 * entries to the pages. installTopMenu() comes first, as it clears the menu bar and fills it from
 * menuTable(); installSectionMenu() then looks up two of its menus, and installPreviewMenuEntry()
 * needs the menu made by installFormsMenu(). Page and function entries go through selectRow(),
 * which keeps navigation list and page stack on the same row. The install steps recognise a
 * finished run by the tool bar's name or by a property on the window.
 */
#include "app/top_menu.h"

#include "app/action_overview.h"
#include "app/manual.h"
#include "core/prompt.h"
#include "forms/designer_files.h"
#include "forms/ui/designer_start.h"
#include "forms/ui/form_preview_page.h"

#include <QAction>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QVariant>

namespace {

// Also the mark that installTopMenu() has run. The style sheet below and applyTitleOrder() spell
// the same name out again.
const char *const toolBarName = "lum_topmenu_toolbar_v2";

const char *const menuBarStyle = R"(
QMenuBar#lum_topmenu_v2 { background:#202c42; color:#f5f7fc; padding:5px 8px; spacing:5px; }
QMenuBar#lum_topmenu_v2::item { padding:9px 13px; background:transparent; border-radius:4px; }
QMenuBar#lum_topmenu_v2::item:selected { background:#36506e; color:white; }
)";

const char *const toolBarStyle = R"(
QToolBar#lum_topmenu_toolbar_v2 { background:#edf2f8; border:none; border-bottom:1px solid #cbd5e1; spacing:7px;
    padding:5px 13px; }
QToolBar#lum_topmenu_toolbar_v2 QToolButton { color:#182e48; font-weight:600; background:white;
    border:1px solid #b7c8db; border-radius:5px; padding:7px 12px; }
QToolBar#lum_topmenu_toolbar_v2 QToolButton:hover { background:#dde9f7; }
)";

// Page only switches to a row; Function switches and then clicks a button there. The other kinds
// do not use the row.
enum class Kind { Page, Function, Separator, Quit, Manual, About };

struct MenuEntry
{
    // UTF-8, with "&" before the mnemonic letter where there is one.
    const char *text;
    // Read for Page and Manual entries only; a key given to another kind has no effect. Empty
    // means no shortcut.
    const char *key;
    Kind kind;
    // Zero-based index in both the navigation list and the page stack, -1 where no page belongs to
    // the entry.
    int row;
    // For Function entries: the button's text must contain all of these. An empty list would match
    // the first enabled button.
    QStringList words;
};

struct MenuSpec
{
    const char *title;
    QList<MenuEntry> entries;
};

// Two entries in different menus share each of these lists, so both lead to the same button.
const QStringList backupWords = {QStringLiteral("Datensicherung"), QStringLiteral("Wiederherstellung")};
const QStringList datanormImportWords = {QStringLiteral("DATANORM"), QStringLiteral("importieren")};

// The order here is the order on screen. installSectionMenu() finds "Stammdaten" and "Verkauf" by
// their titles, so renaming them here means renaming them there. The rows run from 1 to 8, which
// is why installTopMenu() asks for nine pages.
QList<MenuSpec> menuTable()
{
    const MenuEntry separator{"", "", Kind::Separator, -1, {}};
    return {
        {"&Datei",
         {{"Rechnungen öffnen", "", Kind::Page, 4, {}},
          {"Kunden und Lieferanten öffnen", "", Kind::Page, 1, {}},
          separator,
          {"Datensicherung / Wiederherstellung", "", Kind::Function, 6, backupWords},
          separator,
          {"Programm beenden", "", Kind::Quit, -1, {}}}},
        {"&Stammdaten",
         {{"Kunden und Lieferanten", "Ctrl+1", Kind::Page, 1, {}},
          {"Artikel und Leistungen", "Ctrl+2", Kind::Page, 2, {}},
          separator,
          {"Großhändlerartikel anzeigen",
           "",
           Kind::Function,
           2,
           {QStringLiteral("Großhändlerartikel"), QStringLiteral("anzeigen")}}}},
        {"&Verkauf",
         {{"Angebote", "Ctrl+3", Kind::Page, 3, {}},
          {"Rechnungen", "Ctrl+4", Kind::Page, 4, {}},
          {"Zahlungseingänge", "", Kind::Page, 5, {}}}},
        {"&Einkauf",
         {{"Eingangsrechnungen", "", Kind::Page, 7, {}},
          {"Lieferanten verwalten", "", Kind::Page, 1, {}},
          {"DATANORM-Lieferantenkatalog", "", Kind::Function, 2, datanormImportWords}}},
        {"&Finanzen", {{"Zahlungen", "", Kind::Page, 5, {}}, {"Steuerauswertung", "", Kind::Page, 8, {}}}},
        {"&Import / Export",
         {{"CSV importieren", "", Kind::Function, 1, {QStringLiteral("CSV"), QStringLiteral("importieren")}},
          {"Excel importieren",
           "",
           Kind::Function,
           1,
           {QStringLiteral("Excel"), QStringLiteral("importieren")}},
          separator,
          {"DATANORM importieren", "", Kind::Function, 2, datanormImportWords},
          {"DATANORM Preis- und Rabattprüfung",
           "",
           Kind::Function,
           2,
           {QStringLiteral("DATANORM"), QStringLiteral("Rabatt")}}}},
        {"&Verwaltung",
         {{"Einstellungen", "", Kind::Page, 6, {}},
          {"Datensicherung", "", Kind::Function, 6, backupWords},
          {"Steuerauswertung", "", Kind::Page, 8, {}}}},
        {"&Hilfe",
         {{"Benutzerhandbuch öffnen (PDF)", "F1", Kind::Manual, -1, {}},
          separator,
          {"Über Lumetta", "", Kind::About, -1, {}}}},
    };
}

// A row outside the stack is ignored. Both widgets are set, so the page appears even when the list
// already stands on that row and reports no change.
void selectRow(QListWidget *navigation, QStackedWidget *pages, int row)
{
    if (!navigation || !pages || row < 0 || row >= pages->count())
        return;
    navigation->setCurrentRow(row);
    pages->setCurrentIndex(row);
}

// The owner, a menu or a tool bar, both shows and owns the action. The connection ends with
// context; navigation and pages are held as plain pointers and must live as long as it does.
QAction *addPageEntry(QWidget *owner, const QString &text, const QString &key, int row, QObject *context,
                      QListWidget *navigation, QStackedWidget *pages)
{
    auto *action = new QAction(text, owner);
    if (!key.isEmpty())
        action->setShortcut(QKeySequence(key));
    QObject::connect(action, &QAction::triggered, context,
                     [navigation, pages, row] { selectRow(navigation, pages, row); });
    owner->addAction(action);
    return action;
}

// The window's menu bar without making one: once the title shell holds it, QMainWindow::menuBar()
// would replace the shell by a new, empty bar.
QMenuBar *existingMenuBar(QMainWindow *window)
{
    // True until applyTitleOrder() has run. After that the menu widget is the shell, the cast
    // gives null, and the bar is found by its name.
    if (auto *bar = qobject_cast<QMenuBar *>(window->menuWidget()))
        return bar;
    return window->findChild<QMenuBar *>(QStringLiteral("lum_topmenu_v2"));
}

// "&Import / Export" becomes "Import / Export".
QString withoutMnemonics(const QString &text)
{
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    return plain.trimmed();
}

} // namespace

void installTopMenu(QMainWindow *window, QWidget *sidebar, QListWidget *navigation, QStackedWidget *pages)
{
    if (!window || !sidebar || !navigation || !pages)
        return;
    // The tool bar is created at the very end, so finding it means that the menus are complete
    // too.
    if (window->findChild<QToolBar *>(QLatin1String(toolBarName)))
        return;
    // The highest row in the table is 8. With fewer pages nothing is installed, and the sidebar
    // stays as the way to navigate.
    if (navigation->count() < 9 || pages->count() < 9)
        return;

    QMenuBar *bar = existingMenuBar(window);
    if (!bar)
        bar = window->menuBar();
    // Keeps the bar inside the window on platforms with a global menu; there the style sheet
    // applies and applyTitleOrder() can move it.
    bar->setNativeMenuBar(false);
    // Removes whatever was in the bar. "Formulare" would go too, and its property would stop it
    // from being added again, so installFormsMenu() has to run later.
    bar->clear();
    bar->setObjectName(QStringLiteral("lum_topmenu_v2"));
    bar->setStyleSheet(QLatin1String(menuBarStyle));

    for (const MenuSpec &spec : menuTable()) {
        QMenu *menu = bar->addMenu(QString::fromUtf8(spec.title));
        for (const MenuEntry &entry : spec.entries) {
            const QString text = QString::fromUtf8(entry.text);
            const int row = entry.row;
            switch (entry.kind) {
            case Kind::Separator:
                menu->addSeparator();
                break;
            case Kind::Page:
                addPageEntry(menu, text, QString::fromUtf8(entry.key), row, bar, navigation, pages);
                break;
            case Kind::Function: {
                QAction *action = menu->addAction(text);
                // The lambda needs its own copy: the table is gone once the loop ends.
                const QStringList words = entry.words;
                QObject::connect(action, &QAction::triggered, bar, [bar, navigation, pages, row, words] {
                    // The same range test as in selectRow(). For a row outside it the page stays
                    // null, and openPanelFunction() returns without a message.
                    const bool valid = row >= 0 && row < pages->count();
                    selectRow(navigation, pages, row);
                    // Guarded, because the page could be deleted before the timer fires. For "CSV
                    // importieren" this is page 1, where a button holding both "CSV" and
                    // "importieren" is then clicked.
                    const QPointer<QWidget> page = valid ? pages->widget(row) : nullptr;
                    // Lets the page finish showing (and reloading) before its button is clicked.
                    QTimer::singleShot(0, bar, [page, words] { openPanelFunction(page, words); });
                });
                break;
            }
            case Kind::Quit: {
                // The window's own Quit action carries the platform's Quit keys (Ctrl+Q on Linux); a
                // second action with the same keys would make both ambiguous.
                QAction *quit = window->findChild<QAction *>(QStringLiteral("tl_quit_action"));
                if (!quit) {
                    quit = new QAction(text, menu);
                    quit->setShortcuts(QKeySequence::Quit);
                    // Goes through close(), so the window's close handling can still refuse.
                    QObject::connect(quit, &QAction::triggered, window, &QWidget::close);
                }
                // This only lists the action in the menu; an existing one stays with its owner.
                menu->addAction(quit);
                break;
            }
            case Kind::Manual: {
                QAction *action = menu->addAction(text);
                action->setShortcut(QKeySequence(QString::fromUtf8(entry.key)));
                QObject::connect(action, &QAction::triggered, window, [window] { openManual(window); });
                break;
            }
            case Kind::About:
                QObject::connect(menu->addAction(text), &QAction::triggered, window,
                                 [window] { showAboutBox(window); });
                break;
            }
        }
    }

    auto *toolBar = new QToolBar(QStringLiteral("Schnellzugriff"), window);
    toolBar->setObjectName(QLatin1String(toolBarName));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBar->setStyleSheet(QLatin1String(toolBarStyle));
    const std::pair<const char *, int> quickEntries[] = {
        {"Kunden", 1}, {"Artikel", 2}, {"Angebote", 3}, {"Rechnungen", 4}, {"Zahlungen", 5}};
    // Without keys on purpose: Ctrl+1 to Ctrl+4 already belong to menu entries, and a second
    // action with the same key would make it ambiguous.
    for (const auto &[text, row] : quickEntries)
        addPageEntry(toolBar, QString::fromUtf8(text), QString(), row, toolBar, navigation, pages);
    window->addToolBar(Qt::TopToolBarArea, toolBar);

    // Last step, so that each early return above leaves the sidebar in place.
    sidebar->hide();
}

QMenu *findMenuByTitle(QMainWindow *window, const QString &title)
{
    if (!window)
        return nullptr;
    QMenuBar *bar = existingMenuBar(window);
    if (!bar)
        return nullptr;
    for (QAction *action : bar->actions()) {
        // Only the entry's text loses its "&", so the title has to be passed without one. An entry
        // that matches but has no submenu yields null; the search does not go on.
        if (withoutMnemonics(action->text()).compare(title, Qt::CaseInsensitive) == 0)
            return action->menu();
    }
    return nullptr;
}

void openPanelFunction(const QPointer<QWidget> &page, const QStringList &words)
{
    // The page may have gone between the menu click and the timer; then there is nothing to
    // report.
    if (!page)
        return;
    // Hidden buttons count as well. That is needed: hideSecondaryPageButtons() hides buttons on
    // pages 1 to 4 that menu entries still have to reach.
    for (QPushButton *button : page->findChildren<QPushButton *>()) {
        // click() does nothing on a disabled button. Skipping it leads to another match or to the
        // message below, not to silence.
        if (!button->isEnabled())
            continue;
        const QString text = button->text();
        // The order of the words is free, and each may be part of a longer word.
        const bool matches = std::all_of(words.begin(), words.end(), [&text](const QString &word) {
            return text.contains(word, Qt::CaseInsensitive);
        });
        if (matches) {
            // Runs the button's slots before it returns. They may change the page, so the loop
            // ends here.
            button->click();
            return;
        }
    }
    TlPrompt::information(
        page, QStringLiteral("Funktion öffnen"),
        QStringLiteral("Die Funktion ist in dieser Programmversion nicht direkt erreichbar. "
                       "Bitte auf der geöffneten Seite den entsprechenden Knopf verwenden."),
        QMessageBox::Ok);
}

void installSectionMenu(QMainWindow *window, QListWidget *navigation, QStackedWidget *pages)
{
    // The sections below use rows up to 4, so five pages are needed.
    if (!window || !navigation || !pages || pages->count() < 5)
        return;
    if (window->property("lum_menu_v3_installed").toBool())
        return;
    QMenu *masterData = findMenuByTitle(window, QStringLiteral("Stammdaten"));
    QMenu *sales = findMenuByTitle(window, QStringLiteral("Verkauf"));
    // Leaves before the property is set, so a call made too early can be repeated after
    // installTopMenu().
    if (!masterData || !sales)
        return;
    window->setProperty("lum_menu_v3_installed", true);
    // The titles match the entries that menuTable() has in the same two menus, letter for letter
    // and with the same rows; keep both in step.
    const std::tuple<QMenu *, const char *, int> sections[] = {
        {masterData, "Kunden und Lieferanten", 1},
        {masterData, "Artikel und Leistungen", 2},
        {sales, "Angebote", 3},
        {sales, "Rechnungen", 4},
    };
    for (const auto &[menu, title, row] : sections) {
        const QString text = QString::fromUtf8(title);
        addSectionSubmenu(window, navigation, pages, menu, text, row, {text});
    }
    // Runs when control is back in the event loop, after the code that is still setting up the
    // window. The stack may be gone by then, hence the guard.
    QTimer::singleShot(0, window, [pages = QPointer<QStackedWidget>(pages)] {
        if (pages)
            hideSecondaryPageButtons(pages);
    });
}

void hideSecondaryPageButtons(QStackedWidget *pages)
{
    if (!pages)
        return;
    // Page 0 and the pages from 5 on keep all their buttons. For an index beyond the stack
    // widget() gives null, which is skipped.
    for (int index = 1; index <= 4; ++index) {
        QWidget *page = pages->widget(index);
        if (!page)
            continue;
        for (QPushButton *button : page->findChildren<QPushButton *>()) {
            // A box or dialog that is open while this runs (a start-up failure, say) keeps its buttons.
            if (button->window() != page->window())
                continue;
            const QString text = button->text();
            // Buttons without text, such as pure icon buttons, stay. isHidden() is used because
            // isVisible() would be false for each button on a page that is not in front.
            if (!text.trimmed().isEmpty() && !button->isHidden() && !keepsPrimaryStyle(text, index))
                button->hide();
        }
    }
}

void installFormsMenu(QMainWindow *window)
{
    if (!window || window->property("lum_form_designer_v23_installed").toBool())
        return;
    window->setProperty("lum_form_designer_v23_installed", true);
    QMenuBar *bar = existingMenuBar(window);
    if (!bar)
        bar = window->menuBar();
    // installPreviewMenuEntry() compares this title exactly, so a mnemonic "&" here would keep it
    // from finding the menu.
    QMenu *forms = bar->addMenu(QStringLiteral("Formulare"));
    QAction *designer = forms->addAction(QStringLiteral("DIN-A4-Formulardesigner öffnen ..."));
    designer->setToolTip(QStringLiteral("Vorlagen gestalten, als JSON speichern und als Probe-PDF anzeigen"));
    QObject::connect(designer, &QAction::triggered, window, [window] { runFormDesigner(window); });
    QAction *invoiceTemplate = forms->addAction(QStringLiteral("Rechnungsvorlage V23 anlegen ..."));
    invoiceTemplate->setToolTip(
        QStringLiteral("Legt eine separate Rechnungsvorlage an, ohne bestehende Vorlagen zu überschreiben"));
    QObject::connect(invoiceTemplate, &QAction::triggered, window,
                     [window] { writeStandardInvoiceTemplate(window); });
    forms->addSeparator();
    QObject::connect(
        forms->addAction(QStringLiteral("Hinweis zur Druckausgabe")), &QAction::triggered, window, [window] {
            TlPrompt::information(
                window, QStringLiteral("Formulardesigner V23"),
                QStringLiteral("Formularvorlagen können bearbeitet, gespeichert, wieder geöffnet "
                               "und als Probe-PDF ausgegeben werden.\n\nDer produktive "
                               "Rechnungsdruck verwendet weiterhin das bewährte feste Layout aus "
                               "V22. Die spätere Verknüpfung mit echten Rechnungsdaten wird "
                               "gesondert geprüft."),
                QMessageBox::Ok);
        });
}

void installPreviewMenuEntry(QMainWindow *window, QSqlDatabase db)
{
    if (!window || window->property("lum_preview_v24_installed").toBool())
        return;
    QMenuBar *bar = existingMenuBar(window);
    // Unlike installFormsMenu() this makes no bar: without "Formulare" there is no place for the
    // entry.
    if (!bar)
        return;
    QMenu *forms = nullptr;
    for (QAction *action : bar->actions()) {
        if (action->text() == QLatin1String("Formulare")) {
            forms = action->menu();
            break;
        }
    }
    if (!forms)
        return;
    // Set only once the menu is found, so an attempt before installFormsMenu() does not block a
    // later one.
    window->setProperty("lum_preview_v24_installed", true);
    forms->addSeparator();
    QAction *preview = forms->addAction(QStringLiteral("Rechnung mit echten Daten in Vorschau anzeigen ..."));
    preview->setToolTip(QStringLiteral(
        "Separate, mehrseitige Layoutvorschau; Original-PDF und Datenbank bleiben unveraendert"));
    // The name, not a copy of the handle: a copy held by the menu would outlive the connection's removal.
    QObject::connect(preview, &QAction::triggered, window, [window, name = db.connectionName()] {
        // Looked up anew at each click; false keeps database() from opening a closed connection.
        showFormPreview(window, QSqlDatabase::database(name, false));
    });
}
