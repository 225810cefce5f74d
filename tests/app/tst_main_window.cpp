/*
 * Drives the application's main window on a bootstrapped SQLite file and checks its pages, start
 * state, database connection, manage panel, row hooks, ways to quit and its behaviour when the
 * database cannot be opened. Tests that need a window build their own, so selection and connection
 * start fresh, while the database file behind bootPath is shared. Message boxes and dialogs are
 * asserted through the TlPrompt record, which is cleared before each test. Navigation row n and
 * stacked page n belong together, so the literal row numbers must change with any reordering. Two
 * tests leave MainWindow out and call installManagePanel or installQuitShortcut on hand-built
 * widgets.
 */
#include "app/main_window.h"
#include "app/manage_panel.h"
#include "app/top_menu.h"
#include "core/prompt.h"
#include "masterdata/ui/item_manager_widget.h"
#include "tests/support/test_env.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStatusBar>
#include <QUuid>
#include <QVBoxLayout>

#include <memory>

namespace {

// Searches by object name at any depth below the window, so renaming that object breaks startState
// and managePanel.
QWidget *sidebarOf(MainWindow &window)
{
    return window.findChild<QWidget *>(QStringLiteral("sidebar"));
}

// Title and description stand at the top of the shown page, one under the other, whatever the
// page holds below them.
bool textsOnTop(MainWindow &window, int row)
{
    // Widget positions mean little before the first layout pass, so the window is shown before
    // anything is measured.
    window.show();
    window.navigation->setCurrentRow(row);
    QWidget *page = window.pages->widget(row);
    // Delivers pending layout requests first; activate() then makes the page's layout settle now
    // instead of on a later turn of the event loop.
    QCoreApplication::sendPostedEvents();
    page->layout()->activate();
    const QWidget *title = page->findChild<QLabel *>(QStringLiteral("pageTitle"));
    const QWidget *description = page->findChild<QLabel *>(QStringLiteral("description"));
    // 26 is the page's top margin and 15 the gap between the labels. QRect::bottom() is y + height
    // - 1, hence the extra 1: a title 30 high ends at 55, so the description must start at 71.
    // Comparing the height with the size hint catches a title that stretches when the page has
    // room to spare.
    return title && description && title->y() == 26 && title->height() == title->sizeHint().height() &&
           description->y() == title->geometry().bottom() + 1 + 15;
}

} // namespace

// Qt Test runs the private slots in declaration order and pairs each *_data slot with the test of
// the same name. A new test must be a private slot here to run at all.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pages_data();
    void pages();
    void startState();
    void uiConnection();
    void settingsPageOrder();
    void managePanel();
    void managePanelBackup();
    void managePanelWithoutBackupButton();
    void rowHooks();
    void quitButtonAndKey_data();
    void quitButtonAndKey();
    void quitKeyOnPlatforms_data();
    void quitKeyOnPlatforms();
    void databaseFailure();
    void boxDuringStartKeepsButtons();

private:
    // Path of the shared database file, set once in initTestCase and only read afterwards.
    // Whatever a window writes there stays for the tests that follow.
    QString bootPath;
};

// A failed check here makes Qt Test skip the test functions, so none of them runs with an empty
// bootPath. The path is read back from the connection because uiConnection compares it with the
// window's own databaseName().
void TestMainWindow::initTestCase()
{
    QString error;
    QSqlDatabase boot = TlTest::openBootstrappedDatabase(QStringLiteral("main_window.sqlite"), &error);
    QVERIFY2(boot.isOpen(), qPrintable(error));
    bootPath = boot.databaseName();
}

// Runs before each test function and each data row. Qt Test drops failOnWarning patterns when a
// test function ends, so the pattern has to be set here and not in initTestCase. Qt warns with
// "removeDatabase" in the text when a connection is removed while still in use, and this turns
// that warning into a failure.
void TestMainWindow::init()
{
    TlTest::resetPrompts();
    // Closing a window must release every handle of its connection before removing it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("removeDatabase")));
}

