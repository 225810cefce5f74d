/*
 * Checks the application-wide filter that colours buttons and tab bars, by building real widgets,
 * showing them and reading the style sheet and the marker property they end up with. initTestCase
 * installs the filter and the later tests rely on that. Showing a window is what sets the filter
 * to work on its widgets. A button's sheet is reduced to danger, primary or standard by looking
 * for one background colour in it.
 */
#include "app/button_colors.h"
#include "tests/support/test_env.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// These must match the filter's own sheets character for character, because colorClass looks them
// up as plain substrings. A changed colour or an added space there makes the buttons of that class
// read as left alone.
const QString danger = QStringLiteral("background-color:#B33E3E");
const QString primary = QStringLiteral("background-color:#F58213");
const QString standard = QStringLiteral("background-color:#E2EBF6");

// The class a sheet stands for, "" when the button was left alone.
QString colorClass(const QPushButton *button)
{
    const QString sheet = button->styleSheet();
    if (sheet.contains(danger))
        return QStringLiteral("danger");
    if (sheet.contains(primary))
        return QStringLiteral("primary");
    if (sheet.contains(standard))
        return QStringLiteral("standard");
    return QString();
}

} // namespace

class TestButtonColors : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void byTextAndName_data();
    void byTextAndName();
    void decidedOnce();
    void minimumHeight_data();
    void minimumHeight();
    void messageBoxButtons();
    void tabBars();
    void installedOnce();
};

// Runs before the other tests, so that the filter is in place when the first button is shown.
void TestButtonColors::initTestCase()
{
    installButtonColorFilter();
}

void TestButtonColors::byTextAndName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("flat");
    QTest::addColumn<QString>("expected");
    const QString none;
    // The text beats the object name: "löschen" gives danger, although primaryButton alone gives
    // primary, as a later row shows.
    QTest::newRow("delete wins over primary name") << "Entwurf löschen"
                                                   << "primaryButton" << false << "danger";
    QTest::newRow("remove") << "  Position entfernen  " << none << false << "danger";
    QTest::newRow("restore, upper case") << "WIEDERHERSTELLEN" << none << false << "danger";
    QTest::newRow("reset") << "Filter zurücksetzen" << none << false << "danger";
    QTest::newRow("quit") << "Programm beenden" << none << false << "danger";
    // Of the two flat rows only the quit text is coloured; the other button gets no sheet, so an
    // empty class is expected.
    QTest::newRow("flat quit") << "Programm beenden" << none << true << "danger";
    QTest::newRow("flat other keeps its look") << "Speichern" << none << true << none;
    QTest::newRow("save") << "Einstellungen speichern" << none << false << "primary";
    QTest::newRow("record") << "+ Zahlung erfassen" << none << false << "primary";
    QTest::newRow("back up now") << "Jetzt sichern" << none << false << "primary";
    QTest::newRow("create") << "Neu anlegen" << none << false << "primary";
    QTest::newRow("add") << "Position hinzufügen" << none << false << "primary";
    // Needs a comparison that knows umlauts: one that folds only ASCII letters would leave the Ü
    // as it is and miss the word.
    QTest::newRow("take over, capital umlaut") << "ÜBERNEHMEN" << none << false << "primary";
    QTest::newRow("take over inside text") << "Änderungen übernehmen" << none << false << "primary";
    QTest::newRow("primary by name only") << "Dokumenttexte bearbeiten ..."
                                          << "primaryButton" << false << "primary";
    QTest::newRow("name case does not matter") << "Weiter"
                                               << "tl_PrimaryAction" << false << "primary";
    QTest::newRow("cancel") << "Abbrechen" << none << false << "standard";
    QTest::newRow("ok") << "OK" << none << false << "standard";
    QTest::newRow("oe spelling is no umlaut") << "Artikel loeschen" << none << false << "standard";
    // "Wiederherstellung" differs from "wiederherstellen" only in its ending, so a match on the
    // shortened stem would wrongly make this button danger.
    QTest::newRow("restoration is not restore")
        << "Datensicherung / Wiederherstellung ..." << none << false << "standard";
}

