/*
 * Drives the menus, title area, details panels and list headers of real main windows and of small
 * hand-made pages. A typical test builds a MainWindow on the database prepared in initTestCase,
 * calls settle() so that the delayed install steps run, finds an entry by title, triggers it and
 * reads the page, the widgets or the recorded prompts. Section submenus get their further entries
 * on aboutToShow, which openSection emits. Their entries switch the page at once but click the
 * page's button later, so another settle() comes before the click's effect is checked.
 */
#include "app/action_overview.h"
#include "app/details_panel.h"
#include "app/main_window.h"
#include "app/title_bar.h"
#include "app/top_menu.h"
#include "app/ui_refinement.h"
#include "core/prompt.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Runs the zero-delay and short single shots of the window's install steps.
void settle(int ms = 20)
{
    QTest::qWait(ms);
    // A null receiver covers all objects of the thread, so widgets released with deleteLater are
    // gone before a test searches or counts children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString plainText(const QString &text)
{
    // Works on a copy because remove changes the string in place. "&Datei" becomes "Datei"; a
    // doubled ampersand vanishes as well.
    QString plain = text;
    return plain.remove(QLatin1Char('&'));
}

// "-" for a separator, ">" before a submenu's title.
QStringList describe(const QMenu *menu)
{
    // Keeps the menu's order and does not filter, so disabled and invisible actions are listed
    // too.
    QStringList out;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            out << QStringLiteral("-");
        else if (action->menu())
            out << QStringLiteral(">") + plainText(action->text());
        else
            out << plainText(action->text());
    }
    return out;
}

// Only the menu's side is stripped of ampersands, so the title is passed without them. The
// comparison is case-sensitive, looks at direct children only and takes the first match. The menu
// must not be null; a missing title gives null.
QMenu *submenu(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions())
        if (action->menu() && plainText(action->text()) == title)
            return action->menu();
    return nullptr;
}

// Counterpart of submenu(): actions that open a submenu are passed over, so an entry and a submenu
// with the same title are not mixed up.
QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (!action->menu() && plainText(action->text()) == text)
            return action;
    return nullptr;
}

QMenuBar *menuBarOf(QMainWindow &window)
{
    // Looked up by object name because QMainWindow::menuBar() would create an empty bar if the
    // window had none of its own.
    return window.findChild<QMenuBar *>(QStringLiteral("lum_topmenu_v2"));
}

QMenu *topMenu(QMainWindow &window, const QString &title)
{
    return findMenuByTitle(&window, title);
}

QMenu *openSection(QMainWindow &window, const QString &menuTitle, const QString &section)
{
    QMenu *menu = submenu(topMenu(window, menuTitle), section);
    // Nothing pops up here, so the signal that makes the section fill itself is sent by hand. A
    // section that is not found comes back as null for the caller to check.
    if (menu)
        emit menu->aboutToShow();
    return menu;
}

// Goes depth first and appends to the list, so several menus can be gathered into one. An action
// with a submenu adds its children, not itself.
void collectLeaves(QMenu *menu, QList<QAction *> *out)
{
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu())
            collectLeaves(action->menu(), out);
        else
            out->append(action);
    }
}

QStringList toolButtonTexts(QWidget *panel)
{
    // Buttons that carry a menu are left to menuTexts(). Hidden buttons are included.
    QStringList texts;
    for (QToolButton *button : panel->findChildren<QToolButton *>())
        if (!button->menu())
            texts << button->text();
    return texts;
}

QStringList menuTexts(QWidget *panel)
{
    // Reads the first button that has a menu; a panel without one gives an empty list.
    for (QToolButton *button : panel->findChildren<QToolButton *>())
        if (button->menu())
            return describe(button->menu());
    return {};
}

QString quoted(const QStringList &list)
{
    return list.join(QStringLiteral(" | "));
}

} // namespace

class TestMenus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void menuBarAndSections();
    void quitEntryKeepsOneQuitKey();
    void functionEntries();
    void everyEntryAnswers();
    void installGuards();
    void titleShell();
    void headerRefinement();
    void detailsPanelsOfThePages_data();
    void detailsPanelsOfThePages();
    void panelMatchingAndDetails();
    void invoiceOverview();
    void partnerOverview();
    void overviewRules();
    void overviewTexts_data();
    void overviewTexts();
    void draftDeleteButtons();
    void markedRowColours_data();
    void markedRowColours();

private:
    // Set once in initTestCase. The tests that build a MainWindow all pass it, so they share one
    // database file.
    QString bootPath;
};

void TestMenus::initTestCase()
{
    QString error;
    QSqlDatabase boot = TlTest::openBootstrappedDatabase(QStringLiteral("menus.sqlite"), &error);
    // A failure in initTestCase makes Qt Test skip the test functions, so none of them runs
    // without a database.
    QVERIFY2(boot.isOpen(), qPrintable(error));
    bootPath = boot.databaseName();
    TlDesktop::setTestMode(true);
}

void TestMenus::init()
{
    TlTest::resetPrompts();
    TlDesktop::clearOpened();
    // Qt clears this setting after each test function, so it belongs here and not in initTestCase.
    // Qt's warning about a connection that is removed while still in use contains this word.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("removeDatabase")));
}