// One entry per page, in page order. The hidden rows are 0, 6 and 8; managePanel reaches 6 and 8
// through its buttons. Navigation text and page title are separate columns because they may
// differ, as in row 8. QTestData stores the plain literals as QString decoded from UTF-8, which
// the umlauts need.
void TestMainWindow::pages_data()
{
    // The values streamed into each row must follow this column order and these types, and QFETCH
    // in pages() uses the same names.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("navigationText");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("rowHidden");
    QTest::newRow("0 dashboard") << 0 << "Übersicht"
                                 << "Dashboard"
                                 << "Willkommen bei Tolvanis!" << true;
    QTest::newRow("1 partners")
        << 1 << "Kunden & Lieferanten"
        << "Kunden- und Lieferantenverwaltung"
        << "Verwalte Geschäftspartner, Kontakte, E-Rechnungsdaten sowie Zahlungs- und "
           "Rabattkonditionen."
        << false;
    QTest::newRow("2 items") << 2 << "Artikel & Leistungen"
                             << "Artikel und Leistungen"
                             << "Artikel und Leistungen erfassen, suchen und mit Netto-Einkaufs- und "
                                "Verkaufspreisen kalkulieren."
                             << false;
    QTest::newRow("3 offers") << 3 << "Angebote"
                              << "Angebote"
                              << "Angebote erfassen, bearbeiten und mit Kunden sowie Artikeln verknüpfen."
                              << false;
    QTest::newRow("4 invoices") << 4 << "Rechnungen"
                                << "Rechnungen"
                                << "Rechnungsentwuerfe pruefen, ausstellen und als PDF speichern." << false;
    QTest::newRow("5 payments") << 5 << "Zahlungen"
                                << "Zahlungen"
                                << "Zahlungseingänge aller ausgestellten Rechnungen im Überblick." << false;
    QTest::newRow("6 settings") << 6 << "Einstellungen"
                                << "Einstellungen"
                                << "Hier entstehen Firmenprofil, Vorlagen und Datensicherung." << true;
    QTest::newRow("7 incoming")
        << 7 << "Eingangsrechnungen"
        << "Eingangsrechnungen"
        << "Lieferantenbelege erfassen, ablegen und Zahlung sowie Vorsteuer im Blick behalten." << false;
    QTest::newRow("8 tax") << 8 << "Steuerauswertung"
                           << "Umsatzsteuer / Vorsteuer"
                           << "Vorläufige Steuerauswertung mit Soll- und Istversteuerung." << true;
}

void TestMainWindow::pages()
{
    QFETCH(int, row);
    QFETCH(QString, navigationText);
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(bool, rowHidden);

    MainWindow window(bootPath);
    // Both counts are pinned, so a tenth page needs new numbers here as well as its own entry in
    // pages_data.
    QCOMPARE(window.navigation->count(), 9);
    QCOMPARE(window.pages->count(), 9);
    QCOMPARE(window.navigation->item(row)->text(), navigationText);
    QCOMPARE(window.navigation->isRowHidden(row), rowHidden);

    // Selecting a row shows the page of the same index, hidden rows included.
    window.navigation->setCurrentRow(row);
    QCOMPARE(window.pages->currentIndex(), row);
    QWidget *page = window.pages->widget(row);
    auto *layout = qobject_cast<QVBoxLayout *>(page->layout());
    QVERIFY(layout);
    // Order is left, top, right, bottom. The 26 at the top is the y position textsOnTop expects
    // for the title.
    QCOMPARE(layout->contentsMargins(), QMargins(30, 26, 30, 26));
    // widget() is null for a spacer or a nested layout, and the cast passes the null on, so the
    // check below also fails when something other than a label takes one of the first two places.
    auto *titleLabel = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
    auto *descriptionLabel = qobject_cast<QLabel *>(layout->itemAt(1)->widget());
    QVERIFY(titleLabel && descriptionLabel);
    QCOMPARE(titleLabel->objectName(), QStringLiteral("pageTitle"));
    QCOMPARE(titleLabel->text(), title);
    QCOMPARE(descriptionLabel->objectName(), QStringLiteral("description"));
    QCOMPARE(descriptionLabel->text(), description);
    QVERIFY(textsOnTop(window, row));
}

