#include "app/main_window.h"
#include "core/prompt.h"
#include "incoming/ui/incoming_invoices_widget.h"
#include "incoming/ui/incoming_payments_dialog.h"
#include "masterdata/ui/tax_periods_page.h"
#include "payments/ui/payment_manager_dialog.h"
#include "payments/ui/tax_overview_widget.h"
#include "sales/ui/draft_editor.h"
#include "sales/ui/invoice_manager_widget.h"
#include "sales/ui/issue_dialog.h"
#include "sales/ui/offer_editor.h"
#include "sales/ui/offer_manager_widget.h"
#include "sales/ui/offer_takeover.h"
#include "tests/sales/offer_fixture.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <functional>
#include <memory>

namespace {

// What a shown menu looks like around its chosen entry.
struct MenuLook
{
    bool shown = false;
    QString chosen;
    QColor chosenBackground;
    QColor plainBackground;
    int enabledInk = -1;  // lightness of the darkest pixel of the palest enabled entry
    int disabledInk = -1; // the same for the first disabled entry
    QString disabledEntry;
};

QList<QAction *> entries(const QMenu *menu)
{
    QList<QAction *> list;
    for (QAction *action : menu->actions())
        if (!action->isSeparator() && action->isVisible())
            list << action;
    return list;
}

int darkest(const QImage &image, const QRect &rect)
{
    int lightness = 255;
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            lightness = std::min(lightness, image.pixelColor(x, y).lightness());
    return lightness;
}

// Waits for the next popup menu, lets choose() pick an entry with a real event, grabs the menu
// and closes it. open() shows the menu (and waits in it).
MenuLook lookOfNextPopup(const std::function<void()> &open, const std::function<void(QMenu *)> &choose)
{
    MenuLook look;
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [&look, poll, choose] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll->stop();
        choose(menu);
        QCoreApplication::processEvents();
        const QImage image = menu->grab().toImage();
        const QAction *chosen = menu->activeAction();
        look.shown = true;
        // The menu's own ground, in its padding: what every entry shows that is not chosen.
        look.plainBackground = image.pixelColor(3, 3);
        for (const QAction *action : entries(menu)) {
            const QRect rect = menu->actionGeometry(const_cast<QAction *>(action)).adjusted(2, 2, -2, -2);
            const QColor background = image.pixelColor(rect.left(), rect.center().y());
            const int ink = darkest(image, rect);
            if (action == chosen) {
                look.chosen = action->text();
                look.chosenBackground = background;
            }
            if (action->isEnabled()) {
                look.enabledInk = std::max(look.enabledInk, ink);
            } else if (look.disabledEntry.isEmpty()) {
                look.disabledInk = ink;
                look.disabledEntry = action->text();
            }
        }
        menu->close();
    });
    poll->start();
    open();
    // A menu shown with popup() leaves open() at once.
    QTest::qWaitFor([&look] { return look.shown; }, 20000);
    delete poll;
    return look;
}

// Grey text for the disabled entry; an enabled one, where the menu has one, stays dark.
bool greyed(const MenuLook &look)
{
    return look.disabledInk > 120 && look.enabledInk < 100;
}

void hoverFirstEnabled(QMenu *menu)
{
    for (QAction *action : entries(menu))
        if (action->isEnabled())
            return QTest::mouseMove(menu, menu->actionGeometry(action).center());
}

QString describe(const MenuLook &look)
{
    return QStringLiteral("chosen \"%1\" %2 beside %3, ink %4, disabled \"%5\" ink %6")
        .arg(look.chosen, look.chosenBackground.name(), look.plainBackground.name())
        .arg(look.enabledInk)
        .arg(look.disabledEntry)
        .arg(look.disabledInk);
}