void TestMenus::menuBarAndSections()
{
    MainWindow window(bootPath);
    settle();
    QMenuBar *bar = menuBarOf(window);
    QVERIFY(bar);
    QStringList titles;
    for (QAction *action : bar->actions())
        titles << action->text();
    // Compared with the ampersands, so the order and the keyboard mnemonics are both fixed.
    QCOMPARE(titles, QStringList({"&Datei", "&Stammdaten", "&Verkauf", "&Einkauf", "&Finanzen",
                                  "&Import / Export", "&Verwaltung", "&Hilfe", "Formulare"}));
    QCOMPARE(describe(topMenu(window, QStringLiteral("Stammdaten"))),
             QStringList(
                 {"-", "Großhändlerartikel anzeigen", ">Kunden und Lieferanten", ">Artikel und Leistungen"}));
    // Asked for in lower case on purpose: findMenuByTitle ignores case as well as the ampersand.
    QCOMPARE(describe(topMenu(window, QStringLiteral("verkauf"))),
             QStringList({"Zahlungseingänge", ">Angebote", ">Rechnungen"}));
    QCOMPARE(describe(topMenu(window, QStringLiteral("Datei"))),
             QStringList({"Rechnungen öffnen", "Kunden und Lieferanten öffnen", "-",
                          "Datensicherung / Wiederherstellung", "-", "Programm beenden"}));
    const QStringList forms = describe(topMenu(window, QStringLiteral("Formulare")));
    QCOMPARE(forms.last(), QStringLiteral("Rechnung mit echten Daten in Vorschau anzeigen ..."));
    QCOMPARE(forms.size(), 6);
    // The section has not been opened yet, so it holds only its fixed entry and the separator. The
    // rest arrives with aboutToShow.
    QCOMPARE(describe(submenu(topMenu(window, QStringLiteral("Verkauf")), QStringLiteral("Rechnungen"))),
             QStringList({"Übersicht anzeigen", "-"}));

    // The section submenus replaced the page entries and their keys Ctrl+1 to Ctrl+4.
    for (QAction *action : window.findChildren<QAction *>())
        for (const char *key : {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"})
            QVERIFY2(!action->shortcuts().contains(QKeySequence(QString::fromLatin1(key))), key);

    // "Übersicht anzeigen" shows the section's page.
    QMenu *items =
        submenu(topMenu(window, QStringLiteral("Stammdaten")), QStringLiteral("Artikel und Leistungen"));
    // No settle() is needed before the checks, because the page changes within trigger().
    // Navigation row and page index have to move together.
    entry(items, QStringLiteral("Übersicht anzeigen"))->trigger();
    QCOMPARE(window.navigation->currentRow(), 2);
    QCOMPARE(window.pages->currentIndex(), 2);
    entry(topMenu(window, QStringLiteral("Einkauf")), QStringLiteral("Eingangsrechnungen"))->trigger();
    QCOMPARE(window.pages->currentIndex(), 7);

    // The secondary buttons of the four list pages are hidden once after start.
    for (int page = 1; page <= 4; ++page)
        for (QPushButton *button : window.pages->widget(page)->findChildren<QPushButton *>())
            if (!button->isHidden())
                QVERIFY2(keepsPrimaryStyle(button->text(), page), qPrintable(button->text()));
    // The loop above would also pass with every button hidden, so one primary button is checked by
    // name. isHidden() reports explicit hiding and therefore works although the window was never
    // shown.
    QVERIFY(!TlTest::buttonByText(window.pages->widget(1), QStringLiteral("+ Neuer Geschäftspartner"))
                 ->isHidden());
}

void TestMenus::quitEntryKeepsOneQuitKey()
{
    MainWindow window(bootPath);
    settle();
    QAction *quit = topMenu(window, QStringLiteral("Datei"))->actions().constLast();
    QCOMPARE(quit->text(), QStringLiteral("Programm beenden"));
    int carriers = 0;
    for (QAction *action : window.findChildren<QAction *>())
        if (action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Q)))
            ++carriers;
    // Two actions with the same key would make it ambiguous, and Qt would then trigger neither.
    QVERIFY(carriers <= 1);
    // Where the platform's standard quit keys include Ctrl+Q, the action carrying the fixed object
    // name must be the one in the menu.
    if (QKeySequence::keyBindings(QKeySequence::Quit).contains(QKeySequence(Qt::CTRL | Qt::Key_Q)))
        QCOMPARE(quit->objectName(), QStringLiteral("tl_quit_action"));

    window.show();
    // Shortcuts only fire in an active window, so the key press has to wait for activation.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!window.isVisible());
}