void TestMainWindow::startState()
{
    MainWindow window(bootPath);
    // The version is expected in four places in this test: window title, application version,
    // status bar label and title bar caption. A version change has to update all of them together.
    QCOMPARE(window.windowTitle(), QStringLiteral("Lumetta 0.10.0"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("0.10.0"));
    // The start page is the invoice page, and list and page stack must agree on it. rowHooks
    // relies on this start row too.
    QCOMPARE(window.navigation->currentRow(), 4);
    QCOMPARE(window.pages->currentIndex(), 4);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Bereit"));
    auto *version = window.statusBar()->findChild<QLabel *>(QStringLiteral("lum_version_status_0968b"));
    QVERIFY(version);
    QCOMPARE(version->text(), QStringLiteral("Version 0.10.0"));

    // The compact bar replaces the brand header; its caption carries this version, not its own.
    auto *caption = window.findChild<QLabel *>(QStringLiteral("tl_compact_title_caption_0959"));
    QVERIFY(caption);
    QCOMPARE(caption->text(), QStringLiteral("Lumetta\nVersion 0.10.0"));
    auto *brandHeader = window.findChild<QWidget *>(QStringLiteral("brandHeader"));
    // The window is not shown in this test, so isVisible() would be false for every child.
    // isHidden() still tells a widget that was hidden on purpose from one merely waiting for its
    // window.
    QVERIFY(brandHeader && brandHeader->isHidden());
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!sidebarOf(window)->isHidden());

    auto *invoices = window.findChild<QWidget *>(QStringLiteral("tolvanis_invoice_manager"));
    QVERIFY(invoices);
    // Being somewhere in the window is not enough: the manager must be a direct child of the page
    // with its row number, 4 for invoices and 3 for offers.
    QCOMPARE(invoices->parentWidget(), window.pages->widget(4));
    auto *offers = window.findChild<QWidget *>(QStringLiteral("tolvanis_offer_manager"));
    QVERIFY(offers);
    QCOMPARE(offers->parentWidget(), window.pages->widget(3));
    QVERIFY(window.findChild<ItemManagerWidget *>());
    // A normal start must not raise a message; databaseFailure covers the start that does.
    QVERIFY(TlPrompt::shown().isEmpty());
}