// Opens the calendar of every date field below root with a click on its arrow and says which of
// them do not show the seven days whole.
QStringList calendarFaults(QWidget *root, int *checked)
{
    QStringList faults;
    for (QDateEdit *edit : root->findChildren<QDateEdit *>()) {
        if (!edit->calendarPopup() || !edit->isVisible() || !edit->isEnabled())
            continue;
        ++*checked;
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 8, edit->height() / 2));
        QCalendarWidget *calendar = edit->calendarWidget();
        if (!QTest::qWaitFor([calendar] { return calendar->isVisible(); }, 20000)) {
            faults << edit->objectName() + QStringLiteral(": no calendar");
            continue;
        }
        QCoreApplication::processEvents();
        const auto *days = calendar->findChild<QTableView *>();
        const QHeaderView *header = days->horizontalHeader();
        int shown = 0;
        for (int section = 0; section < header->count(); ++section)
            if (!header->isSectionHidden(section) &&
                header->sectionViewportPosition(section) + header->sectionSize(section) <=
                    days->viewport()->width())
                ++shown;
        if (shown != 7 || days->horizontalScrollBar()->maximum() != 0)
            faults << QStringLiteral("%1: %2 days of %3 px in %4 px")
                          .arg(edit->objectName())
                          .arg(shown)
                          .arg(header->length())
                          .arg(days->viewport()->width());
        calendar->window()->close();
    }
    return faults;
}

} // namespace

class TestWindowLook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pageMenus_data();
    void pageMenus();
    void menuBarMenu();
    void invoiceContextMenu();
    void lineEditContextMenu();
    void fileDialogSidePanel();
    void calendarsShowTheWeek_data();
    void calendarsShowTheWeek();
    void columnsShowTheirText();

private:
    MainWindow &showPage(int row);

    QString m_databasePath;
    qint64 m_draft = 0;
    std::unique_ptr<MainWindow> m_window;
};

void TestWindowLook::initTestCase()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("window_look"));
    const qint64 customer = OfferFixture::addCustomer(db, QStringLiteral("Kranz"), QStringLiteral("K-1"));
    OfferFixture::addOfferLine(db, OfferFixture::addOffer(db, QStringLiteral("AN-1"), customer, "Kranz"), 1,
                               10000);
    // Issued this month, so the tax evaluation lists them: more rows than its table shows at once.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    for (int i = 1; i <= 14; ++i) {
        const qint64 id = InvoiceFixture::addDraft(db, QStringLiteral("ENTW-%1").arg(100 + i), customer,
                                                   i == 1 ? QStringLiteral("Abschlagsrechnung") : "Rechnung",
                                                   today, QStringLiteral("Tischlerei Kranz & Söhne GmbH"));
        InvoiceFixture::addLine(db, id, 1, 10000 * i);
        InvoiceFixture::mustExec(db, QStringLiteral("UPDATE tl_invoices SET invoice_date=? WHERE id=?"),
                                 {today, id});
        InvoiceFixture::issue(db, id, QStringLiteral("RE-2026-%1").arg(i, 6, 10, QLatin1Char('0')));
    }
    // A correction draft's code, longer than a plain draft's.
    InvoiceFixture::addLine(db, InvoiceFixture::addDraft(db, QStringLiteral("ENTW-28C015AB"), customer), 1,
                            500);
    // The newest row comes first and is marked: a draft, so "Zahlungen" cannot act.
    m_draft =
        InvoiceFixture::addDraft(db, QStringLiteral("ENTW-000001"), customer, QStringLiteral("Rechnung"),
                                 QDate::currentDate().addDays(30).toString(Qt::ISODate));
    InvoiceFixture::addLine(db, m_draft, 1, 10000);
    InvoiceFixture::mustExec(
        db,
        QStringLiteral("UPDATE tl_invoices SET customer_street='Weg 1',customer_zip='34117',"
                       "customer_city='Kassel' WHERE id=?"),
        {m_draft});
    m_databasePath = db.databaseName();
    m_window = std::make_unique<MainWindow>(m_databasePath);
    m_window->resize(1366, 768);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The incoming page makes its tables when the window is built.
    InvoiceFixture::mustExec(
        m_window->database,
        QStringLiteral("INSERT INTO tl_incoming_invoices(supplier_name,invoice_number,"
                       "invoice_date,due_date,net_cents,vat_rate_bp,vat_cents,gross_cents) "
                       "VALUES('Holz Brandt','E-7','2026-01-05','',10000,1900,1900,11900)"));
}