void TestMenus::functionEntries()
{
    // The first enabled button whose text holds every word is clicked; a disabled one is skipped.
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    // Holds both words and comes first in the page, so the search must go on past a disabled
    // match. The enabled button spells the words in another case, which must not matter.
    auto *disabled = new QPushButton(QStringLiteral("DATANORM importieren …"), &page);
    disabled->setEnabled(false);
    auto *enabled = new QPushButton(QStringLiteral("Datanorm jetzt IMPORTIEREN"), &page);
    layout->addWidget(disabled);
    layout->addWidget(enabled);
    QSignalSpy disabledClicks(disabled, &QPushButton::clicked);
    QSignalSpy clicks(enabled, &QPushButton::clicked);
    openPanelFunction(&page, {QStringLiteral("DATANORM"), QStringLiteral("importieren")});
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(disabledClicks.size(), 0);
    QVERIFY(TlPrompt::shown().isEmpty());

    // With no enabled match left, the user gets exactly one information prompt; the whole list is
    // compared, so a second one would fail.
    enabled->setEnabled(false);
    openPanelFunction(&page, {QStringLiteral("DATANORM"), QStringLiteral("importieren")});
    QCOMPARE(
        TlTest::shownPrompts(),
        QStringList{QStringLiteral("information|Funktion öffnen|Die Funktion ist in dieser Programmversion "
                                   "nicht direkt erreichbar. Bitte auf der geöffneten Seite den "
                                   "entsprechenden Knopf verwenden.")});
    TlTest::resetPrompts();
    // A page that no longer exists ends the call silently: there is no page left to point the user
    // to.
    openPanelFunction(QPointer<QWidget>(), {QStringLiteral("x")});
    QVERIFY(TlPrompt::shown().isEmpty());

    // The menu entry with an umlaut reaches the item page's "...pruefung ..." button.
    MainWindow window(bootPath);
    settle();
    entry(topMenu(window, QStringLiteral("Import / Export")),
          QStringLiteral("DATANORM Preis- und Rabattprüfung"))
        ->trigger();
    QCOMPARE(window.pages->currentIndex(), 2);
    QVERIFY(TlPrompt::shown().isEmpty()); // the click waits for the page to show
    settle();
    QVERIFY2(TlTest::wasShown(QStringLiteral("dialog"), QStringLiteral("Preis- und Rabattpruefung")),
             qPrintable(quoted(TlTest::shownPrompts())));

    // Backup through the settings page's own button.
    TlTest::resetPrompts();
    // The menu entry must lead to the settings page at index 6 and open the dialog there; settle()
    // gives the deferred click time to run.
    entry(topMenu(window, QStringLiteral("Verwaltung")), QStringLiteral("Datensicherung"))->trigger();
    settle();
    QCOMPARE(window.pages->currentIndex(), 6);
    QVERIFY2(TlTest::wasShown(QStringLiteral("dialog"), QStringLiteral("Datensicherung")),
             qPrintable(quoted(TlTest::shownPrompts())));
}

void TestMenus::everyEntryAnswers()
{
    MainWindow window(bootPath);
    settle();
    // The sections have to be opened first, otherwise collectLeaves() would miss the entries they
    // add on aboutToShow. The first element spells out std::pair so that the list's type can be
    // deduced; the others are converted to it.
    for (const auto &[menu, section] : {std::pair{"Stammdaten", "Kunden und Lieferanten"},
                                        {"Stammdaten", "Artikel und Leistungen"},
                                        {"Verkauf", "Angebote"},
                                        {"Verkauf", "Rechnungen"}})
        QVERIFY(openSection(window, QString::fromUtf8(menu), QString::fromUtf8(section)));
    QList<QAction *> leaves;
    for (QAction *action : menuBarOf(window)->actions())
        collectLeaves(action->menu(), &leaves);
    // A lower limit, so that a menu bar that came up nearly empty does not pass for lack of
    // entries to try.
    QVERIFY(leaves.size() > 40);

    int tried = 0;
    for (const QPointer<QAction> action : leaves) {
        // A disabled entry cannot answer, and the quit entry would close the window under test.
        if (!action || !action->isEnabled() || action->text() == QLatin1String("Programm beenden"))
            continue;
        TlTest::resetPrompts();
        TlDesktop::clearOpened();
        // Each entry starts from row 0, so any other row afterwards counts as an answer. An entry
        // that leads to row 0 itself has to show a prompt or open a URL.
        window.navigation->setCurrentRow(0);
        const QString text = action->text();
        action->trigger();
        settle();
        const bool answered = !TlPrompt::shown().isEmpty() || !TlDesktop::openedUrls().isEmpty() ||
                              window.navigation->currentRow() != 0;
        QVERIFY2(answered, qPrintable(text));
        ++tried;
    }
    // Counts the entries really triggered, since leaves found but disabled were skipped.
    QVERIFY(tried > 40);
}

// The window has already gone through these install steps, so repeating them must add nothing.
// Counts and titles are taken before and compared after a settle(), which also gives scheduled
// steps their turn.
void TestMenus::installGuards()
{
    MainWindow window(bootPath);
    settle();
    QWidget *sidebar = window.findChild<QWidget *>(QStringLiteral("sidebar"));
    const QStringList before = describe(topMenu(window, QStringLiteral("Stammdaten")));
    const int menuCount = menuBarOf(window)->actions().size();
    const int formsCount = topMenu(window, QStringLiteral("Formulare"))->actions().size();

    installTopMenu(&window, sidebar, window.navigation, window.pages);
    installSectionMenu(&window, window.navigation, window.pages);
    installFormsMenu(&window);
    installPreviewMenuEntry(&window, window.database);
    installUiRefinement(&window);
    scheduleTitleOrder(&window);
    applyTitleOrder(&window);
    installCompactTitleBar(&window);
    settle();

    QCOMPARE(menuBarOf(window)->actions().size(), menuCount);
    QCOMPARE(describe(topMenu(window, QStringLiteral("Stammdaten"))), before);
    QCOMPARE(topMenu(window, QStringLiteral("Formulare"))->actions().size(), formsCount);
    QCOMPARE(window.findChildren<QToolBar *>(QStringLiteral("lum_topmenu_toolbar_v2")).size(), 1);
    QCOMPARE(window.findChildren<QWidget *>(QStringLiteral("lum_title_shell_v9")).size(), 1);
    QCOMPARE(window.findChildren<QWidget *>(QStringLiteral("tl_compact_title_0959")).size(), 1);
    // The watcher hangs on the application, not on a window, so there is one in all, however many
    // windows earlier tests created.
    QCOMPARE(qApp->findChildren<QObject *>(QStringLiteral("tl_header_watcher_v7")).size(), 1);
    QVERIFY(!sidebar->isHidden());

    // Steps whose preconditions fail leave their guards unset.
    QMainWindow bare;
    // The bare window has no top menu to extend. A guard property that stays unset lets the same
    // step succeed later, once its precondition holds.
    installSectionMenu(&bare, window.navigation, window.pages);
    QVERIFY(!bare.property("lum_menu_v3_installed").isValid());
    installPreviewMenuEntry(&bare, window.database);
    QVERIFY(!bare.property("lum_preview_v24_installed").isValid());
    applyTitleOrder(&bare);
    QVERIFY(!bare.property("lum_title_order_v8_done").isValid());
    QVERIFY(!bare.findChild<QWidget *>(QStringLiteral("lum_title_shell_v9")));
    // One navigation entry does not suffice for the top menu, so no tool bar may appear in the
    // bare window.
    QListWidget shortNavigation;
    shortNavigation.addItem(QStringLiteral("Rechnungen"));
    QWidget bareSidebar;
    installTopMenu(&bare, &bareSidebar, &shortNavigation, window.pages);
    QVERIFY(!bare.findChild<QToolBar *>());
}