void TestMainWindow::uiConnection()
{
    // Declared outside the block so that the name is still at hand once both windows are
    // destroyed.
    QString firstName;
    {
        MainWindow window(bootPath);
        MainWindow second(bootPath);
        firstName = window.connectionName;
        QVERIFY(firstName.startsWith(QStringLiteral("tolvanis_ui_")));
        // The prefix "tolvanis_ui_" has 12 characters, so mid(12) is the rest of the name.
        // fromString() gives a null UUID for malformed text, and the next check demands the form
        // without braces.
        QVERIFY(!QUuid::fromString(firstName.mid(12)).isNull());
        QVERIFY(!firstName.contains(QLatin1Char('{')));
        // Two windows live at once here. Qt replaces an existing connection when another is added
        // under the same name, so a fixed name would let the second window take the first one's
        // connection away.
        QVERIFY(firstName != second.connectionName);
        QVERIFY(window.database.isOpen());
        QCOMPARE(window.database.connectionName(), firstName);
        QCOMPARE(window.database.databaseName(), bootPath);
        // SQLite keeps these three settings per connection and not in the file, so each window has
        // to set them after opening. The busy timeout is in milliseconds.
        QCOMPARE(TlTest::scalar(window.database, QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        QCOMPARE(TlTest::scalar(window.database, QStringLiteral("PRAGMA busy_timeout")).toInt(), 5000);
        QCOMPARE(TlTest::scalar(window.database, QStringLiteral("PRAGMA recursive_triggers")).toInt(), 1);
    }
    QVERIFY(!QSqlDatabase::contains(firstName));
    // Joining the names of all connections also covers the second window, whose name was not kept.
    QVERIFY(!QSqlDatabase::connectionNames().join(QLatin1Char(',')).contains(QStringLiteral("tolvanis_ui_")));
}

void TestMainWindow::settingsPageOrder()
{
    MainWindow window(bootPath);
    QWidget *page = window.pages->widget(6);
    QLayout *layout = page->layout();
    // Seven items: title and description at 0 and 1, company settings at 2, three buttons at 3 to
    // 5 and a closing spacer at 6. Inserting a widget shifts the indexes used below.
    QCOMPARE(layout->count(), 7);
    QCOMPARE(layout->itemAt(2)->widget()->objectName(), QStringLiteral("tl_company_settings"));
    auto *texts = qobject_cast<QPushButton *>(layout->itemAt(3)->widget());
    auto *turnover = qobject_cast<QPushButton *>(layout->itemAt(4)->widget());
    auto *backup = qobject_cast<QPushButton *>(layout->itemAt(5)->widget());
    QVERIFY(texts && turnover && backup);
    QCOMPARE(texts->text(), QStringLiteral("Dokumenttexte bearbeiten ..."));
    QCOMPARE(texts->objectName(), QStringLiteral("primaryButton"));
    QCOMPARE(turnover->text(), QStringLiteral("Gesamtumsatz für E-Rechnungsfrist …"));
    QCOMPARE(backup->text(), QStringLiteral("Datensicherung / Wiederherstellung ..."));
    QCOMPARE(backup->toolTip(), QStringLiteral("Datensicherung öffnen"));
    QVERIFY(layout->itemAt(6)->spacerItem());

    // The item page carries the price check above the item list.
    QLayout *items = window.pages->widget(2)->layout();
    auto *priceCheck = qobject_cast<QPushButton *>(items->itemAt(2)->widget());
    QVERIFY(priceCheck);
    QCOMPARE(priceCheck->text(), QStringLiteral("DATANORM Preis- und Rabattpruefung ..."));
    QVERIFY(qobject_cast<ItemManagerWidget *>(items->itemAt(3)->widget()));
    priceCheck->click();
    QVERIFY(
        TlTest::wasShown(QStringLiteral("dialog"), QStringLiteral("DATANORM | Preis- und Rabattpruefung")));
}

void TestMainWindow::managePanel()
{
    MainWindow window(bootPath);
    QWidget *sidebar = sidebarOf(window);
    auto *panel = sidebar->findChild<QWidget *>(QStringLiteral("tl_manage_panel_0957"));
    QVERIFY(panel);
    // findChildren() follows the object tree, not the layout, so the indexes below depend on the
    // order in which the buttons became children of the panel.
    const QList<QPushButton *> buttons = panel->findChildren<QPushButton *>();
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons.at(0)->text(), QStringLiteral("Steuerauswertung"));
    QCOMPARE(buttons.at(1)->text(), QStringLiteral("Datensicherung"));
    QCOMPARE(buttons.at(2)->text(), QStringLiteral("Einstellungen"));
    QPushButton *tax = buttons.at(0);
    QPushButton *settings = buttons.at(2);
    // The tax and settings buttons stand for a page and can show that it is open. The backup
    // button starts a function, so it has no checked state.
    QVERIFY(tax->isCheckable() && settings->isCheckable() && !buttons.at(1)->isCheckable());

    // The panel stands right above the quit button.
    auto *sidebarLayout = qobject_cast<QVBoxLayout *>(sidebar->layout());
    const int panelIndex = sidebarLayout->indexOf(panel);
    // count() - 2 leaves exactly one item after the panel. With five items the panel is at 3 and
    // the quit button at 4.
    QCOMPARE(panelIndex, sidebarLayout->count() - 2);
    QCOMPARE(sidebarLayout->itemAt(panelIndex + 1)->widget()->objectName(), QStringLiteral("quitButton"));

    // The window starts on the invoice row, which neither button stands for.
    QVERIFY(!tax->isChecked() && !settings->isChecked());
    settings->click();
    QCOMPARE(window.navigation->currentRow(), 6);
    QCOMPARE(window.pages->currentIndex(), 6);
    QVERIFY(settings->isChecked() && !tax->isChecked());
    // A second click on the checked button keeps the mark: the settings page is still shown.
    settings->click();
    QCOMPARE(window.pages->currentIndex(), 6);
    QVERIFY(settings->isChecked());
    tax->click();
    QCOMPARE(window.pages->currentIndex(), 8);
    QVERIFY(tax->isChecked() && !settings->isChecked());
    // The row is changed in the list and not by a panel button: the marks must follow the current
    // row, not just the clicks on the panel.
    window.navigation->setCurrentRow(1);
    QVERIFY(!tax->isChecked() && !settings->isChecked());

    // A second install on the same sidebar changes nothing.
    installManagePanel(sidebar, sidebarLayout, window.navigation, window.pages);
    QCOMPARE(sidebar->findChildren<QWidget *>(QStringLiteral("tl_manage_panel_0957")).size(), 1);
    // The panel and the quit button are still the last two items, so the count is again the
    // panel's index plus 2.
    QCOMPARE(sidebarLayout->count(), panelIndex + 2);
}

void TestMainWindow::managePanelBackup()
{
    MainWindow window(bootPath);
    auto *panel = window.findChild<QWidget *>(QStringLiteral("tl_manage_panel_0957"));
    // Searched inside the panel only, because the settings page has a backup button of its own
    // with a longer text.
    QPushButton *backup = TlTest::buttonByText(panel, QStringLiteral("Datensicherung"));
    QVERIFY(backup);
    backup->click();
    // The click has to bring up the settings page and also set off the backup button there.
    // Exactly one prompt means that the hint seen in managePanelWithoutBackupButton did not
    // appear.
    QCOMPARE(window.pages->currentIndex(), 6);
    // The settings page's own backup button ran: it opens the backup dialog.
    QCOMPARE(TlPrompt::shown().size(), 1);
    QCOMPARE(TlPrompt::shown().first().title, QStringLiteral("Tolvanis | Datensicherung"));
}

// Builds a bare sidebar with three empty pages, so the panel finds a settings row but no backup
// button on its page.
void TestMainWindow::managePanelWithoutBackupButton()
{
    QWidget sidebar;
    auto *layout = new QVBoxLayout(&sidebar);
    auto *navigation = new QListWidget(&sidebar);
    // The spaces around the settings text are deliberate. The lookups below expect row 1 for the
    // trimmed text and -1 for a lower-case spelling: outer spaces are ignored, case is not.
    for (const char *text : {"Rechnungen", " Einstellungen ", "Steuerauswertung"})
        navigation->addItem(QString::fromUtf8(text));
    layout->addWidget(navigation);
    layout->addWidget(new QPushButton(QStringLiteral("Programm beenden"), &sidebar));
    QStackedWidget pages;
    for (int i = 0; i < 3; ++i)
        pages.addWidget(new QWidget);
    // Gives the hand-built list the coupling that pages() checks in the real window: the shown
    // page follows the current row.
    QObject::connect(navigation, &QListWidget::currentRowChanged, &pages, &QStackedWidget::setCurrentIndex);

    QCOMPARE(findListRowByText(navigation, QStringLiteral("Einstellungen")), 1);
    QCOMPARE(findListRowByText(navigation, QStringLiteral("einstellungen")), -1);
    installManagePanel(&sidebar, layout, navigation, &pages);
    QVERIFY(navigation->isRowHidden(1) && navigation->isRowHidden(2) && !navigation->isRowHidden(0));
    // Before the call the list is at 0 and the button at 1. The panel takes index 1 and pushes the
    // button to 2.
    QCOMPARE(layout->indexOf(sidebar.findChild<QWidget *>(QStringLiteral("tl_manage_panel_0957"))), 1);

    TlTest::buttonByText(&sidebar, QStringLiteral("Datensicherung"))->click();
    QCOMPARE(pages.currentIndex(), 1);
    // Each entry reads kind|title|text. Comparing the whole list also proves that nothing else was
    // shown.
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("information|Datensicherung|Bitte in Einstellungen den Button "
                                        "'Datensicherung / Wiederherstellung' öffnen.")});

    // Without a settings row there is no panel at all, and nothing is hidden.
    QWidget bare;
    auto *bareLayout = new QVBoxLayout(&bare);
    auto *bareNavigation = new QListWidget(&bare);
    bareNavigation->addItems({QStringLiteral("Rechnungen"), QStringLiteral("Steuerauswertung")});
    // The tax row alone must not be enough: hiding it without a panel would leave the user no
    // entry for that page.
    installManagePanel(&bare, bareLayout, bareNavigation, &pages);
    QVERIFY(!bare.findChild<QWidget *>(QStringLiteral("tl_manage_panel_0957")));
    QVERIFY(!bareNavigation->isRowHidden(1));
}