void TestWindowLook::init()
{
    TlTest::resetPrompts();
}

MainWindow &TestWindowLook::showPage(int row)
{
    m_window->navigation->setCurrentRow(row);
    QTest::qWait(20);
    return *m_window;
}

void TestWindowLook::pageMenus_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("enabledEntries");
    QTest::addColumn<QString>("disabledEntry");
    const QString more = QStringLiteral("Weitere Aktionen");
    QTest::newRow("partners") << int(TlRow::Partners) << more << true << QString();
    QTest::newRow("items") << int(TlRow::Items) << more << true << "Artikel löschen";
    QTest::newRow("offers") << int(TlRow::Offers) << more << true << "PDF mit Vorlage";
    QTest::newRow("invoices") << int(TlRow::Invoices) << more << true << "Zahlungen";
    QTest::newRow("payments") << int(TlRow::Payments) << more << true << QString();
    QTest::newRow("incoming") << int(TlRow::Incoming) << more << false << "Zahlungen verwalten";
    QTest::newRow("tax export") << int(TlRow::Tax) << "Export" << true << QString();
}

// The page menus with nothing marked (the invoice list marks its draft): the entry under the
// pointer is highlighted, the entries that cannot act are grey.
void TestWindowLook::pageMenus()
{
    QFETCH(int, row);
    QFETCH(QString, button);
    QFETCH(bool, enabledEntries);
    QFETCH(QString, disabledEntry);
    QWidget *page = showPage(row).pages->widget(row);
    QList<QAbstractButton *> buttons;
    for (QAbstractButton *candidate : page->findChildren<QAbstractButton *>())
        if (candidate->text() == button && candidate->isVisible())
            buttons << candidate;
    QCOMPARE(buttons.size(), 1);
    const MenuLook look =
        lookOfNextPopup([&] { QTest::mouseClick(buttons.first(), Qt::LeftButton); }, hoverFirstEnabled);
    QVERIFY(look.shown);
    if (enabledEntries)
        QVERIFY2(!look.chosen.isEmpty() && look.chosenBackground != look.plainBackground,
                 qPrintable(describe(look)));
    if (disabledEntry.isEmpty())
        return;
    QCOMPARE(look.disabledEntry, disabledEntry);
    QVERIFY2(greyed(look), qPrintable(describe(look)));
}

// The menu bar's menus take the window's menu rules as well.
void TestWindowLook::menuBarMenu()
{
    auto *bar = m_window->findChild<QMenuBar *>(QStringLiteral("lum_topmenu_v2"));
    QVERIFY(bar);
    QAction *file = bar->actions().value(0);
    QVERIFY(file && file->menu());
    const MenuLook look = lookOfNextPopup(
        [&] { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center()); },
        hoverFirstEnabled);
    QVERIFY(look.shown);
    QVERIFY2(!look.chosen.isEmpty() && look.chosenBackground != look.plainBackground,
             qPrintable(describe(look)));
    QVERIFY2(look.enabledInk < 100, qPrintable(describe(look)));
}

// The right click on an invoice, then the arrow key: the chosen entry is highlighted.
void TestWindowLook::invoiceContextMenu()
{
    QWidget *page = showPage(TlRow::Invoices).pages->widget(TlRow::Invoices);
    auto *table = page->findChild<QTableWidget *>(QStringLiteral("invoiceList"));
    QVERIFY(table && table->rowCount() > 0);
    const QPoint point = table->visualRect(table->model()->index(0, 1)).center();
    const MenuLook look = lookOfNextPopup(
        [&] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, point, table->viewport()->mapToGlobal(point));
            QApplication::sendEvent(table->viewport(), &event);
        },
        [](QMenu *menu) { QTest::keyClick(menu, Qt::Key_Down); });
    QVERIFY(look.shown);
    QCOMPARE(look.chosen, QStringLiteral("Entwurf löschen ..."));
    QVERIFY2(look.chosenBackground != look.plainBackground, qPrintable(describe(look)));
}