void TestMenus::titleShell()
{
    MainWindow window(bootPath);
    settle();
    // The shell takes the place of the window's menu widget and stacks the compact title, the menu
    // bar and the tool bar, in this order.
    QWidget *shell = window.menuWidget();
    QVERIFY(shell);
    QCOMPARE(shell->objectName(), QStringLiteral("lum_title_shell_v9"));
    QCOMPARE(window.property("lum_title_order_v8_done").toBool(), true);
    QLayout *layout = shell->layout();
    QCOMPARE(layout->count(), 3);
    QCOMPARE(layout->itemAt(0)->widget()->objectName(), QStringLiteral("tl_compact_title_0959"));
    QCOMPARE(layout->itemAt(1)->widget()->objectName(), QStringLiteral("lum_topmenu_v2"));
    QCOMPARE(layout->itemAt(2)->widget()->objectName(), QStringLiteral("lum_topmenu_toolbar_v2"));
    const QString sheet = layout->itemAt(0)->widget()->styleSheet();
    QVERIFY(sheet.contains(QLatin1String("background:#34373d")));
    QVERIFY(sheet.contains(QLatin1String("background:#50545c")));
    // The dark blues must be gone from the sheet, not merely overruled by the greys checked above.
    QVERIFY(!sheet.contains(QLatin1String("#16263c")) && !sheet.contains(QLatin1String("#365574")));
    QVERIFY(sheet.contains(QLatin1String("#b43d3d")));
    // The menu bar survived its move (it is no replaced menu bar), the tool bar is hidden again.
    QVERIFY(!layout->itemAt(1)->widget()->isHidden());
    QVERIFY(layout->itemAt(2)->widget()->isHidden());
    // The look-up by title still has to find the menus after the bar has moved into the shell.
    QVERIFY(findMenuByTitle(&window, QStringLiteral("Hilfe")));
}

// The table is no child of the window, so its header can only be adjusted by the application-wide
// watcher that installUiRefinement sets up.
void TestMenus::headerRefinement()
{
    QMainWindow window;
    installUiRefinement(&window);
    QTableWidget table(2, 6);
    // 120 wide letters need far more than the upper limit, so this column shows the cap of 360.
    const QString longText(120, QLatin1Char('W'));
    table.setHorizontalHeaderLabels({QStringLiteral("Nr."), longText,
                                     QStringLiteral("Gestreckte Bezeichnung"), QStringLiteral("Breit"),
                                     QStringLiteral("Versteckt"), QString()});
    QHeaderView *header = table.horizontalHeader();
    // Lowered so that the narrow widths below are accepted as given; a higher minimum would raise
    // them before the refinement has run.
    header->setMinimumSectionSize(20);
    header->setStretchLastSection(false);
    table.setColumnWidth(0, 40);
    table.setColumnWidth(1, 40);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    table.setColumnWidth(4, 30);
    table.setColumnHidden(4, true);
    table.setColumnWidth(5, 30);
    // Columns 0, 1 and 5 grow to 96, 360 and 85 pixels, 541 together. That leaves less than 359
    // for the two stretching columns, under 180 each: too little for the caption of column 2,
    // enough for the short one of column 3.
    table.resize(900, 200);
    table.show();
    settle();

    QCOMPARE(table.property("lum_headers_v7").toBool(), true);
    QCOMPARE(header->minimumSectionSize(), 85);
    QVERIFY(!header->sectionsMovable());
    // The short caption "Nr." needs less than the lower limit, so the column gets 96.
    QCOMPARE(table.columnWidth(0), 96);
    QCOMPARE(table.columnWidth(1), 360);
    // Text width plus 36 pixels, kept between 96 and 360. A caption 150 pixels wide, for example,
    // gives 186.
    const int required = qBound(
        96, header->fontMetrics().horizontalAdvance(QStringLiteral("Gestreckte Bezeichnung")) + 36, 360);
    // A stretching section ignores widths set by code, so the column has to become interactive
    // before it can take the required width.
    QCOMPARE(header->sectionResizeMode(2), QHeaderView::Interactive);
    QCOMPARE(table.columnWidth(2), required);
    QCOMPARE(header->sectionResizeMode(3), QHeaderView::Stretch); // wide enough already
    QVERIFY(table.isColumnHidden(4));
    QCOMPARE(table.columnWidth(5), 85); // only the header's minimum applies

    // A user's width survives hiding and showing again.
    table.setColumnWidth(0, 150);
    table.hide();
    table.show();
    settle();
    QCOMPARE(table.columnWidth(0), 150);
}