void TestMainWindow::rowHooks()
{
    MainWindow window(bootPath);
    // Serves as the lifetime object of the hook. It is a child of the page and not the page
    // itself, so the test can delete it without damaging the window.
    auto *testPage = new QWidget(window.pages->widget(TlRow::Payments));
    int reloads = 0;
    // The lambda holds a reference to a local that goes out of scope before the window does.
    // Deleting testPage further down ends the hook while the counter still exists.
    connectRowHook(window.navigation, TlRow::Payments, testPage, [&reloads] { ++reloads; });

    window.navigation->setCurrentRow(TlRow::Payments);
    QCOMPARE(reloads, 1);
    window.navigation->setCurrentRow(TlRow::Payments); // no change of row, no reload
    QCOMPARE(reloads, 1);
    window.navigation->setCurrentRow(TlRow::Partners);
    window.navigation->setCurrentRow(TlRow::Incoming);
    QCOMPARE(reloads, 1);
    window.navigation->setCurrentRow(TlRow::Payments);
    QCOMPARE(reloads, 2);

    // The hook ends with its page.
    delete testPage;
    // The payments row is current at this point, so the selection must leave it first. Otherwise
    // the next call would change no row, and an unchanged counter would prove nothing.
    window.navigation->setCurrentRow(TlRow::Invoices);
    window.navigation->setCurrentRow(TlRow::Payments);
    QCOMPARE(reloads, 2);
}