// The standard menu of a line edit: Undo and the like are grey while they cannot act.
void TestWindowLook::lineEditContextMenu()
{
    QWidget *page = showPage(TlRow::Invoices).pages->widget(TlRow::Invoices);
    QLineEdit *search = nullptr;
    for (QLineEdit *edit : page->findChildren<QLineEdit *>())
        if (edit->placeholderText().startsWith(QLatin1String("Entwurfscode")))
            search = edit;
    QVERIFY(search);
    // Some text, nothing selected: "Select All" can act, Undo, Cut and Copy cannot.
    search->setText(QStringLiteral("ENTW"));
    const QPoint point = search->rect().center();
    const MenuLook look = lookOfNextPopup(
        [&] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, point, search->mapToGlobal(point));
            QApplication::sendEvent(search, &event);
        },
        hoverFirstEnabled);
    search->clear();
    QVERIFY(look.shown);
    QVERIFY2(!look.chosen.isEmpty() && look.chosenBackground != look.plainBackground,
             qPrintable(describe(look)));
    QVERIFY2(greyed(look), qPrintable(describe(look)));
}

// Qt's own file dialog under the window keeps the readable colours of its place list.
void TestWindowLook::fileDialogSidePanel()
{
    QFileDialog dialog(m_window.get(), QStringLiteral("Datei wählen"), TlTest::environmentRoot());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *places = dialog.findChild<QListView *>(QStringLiteral("sidebar"));
    QVERIFY(places);
    QCoreApplication::processEvents();
    const QImage image = places->viewport()->grab().toImage();
    const QColor background = image.pixelColor(image.width() - 3, image.height() - 3);
    QVERIFY2(background.lightness() > 200, qPrintable(background.name()));
    // The entries' text stays dark on that light ground.
    QVERIFY(places->model()->rowCount() > 0);
    const QRect first = places->visualRect(places->model()->index(0, 0));
    QVERIFY2(darkest(image, first) < 120, qPrintable(QString::number(darkest(image, first))));
    dialog.close();

    // The program's own side bar keeps its dark ground.
    QWidget *sidebar = m_window->findChild<QWidget *>(QStringLiteral("sidebar"));
    QVERIFY(sidebar && sidebar->isVisible());
    const QImage bar = sidebar->grab().toImage();
    QCOMPARE(bar.pixelColor(bar.width() / 2, bar.height() - 2), QColor(QStringLiteral("#16263c")));
}

void TestWindowLook::calendarsShowTheWeek_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("fields");
    QTest::newRow("Zahlungen einer Rechnung") << "invoice payments" << 1;
    QTest::newRow("Zahlungen einer Eingangsrechnung") << "incoming payments" << 1;
    QTest::newRow("Rechnungsentwurf") << "draft" << 2;
    QTest::newRow("Rechnung ausstellen") << "issue" << 1;
    QTest::newRow("Angebot") << "offer" << 2;
    QTest::newRow("Angebot übernehmen") << "takeover" << 2;
    QTest::newRow("Eingangsrechnung") << "incoming editor" << 2;
    QTest::newRow("Steuerzeiträume") << "tax periods" << 1;
    QTest::newRow("Eingangsrechnungen, Zeitraum") << "incoming page" << 1;
    QTest::newRow("Steuerauswertung, Bezugsdatum") << "tax page" << 1;
}