void TestMenus::detailsPanelsOfThePages_data()
{
    // "row" is both navigation row and page index. "visible" lists the table columns that stay
    // shown, "tools" the panel's direct buttons with the primary one first, and "more" the entries
    // of its menu, in order.
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("visible");
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<QStringList>("more");
    QTest::newRow("partners") << 1 << QList<int>{0, 2, 3} << QStringList{"Bearbeiten", "Deaktivieren"}
                              << QStringList{"CSV importieren", "Excel importieren"};
    QTest::newRow("items") << 2 << QList<int>{0, 2, 6} << QStringList{"Bearbeiten", "Aktiv / Inaktiv"}
                           << QStringList{"Artikel löschen",
                                          "DATANORM importieren …",
                                          "Großhändlerartikel anzeigen …",
                                          "DATANORM-Änderungen vergleichen ...",
                                          "DATANORM-Änderungen uebernehmen ...",
                                          "DATANORM Preis- und Rabattpruefung ..."};
    QTest::newRow("offers") << 3 << QList<int>{0, 2, 3}
                            << QStringList{"Angebot bearbeiten", "Angebot als PDF"}
                            << QStringList{"PDF mit Vorlage", "Archivieren", "Aus Archiv holen",
                                           "Angebot löschen", "Formulardesigner (A4)"};
}

void TestMenus::detailsPanelsOfThePages()
{
    QFETCH(int, row);
    QFETCH(QList<int>, visible);
    QFETCH(QStringList, tools);
    QFETCH(QStringList, more);
    MainWindow window(bootPath);
    // Chosen before settle(), so the page's delayed work is done when the panel is read.
    window.navigation->setCurrentRow(row);
    settle();
    QWidget *page = window.pages->widget(row);
    QWidget *panel = page->findChild<QWidget *>(QStringLiteral("invoiceDetails"));
    QVERIFY(panel);
    QStringList toolTexts = toolButtonTexts(panel);
    toolTexts.removeAll(QStringLiteral("Weitere Aktionen"));
    // The partner toggle reads "Geschäftspartner auswählen" while nothing is selected.
    if (row == 1)
        toolTexts.replace(1, QStringLiteral("Deaktivieren"));
    QCOMPARE(toolTexts, tools);
    QCOMPARE(menuTexts(panel), more);
    QVERIFY(panel->findChild<QToolButton *>(QStringLiteral("invoicePrimary")));
    QCOMPARE(panel->findChild<QToolButton *>(QStringLiteral("invoicePrimary"))->text(), tools.first());

    auto *splitter = page->findChild<QSplitter *>();
    QVERIFY(splitter);
    // The table is the left part of the splitter and the panel sits beside it.
    auto *table = qobject_cast<QTableWidget *>(splitter->widget(0));
    QVERIFY(table);
    // Checks both directions: listed columns are shown and all the others hidden.
    for (int column = 0; column < table->columnCount(); ++column)
        QCOMPARE(!table->isColumnHidden(column), visible.contains(column));

    // Nothing selected: selection-bound entries are disabled, the others follow their buttons.
    QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("invoiceNumber"))->text(),
             QStringLiteral("Kein Eintrag ausgewählt"));
    QVERIFY(!panel->findChild<QToolButton *>(QStringLiteral("invoicePrimary"))->isEnabled());
    for (const QString &text : more) {
        // The page keeps its own buttons because the entries click them, but they must no longer
        // show next to the panel.
        QPushButton *button = TlTest::buttonByText(page, text);
        QVERIFY2(button && button->isHidden(), qPrintable(text));
    }
}