void TestMainWindow::quitButtonAndKey_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("quit button") << false;
    QTest::newRow("Ctrl+Q") << true;
}

void TestMainWindow::quitButtonAndKey()
{
    QFETCH(bool, byKey);
    MainWindow window(bootPath);
    window.show();
    // Qt matches a window shortcut only while its window is active, so a key sent too early would
    // be lost.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    if (byKey) {
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    } else {
        auto *quit = window.findChild<QPushButton *>(QStringLiteral("quitButton"));
        QVERIFY(quit);
        QCOMPARE(quit->text(), QStringLiteral("Programm beenden"));
        quit->click();
    }
    // Polls while events are processed, so a close that is queued and not immediate passes as
    // well.
    QTRY_VERIFY(!window.isVisible());
}

// The platform's quit keys are passed in as data, so the cases of the different systems can be
// tested on one machine.
void TestMainWindow::quitKeyOnPlatforms_data()
{
    QTest::addColumn<QList<QKeySequence>>("quitKeys");
    QTest::newRow("no Quit key (Windows)") << QList<QKeySequence>();
    QTest::newRow("Quit is Ctrl+Q (Linux, macOS)") << QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q)};
    QTest::newRow("Quit is another key") << QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_F4)};
}

void TestMainWindow::quitKeyOnPlatforms()
{
    QFETCH(QList<QKeySequence>, quitKeys);
    QWidget window;
    // Ctrl+Q must close the window whatever the list holds. When the list already contains it, it
    // must not be registered twice: Qt treats two equal shortcuts as ambiguous and does not emit
    // activated() for them, so the window would stay open.
    installQuitShortcut(&window, quitKeys);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!window.isVisible());
}