// Every date field's calendar shows all seven days at its own size, under the window's style sheet.
void TestWindowLook::calendarsShowTheWeek()
{
    QFETCH(QString, way);
    QFETCH(int, fields);
    int checked = 0;
    QStringList faults;
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        dialog->show();
        if (QTest::qWaitForWindowExposed(dialog))
            faults << calendarFaults(dialog, &checked);
        return int(QDialog::Rejected);
    });
    const auto page = [this](int row) { return showPage(row).pages->widget(row); };
    // The pages have no meta-object of their own: found by name.
    const auto named = [this](const char *name) {
        return m_window->findChild<QWidget *>(QLatin1String(name));
    };
    auto *invoices = dynamic_cast<InvoiceManagerWidget *>(named("tolvanis_invoice_manager"));
    auto *offers = dynamic_cast<OfferManagerWidget *>(named("tolvanis_offer_manager"));
    auto *incoming = dynamic_cast<TlIncomingInvoicesWidget *>(named("tl_incoming_invoices"));
    QVERIFY(invoices && offers && incoming);
    if (way == QLatin1String("invoice payments")) {
        TlPaymentManagerDialog dialog(m_window->connectionName, m_draft, m_window.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        faults << calendarFaults(&dialog, &checked);
    } else if (way == QLatin1String("incoming payments")) {
        showPage(TlRow::Incoming);
        incoming->table->setCurrentCell(0, 0);
        manageIncomingPayments(incoming);
    } else if (way == QLatin1String("draft")) {
        editInvoiceDraft(invoices, true);
    } else if (way == QLatin1String("issue")) {
        showPage(TlRow::Invoices);
        issueInvoice(invoices);
    } else if (way == QLatin1String("offer")) {
        showPage(TlRow::Offers);
        editOffer(offers, true);
    } else if (way == QLatin1String("takeover")) {
        createDraftFromOffer(invoices);
    } else if (way == QLatin1String("incoming editor")) {
        showPage(TlRow::Incoming);
        TlTest::buttonByText(incoming, QStringLiteral("+ Eingangsrechnung erfassen"))->click();
    } else if (way == QLatin1String("tax periods")) {
        openTaxPeriodsWindow(m_window.get(), m_window->database);
    } else if (way == QLatin1String("incoming page")) {
        faults << calendarFaults(page(TlRow::Incoming), &checked);
    } else {
        faults << calendarFaults(page(TlRow::Tax), &checked);
    }
    TlPrompt::setDialogHandler(nullptr);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY2(checked == fields,
             qPrintable(QString::number(checked) + " " + TlTest::shownPrompts().join('\n')));
}

// At 1366 pixels the invoice list shows numbers and states whole, and the tax page's seven detail
// columns stand beside its panel, a cut text readable as its tooltip.
void TestWindowLook::columnsShowTheirText()
{
    QWidget *invoices = showPage(TlRow::Invoices).pages->widget(TlRow::Invoices);
    auto *list = invoices->findChild<QTableWidget *>(QStringLiteral("invoiceList"));
    QVERIFY(list && list->rowCount() == 16);
    const QFontMetrics metrics = list->fontMetrics();
    QStringList cut;
    for (int row = 0; row < list->rowCount(); ++row)
        for (int column : {1, 4}) {
            // The cells' padding of 8 pixels and the style's margin of 3 on each side.
            const QString text = list->item(row, column)->text();
            if (metrics.horizontalAdvance(text) + 22 > list->columnWidth(column))
                cut << text;
        }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
    QVERIFY(list->horizontalScrollBar()->maximum() == 0);

    QWidget *tax = showPage(TlRow::Tax).pages->widget(TlRow::Tax);
    auto *tabs = tax->findChild<QTabWidget *>();
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    QTableWidget *details = nullptr;
    for (QTableWidget *table : tax->findChildren<QTableWidget *>())
        if (table->columnCount() == 7)
            details = table;
    QVERIFY(details && details->isVisible());
    QTest::qWait(20);
    QVERIFY(details->rowCount() >= 12);
    QVERIFY(details->verticalScrollBar()->isVisible());
    QCOMPARE(details->horizontalScrollBar()->maximum(), 0);
    for (int column = 0; column < 7; ++column)
        QVERIFY(!details->isColumnHidden(column) && details->columnWidth(column) >= 75);

    // The basis column is the narrowest for its text: hovering it shows the whole text.
    const QModelIndex basis = details->model()->index(0, 6);
    const QString whole = basis.data().toString();
    QVERIFY(details->fontMetrics().horizontalAdvance(whole) + 22 > details->columnWidth(6));
    const QPoint point = details->visualRect(basis).center();
    QHelpEvent help(QEvent::ToolTip, point, details->viewport()->mapToGlobal(point));
    QApplication::sendEvent(details->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), whole);
    QToolTip::hideText();
}

// The window as on a 1366 × 768 laptop screen.
TL_TEST_MAIN_ON_SCREEN(TestWindowLook, QSize(1366, 768))
#include "tst_window_look.moc"