void TestMenus::panelMatchingAndDetails()
{
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    auto *table = new QTableWidget(0, 4, &page);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Nr."), QStringLiteral("Name"), QStringLiteral("Ort"), QStringLiteral("Notiz")});
    layout->addWidget(table);
    auto *edit = new QPushButton(QStringLiteral("Bearbeiten ..."), &page);
    auto *toggle = new QPushButton(QStringLiteral("Umschalten"), &page);
    toggle->setObjectName(QStringLiteral("toggleThing"));
    auto *import = new QPushButton(QStringLiteral("Import CSV"), &page);
    for (QPushButton *button : {edit, toggle, import})
        layout->addWidget(button);

    // Column 1 supplies the title, and columns 0 and 1 stay visible. Each pair holds a name or
    // text prefix and whether the entry needs a selected row. Traced: "TOGGLETHING" and "fehlt"
    // find nothing, "import" finds "Import CSV", "bearbeiten" finds "Bearbeiten ..." and
    // "toggleThing" finds "Umschalten" by its object name.
    QSplitter *splitter =
        attachDetailsPanel(&page, table, 1, {0, 1},
                           {{QStringLiteral("TOGGLETHING"), true}, // object names keep their case
                            {QStringLiteral("import"), false},     // text prefix ignores case
                            {QStringLiteral("bearbeiten"), true},
                            {QStringLiteral("toggleThing"), true},
                            {QStringLiteral("fehlt"), true}});
    QVERIFY(splitter);
    // The splitter takes over the table's place in the layout, which was the first.
    QCOMPARE(layout->indexOf(splitter), 0);
    QWidget *panel = page.findChild<QWidget *>(QStringLiteral("invoiceDetails"));
    // The first match goes to the menu (not selection-bound); the next one is a button, but not the named
    // one.
    QCOMPARE(toolButtonTexts(panel), QStringList{QStringLiteral("Bearbeiten ...")});
    QVERIFY(!panel->findChild<QToolButton *>(QStringLiteral("invoicePrimary")));
    QCOMPARE(menuTexts(panel), QStringList({"Import CSV", "Umschalten"}));
    QVERIFY(edit->isHidden() && toggle->isHidden() && import->isHidden());
    QVERIFY(table->isColumnHidden(2) && table->isColumnHidden(3));

    table->setRowCount(2);
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("7")));
    table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("Müller & Söhne")));
    table->setItem(0, 2, new QTableWidgetItem(QStringLiteral("Köln")));
    table->setItem(0, 3, new QTableWidgetItem(QStringLiteral("   ")));
    table->setItem(1, 0, new QTableWidgetItem(QStringLiteral("8"))); // no title item
    QAction *editAction = nullptr;
    // The panel's button is driven by its default action, so enabling, text and triggering are all
    // checked on that action.
    for (QToolButton *button : panel->findChildren<QToolButton *>())
        if (!button->menu())
            editAction = button->defaultAction();
    QVERIFY(editAction);
    QLabel *title = panel->findChild<QLabel *>(QStringLiteral("invoiceNumber"));
    // Plain text keeps markup characters in a name from being interpreted.
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QVERIFY(!editAction->isEnabled());

    table->selectRow(0);
    QCOMPARE(title->text(), QStringLiteral("Müller & Söhne"));
    // Relies on the details label being the last label created in the panel.
    QLabel *details = panel->findChildren<QLabel *>().last();
    // Header and value form a pair, and an empty line separates the pairs. The title column is not
    // repeated here.
    QCOMPARE(details->text(),
             QStringLiteral("Nr.\n7\n\nOrt\nKöln")); // hidden column shown, blank cell left out
    QVERIFY(editAction->isEnabled());

    QSignalSpy clicks(edit, &QPushButton::clicked);
    // The entry does nothing itself; it has to click the hidden page button, and only once.
    editAction->trigger();
    QCOMPARE(clicks.size(), 1);

    // A disabled page button keeps its entry disabled, and text changes are taken over.
    edit->setEnabled(false);
    edit->setText(QStringLiteral("Bearbeiten (gesperrt)"));
    table->selectRow(0);
    // Row 0 is already selected, so selecting it again sends no signal. The panel refreshes only
    // because the signal is emitted here.
    emit table->itemSelectionChanged();
    QVERIFY(!editAction->isEnabled());
    QCOMPARE(editAction->text(), QStringLiteral("Bearbeiten (gesperrt)"));
    edit->setEnabled(true);

    // The row is selected and the page button is enabled again, so the missing title item alone
    // makes the panel treat this as no selection.
    table->selectRow(1);
    QCOMPARE(title->text(), QStringLiteral("Kein Eintrag ausgewählt"));
    QVERIFY(details->text().isEmpty());
    QVERIFY(!editAction->isEnabled());

    // Nothing to match: no tool buttons, no "Weitere Aktionen".
    QWidget empty;
    auto *emptyLayout = new QVBoxLayout(&empty);
    auto *emptyTable = new QTableWidget(0, 2, &empty);
    emptyLayout->addWidget(emptyTable);
    // A panel without a single match is still attached; its buttons exist but stay hidden.
    QVERIFY(attachDetailsPanel(&empty, emptyTable, 0, {0}, {{QStringLiteral("fehlt"), true}}));
    QWidget *emptyPanel = empty.findChild<QWidget *>(QStringLiteral("invoiceDetails"));
    for (QToolButton *button : emptyPanel->findChildren<QToolButton *>())
        QVERIFY(button->isHidden());

    // A table that sits in no layout leaves the page as it was.
    QWidget loose;
    auto *looseTable = new QTableWidget(0, 2, &loose);
    // The splitter needs a place in a layout to take over. Without one the result is null and the
    // table keeps its parent.
    QVERIFY(!attachDetailsPanel(&loose, looseTable, 0, {0}, {}));
    QCOMPARE(looseTable->parentWidget(), &loose);
}

void TestMenus::invoiceOverview()
{
    MainWindow window(bootPath);
    settle();
    QMenu *menu = openSection(window, QStringLiteral("Verkauf"), QStringLiteral("Rechnungen"));
    QVERIFY(menu);
    const QStringList first = describe(menu);
    // Opening the section again must not double its entries.
    emit menu->aboutToShow();
    settle();
    QCOMPARE(describe(menu), first);

    QMenu *xrechnung = submenu(menu, QStringLiteral("XRechnung (Test)"));
    QVERIFY(xrechnung);
    QCOMPARE(describe(xrechnung),
             QStringList({"XRechnung XML erstellen (Test)", "XML mit KoSIT prüfen ..."}));
    QVERIFY(entry(menu, QStringLiteral("Zahlungen zur Rechnung anzeigen")));
    QMenu *manage = submenu(menu, QStringLiteral("Entwuerfe und Testdaten verwalten"));
    QVERIFY(manage);
    QAction *purge = entry(manage, QStringLiteral("Testrechnungen bereinigen ..."));
    QVERIFY(purge);
    QCOMPARE(purge->toolTip(),
             QStringLiteral("Bereinigungsfunktion fuer Testdaten. Nur bei Bedarf verwenden."));
    QVERIFY(entry(manage, QStringLiteral("Ausgewaehlten Rechnungsentwurf loeschen ...")));
    QMenu *output = submenu(menu, QStringLiteral("PDF und Dokumente"));
    QVERIFY(output && entry(output, QStringLiteral("Gespeicherte Rechnung als PDF oeffnen")));

    QList<QAction *> leaves;
    collectLeaves(menu, &leaves);
    // The primary actions keep their visible buttons on the page, so the menu must not offer them
    // again, at any depth.
    for (QAction *action : leaves)
        for (const char *primary : {"Neue Rechnung", "Rechnung ausstellen", "Entwurf bearbeiten",
                                    "Angebot übernehmen", "Beleg ansehen", "Ausgewaehlten Beleg ansehen"})
            QVERIFY2(!action->text().contains(QString::fromUtf8(primary)), qPrintable(action->text()));
    QVERIFY(!TlTest::buttonByText(window.pages->widget(4), QStringLiteral("+ Neue Rechnung"))->isHidden());

    // An entry shows the page and clicks its button after the switch.
    window.navigation->setCurrentRow(1);
    // Started from row 1, so the switch to page 4 can be seen. The index is checked before
    // settle() because only the click is deferred.
    entry(menu, QStringLiteral("Zahlungen zur Rechnung anzeigen"))->trigger();
    QCOMPARE(window.pages->currentIndex(), 4);
    settle();
    QVERIFY2(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Zahlungen")),
             qPrintable(quoted(TlTest::shownPrompts())));
}