void TestMainWindow::databaseFailure()
{
    // SQLite creates a missing file but not missing directories, so opening this path fails.
    const QString badPath = TlTest::environmentRoot() + QStringLiteral("/fehlt/gar/nicht.sqlite");
    QString name;
    {
        MainWindow window(badPath);
        name = window.connectionName;
        QVERIFY(!window.database.isOpen());
        // The connection stays registered after the failed open. The window still has to remove
        // it, which the last check of this test confirms.
        QVERIFY(QSqlDatabase::contains(name));

        const QList<TlPrompt::Shown> shown = TlPrompt::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, QStringLiteral("critical"));
        QCOMPARE(shown.first().title, QStringLiteral("Datenbankfehler"));
        // The wording comes from below the window, so only its presence is checked. The label
        // further down must repeat the same text.
        QVERIFY(!shown.first().text.isEmpty());

        auto *label = window.findChild<QLabel *>(QStringLiteral("tl_database_error"));
        QVERIFY(label && !label->isHidden());
        QCOMPARE(label->parentWidget(), window.pages->widget(0));
        QCOMPARE(label->text(), QStringLiteral("Die Datenbank konnte nicht geöffnet werden.\nSpeicherort: ") +
                                    badPath + QStringLiteral("\nFehler: ") + shown.first().text);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Datenbankfehler"));
        // The explanation is on the page shown, and no navigation row claims another page.
        QCOMPARE(window.pages->currentIndex(), 0);
        QCOMPARE(window.navigation->currentRow(), -1);
        window.show();
        // isVisible() needs every parent to be visible too, so this proves that page 0 is really
        // the one on top, which isHidden() above could not.
        QVERIFY(label->isVisible());

        // A menu function without its page button says so.
        TlTest::resetPrompts();
        // The start-up error was cleared just before, so the prompt found below can only come from
        // this menu action.
        QMenu *imports = findMenuByTitle(&window, QStringLiteral("Import / Export"));
        QVERIFY(imports);
        QAction *datanorm = nullptr;
        for (QAction *action : imports->actions())
            if (action->text() == QLatin1String("DATANORM importieren"))
                datanorm = action;
        QVERIFY(datanorm);
        datanorm->trigger();
        // Runs the event loop briefly so that work queued by the action is done before the checks.
        QTest::qWait(20);
        // The page changes to the item page even though the button the action needs is not there;
        // the message comes on top of that.
        QCOMPARE(window.pages->currentIndex(), 2);
        QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Funktion öffnen")));

        // No feature page, but the frame works.
        QVERIFY(!window.findChild<QWidget *>(QStringLiteral("tolvanis_invoice_manager")));
        QVERIFY(!window.findChild<QWidget *>(QStringLiteral("tl_company_settings")));
        QVERIFY(!window.findChild<ItemManagerWidget *>());
        window.navigation->setCurrentRow(7);
        QCOMPARE(window.pages->currentIndex(), 7);
        // Without feature widgets the pages are nearly empty, which is when title and description
        // could drift apart or towards the middle. textsOnTop selects each row itself, hidden ones
        // included.
        for (int row = 0; row < window.pages->count(); ++row)
            QVERIFY2(textsOnTop(window, row), qPrintable(QString::number(row)));
    }
    QVERIFY(!QSqlDatabase::contains(name));
}

void TestMainWindow::boxDuringStartKeepsButtons()
{
    // A failure box of the invoice page is open when the start-up tidy-up of page buttons runs.
    MainWindow window(bootPath);
    QWidget *invoicePage = window.pages->widget(4);
    QVERIFY(invoicePage);
    // As a child of the page, the box puts its OK button within reach of a search for the page's
    // buttons. It is declared after the window and so destroyed first, which keeps the page from
    // deleting an object on the stack.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Rechnungsdatenbank"), QStringLiteral("Fehler"),
                    QMessageBox::Ok, invoicePage);
    box.show();
    // Lets the work queued during the window's construction run while the box is open.
    QCoreApplication::processEvents();
    QVERIFY(box.button(QMessageBox::Ok));
    QVERIFY(!box.button(QMessageBox::Ok)->isHidden());
}

// The Q_OBJECT class is defined in a source file, so the moc output has to be included after it;
// without that include the class's meta-object code would be missing at link time.
TL_TEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