void TestButtonColors::byTextAndName()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(bool, flat);
    QFETCH(QString, expected);
    QWidget window;
    auto *button = new QPushButton(text, &window);
    button->setObjectName(name);
    button->setFlat(flat);
    window.show();
    QCOMPARE(colorClass(button), expected);
    // The marker property goes with the sheet: a button that was left alone must not carry it, so
    // that it can still be decided at a later show.
    QCOMPARE(button->property("_tl_button_color_0950").toBool(), !expected.isEmpty());
}

void TestButtonColors::decidedOnce()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *renamed = new QPushButton(QStringLiteral("Anzeigen"), &window);
    // A sheet of its own, as the management panel sets, is replaced at the first polish.
    auto *styled = new QPushButton(QStringLiteral("Steuerauswertung"), &window);
    styled->setStyleSheet(QStringLiteral("QPushButton { background:#294767; }"));
    auto *flat = new QPushButton(QStringLiteral("Details"), &window);
    flat->setFlat(true);
    layout->addWidget(renamed);
    layout->addWidget(styled);
    layout->addWidget(flat);
    window.show();
    QCOMPARE(colorClass(renamed), QStringLiteral("standard"));
    QVERIFY(!styled->styleSheet().contains(QStringLiteral("#294767")));
    QCOMPARE(colorClass(styled), QStringLiteral("standard"));
    QCOMPARE(colorClass(flat), QString());

    // Later changes do not recolour; a flat button is looked at again when it is shown again.
    renamed->setText(QStringLiteral("Entwurf löschen"));
    // Hiding and showing sends the button past the filter once more, this time with a danger text;
    // the class from the first time must stay.
    renamed->hide();
    renamed->show();
    QCOMPARE(colorClass(renamed), QStringLiteral("standard"));
    flat->setText(QStringLiteral("Programm beenden"));
    flat->hide();
    flat->show();
    QCOMPARE(colorClass(flat), QStringLiteral("danger"));
}

void TestButtonColors::minimumHeight_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // 32 is a lower bound, not a fixed height: 0 and 20 are raised to 32, and 40 is kept.
    QTest::newRow("none") << 0 << 32;
    QTest::newRow("lower") << 20 << 32;
    QTest::newRow("higher stays") << 40 << 40;
}

void TestButtonColors::minimumHeight()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("OK"), &window);
    button->setMinimumHeight(before);
    window.show();
    QCOMPARE(button->minimumHeight(), after);
}

void TestButtonColors::messageBoxButtons()
{
    // Dialogs and message boxes of any kind pass through the same filter.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Entwurf"), QStringLiteral("Wirklich?"));
    QPushButton *remove = box.addButton(QStringLiteral("Löschen"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    // show() and not exec(), which would wait for an answer that never comes.
    box.show();
    QCOMPARE(colorClass(remove), QStringLiteral("danger"));
    QCOMPARE(colorClass(cancel), QStringLiteral("standard"));
    box.hide();
}

void TestButtonColors::tabBars()
{
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("Netto"));
    tabs.addTab(new QWidget, QStringLiteral("Details"));
    tabs.show();
    QTabBar *bar = tabs.tabBar();
    QVERIFY(bar->property("_tl_tab_colors_0950b").toBool());
    QVERIFY(bar->styleSheet().contains(QStringLiteral("QTabBar::tab:selected { background:#F58213;")));

    // A sheet the page sets later wins and is not overwritten again.
    bar->setStyleSheet(QStringLiteral("QTabBar::tab { background:red; }"));
    // A second show gives the filter the chance to put its own sheet back, which it must not take.
    bar->hide();
    bar->show();
    QCOMPARE(bar->styleSheet(), QStringLiteral("QTabBar::tab { background:red; }"));
}

void TestButtonColors::installedOnce()
{
    installButtonColorFilter();
    // initTestCase has installed the filter already, so a count of 2 would mean that events pass
    // through two filters.
    QCOMPARE(qApp->findChildren<QObject *>(QStringLiteral("tl_button_color_filter")).size(), 1);

    // The filter never swallows an event: a coloured button still clicks.
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("Speichern"), &window);
    int clicks = 0;
    connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    window.show();
    // The click is sent to the button like a real one, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
}

TL_TEST_MAIN(TestButtonColors)
#include "tst_button_colors.moc"