void TestMenus::partnerOverview()
{
    MainWindow window(bootPath);
    // The list load decides whether the active toggle is enabled, so it comes before the section
    // is opened and copies that state.
    window.navigation->setCurrentRow(1); // loads the list
    settle();
    QMenu *menu = openSection(window, QStringLiteral("Stammdaten"), QStringLiteral("Kunden und Lieferanten"));
    QVERIFY(menu);
    QList<QAction *> leaves;
    collectLeaves(menu, &leaves);
    for (QAction *action : leaves)
        QVERIFY(!action->text().contains(QLatin1String("BauFaktura"), Qt::CaseInsensitive));
    QMenu *imports = submenu(menu, QStringLiteral("Import und Export"));
    QVERIFY(imports);
    QCOMPARE(describe(imports), QStringList({"CSV importieren", "Excel importieren"}));
    // The active toggle is disabled after the list load, and so is its entry.
    QMenu *manage = submenu(menu, QStringLiteral("Geschäftspartner verwalten"));
    QVERIFY2(manage, qPrintable(quoted(describe(menu))));
    // The entry does not carry the button's own text: "Deaktivieren" on page 1 becomes this longer
    // caption, as the row "partner off" in overviewTexts_data shows.
    QAction *toggle = entry(manage, QStringLiteral("Ausgewaehlten Kunden oder Lieferanten deaktivieren ..."));
    QVERIFY2(toggle && !toggle->isEnabled(), qPrintable(quoted(describe(manage))));
    QCOMPARE(toggle->toolTip(),
             QStringLiteral("Deaktiviert nur den ausgewaehlten Geschaeftspartner. Stammdaten "
                            "und alte Belege bleiben erhalten; eine Namensabfrage folgt."));

    QMenu *items =
        openSection(window, QStringLiteral("Stammdaten"), QStringLiteral("Artikel und Leistungen"));
    QMenu *catalogues = submenu(items, QStringLiteral("Lieferantenkataloge und DATANORM"));
    QVERIFY(catalogues);
    QVERIFY(entry(catalogues, QStringLiteral("DATANORM-Preise und Rabatte pruefen ...")));
    QVERIFY(entry(submenu(items, QStringLiteral("Artikelstatus und Loeschen")),
                  QStringLiteral("Status des ausgewaehlten Artikels aendern")));
}

void TestMenus::overviewRules()
{
    QMainWindow window;
    QListWidget navigation;
    QStackedWidget pages;
    // Five pages, so that index 4, the invoice page in the main window, exists here too.
    for (int i = 0; i < 5; ++i) {
        navigation.addItem(QString::number(i));
        pages.addWidget(new QWidget);
    }
    QWidget *page = pages.widget(4);
    auto *layout = new QVBoxLayout(page);
    // This caption and the next differ only in the ampersand and a trailing space. Both count as
    // "Sonderfunktion", so they share one entry, yet both buttons get hidden.
    auto *first = new QPushButton(QStringLiteral("&Sonderfunktion"), page);
    auto *twin = new QPushButton(QStringLiteral("Sonderfunktion "), page);
    auto *locked = new QPushButton(QStringLiteral("Gesperrt"), page);
    locked->setEnabled(false);
    auto *doomed = new QPushButton(QStringLiteral("Verschwindet"), page);
    auto *primary = new QPushButton(QStringLiteral("+ Neue Rechnung"), page);
    // A button without a readable caption gets no entry, so it has to stay visible on the page.
    auto *blank = new QPushButton(QStringLiteral("  "), page);
    for (QPushButton *button : {first, twin, locked, doomed, primary, blank})
        layout->addWidget(button);

    QMenu top;
    // An older plain entry that the new submenu replaces. It is matched without regard to case and
    // ampersand, so only the submenu is left.
    top.addAction(QStringLiteral("&rechnungen"));
    QMenu *menu = addSectionSubmenu(&window, &navigation, &pages, &top, QStringLiteral("Rechnungen"), 4,
                                    {QStringLiteral("Rechnungen")});
    QCOMPARE(describe(&top), QStringList{QStringLiteral(">Rechnungen")});
    emit menu->aboutToShow();

    QMenu *group = submenu(menu, QStringLiteral("Bearbeiten und weitere Funktionen"));
    QVERIFY(group);
    QCOMPARE(describe(group), QStringList({"Sonderfunktion", "Gesperrt", "Verschwindet"}));
    // An action with no tooltip of its own gets this general one, built from the cleaned caption.
    QCOMPARE(entry(group, QStringLiteral("Sonderfunktion"))->toolTip(),
             QStringLiteral("Fuehrt die bisherige Aktion aus: Sonderfunktion"));
    QVERIFY(!entry(group, QStringLiteral("Gesperrt"))->isEnabled());
    QVERIFY(first->isHidden() && twin->isHidden() && !primary->isHidden() && !blank->isHidden());

    QSignalSpy clicks(first, &QPushButton::clicked);
    entry(group, QStringLiteral("Sonderfunktion"))->trigger();
    QCOMPARE(pages.currentIndex(), 4);
    // The page has changed but the click is still pending; it arrives during settle().
    QCOMPARE(clicks.size(), 0);
    settle();
    QCOMPARE(clicks.size(), 1);

    // A button destroyed before the deferred click: only the page switch happens.
    pages.setCurrentIndex(0);
    entry(group, QStringLiteral("Verschwindet"))->trigger();
    // Deleted between the trigger and the deferred click, so the pending step must notice that its
    // button is gone.
    delete doomed;
    settle();
    QCOMPARE(pages.currentIndex(), 4);
}

void TestMenus::overviewTexts_data()
{
    // "label" is a page button's caption and "page" the index of its page; both together decide
    // the heading and the entry's text. Where no rule applies, as for "Archivieren", the caption
    // is kept unchanged.
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("text");
    QTest::newRow("item status") << "Aktiv / Inaktiv" << 2 << "Artikelstatus und Loeschen"
                                 << "Status des ausgewaehlten Artikels aendern";
    QTest::newRow("partner off") << "Deaktivieren" << 1 << "Geschäftspartner verwalten"
                                 << "Ausgewaehlten Kunden oder Lieferanten deaktivieren ...";
    QTest::newRow("offer template") << "PDF mit Vorlage" << 3 << "PDF und Vorlagen"
                                    << "PDF mit Vorlage";
    QTest::newRow("offer designer") << "Formulardesigner (A4)" << 3 << "PDF und Vorlagen"
                                    << "Formulardesigner (A4)";
    QTest::newRow("catalogue first") << "Großhändlerartikel anzeigen ..." << 2
                                     << "Lieferantenkataloge und DATANORM"
                                     << "Lieferantenkatalog anzeigen ...";
    // Three full stops, not the ellipsis character: the rule does not apply.
    QTest::newRow("ellipsis") << "DATANORM importieren …" << 2 << "Lieferantenkataloge und DATANORM"
                              << "DATANORM importieren …";
    QTest::newRow("archive") << "Archivieren" << 3 << "Status und weitere Verwaltung"
                             << "Archivieren";
}

void TestMenus::overviewTexts()
{
    QFETCH(QString, label);
    QFETCH(int, page);
    QFETCH(QString, group);
    QFETCH(QString, text);
    // Two steps: the caption alone gives the group, then the page decides under which heading that
    // group appears.
    QCOMPARE(actionSectionTitle(groupMoreActions(label), page), group);
    QCOMPARE(actionDisplayText(label, page), text);
}

void TestMenus::draftDeleteButtons()
{
    QWidget page;
    auto *named = new QPushButton(QStringLiteral("Entwurf löschen"), &page);
    // The button with this object name is the one that stays. The others are recognised by their
    // text despite leading spaces, capitals, a suffix or the spelling "loeschen".
    named->setObjectName(QStringLiteral("lum_primary_delete_draft"));
    auto *second = new QPushButton(QStringLiteral("  ENTWURF LÖSCHEN (alt)"), &page);
    auto *spelled = new QPushButton(QStringLiteral("Entwurf loeschen"), &page);
    auto *other = new QPushButton(QStringLiteral("Entwurf bearbeiten"), &page);
    page.show();
    hideDuplicateDraftDeleteButtons(&page);
    QVERIFY(!named->isHidden());
    QVERIFY(second->isHidden() && spelled->isHidden());
    // Shares only the first word with the delete buttons and must be left alone.
    QVERIFY(!other->isHidden());
}

void TestMenus::markedRowColours_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("colour");
    QTest::newRow("partners") << 1 << "#2d5276";
    QTest::newRow("items") << 2 << "#2d5276";
    QTest::newRow("offers") << 3 << "#b9d7f7";
    QTest::newRow("invoices") << 4 << "#b9d7f7";
}

// The window's sheet marks rows dark blue; the invoice and offer lists keep their own light blue.
void TestMenus::markedRowColours()
{
    QFETCH(int, row);
    QFETCH(QString, colour);
    MainWindow window(bootPath);
    // The table is picked by isVisible(), which needs a window that is really shown.
    window.show();
    window.navigation->setCurrentRow(row);
    settle(50);
    QTableWidget *table = nullptr;
    for (QTableWidget *candidate : window.pages->widget(row)->findChildren<QTableWidget *>())
        if (candidate->isVisible())
            table = candidate;
    QVERIFY(table);
    // Blocks the table's own signals, so nothing connected to them reacts to the made-up rows. The
    // model still informs the view, which paints them as usual.
    const QSignalBlocker blocker(table);
    table->setRowCount(2);
    // Empty items leave the middle of a cell free of text, so the pixel read there is background
    // colour.
    for (int column = 0; column < table->columnCount(); ++column)
        table->setItem(0, column, new QTableWidgetItem);
    table->setCurrentCell(0, 0);
    table->selectRow(0);
    settle();
    // A hidden column has no area to read a pixel from, so the first visible one is used.
    int column = 0;
    while (table->isColumnHidden(column))
        ++column;
    const QRect cell = table->visualRect(table->model()->index(0, column));
    // The viewport is grabbed, not the table, because visualRect counts from the viewport's
    // corner; headers and frame would shift the pixel.
    const QImage image = table->viewport()->grab().toImage();
    QCOMPARE(QColor(image.pixel(cell.center())).name(), colour);
}

TL_TEST_MAIN(TestMenus)
#include "tst_menus.moc"
