// Every dialog of the program on a 1366 × 768 laptop screen, with the main window's look: it opens
// no larger than the screen, its layout fits, and its buttons are inside it. And the double click
// into the main lists opens what the lists promise.

#include "app/main_window.h"
#include "backup/ui/backup_page.h"
#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "datanorm/ui/dn_catalog_check_dialog.h"
#include "datanorm/ui/dn_catalog_manager.h"
#include "datanorm/ui/dn_central_groups_dialog.h"
#include "datanorm/ui/dn_changes_dialog.h"
#include "datanorm/ui/dn_check_details.h"
#include "datanorm/ui/dn_discount_groups.h"
#include "datanorm/ui/dn_price_check_dialog.h"
#include "datanorm/ui/dn_price_discount_check.h"
#include "datanorm/ui/dn_supplier_browser.h"
#include "datanorm/ui/dn_unit_group_check.h"
#include "datanorm/ui/dn_update_dialog.h"
#include "datanorm/ui/dn_wholesaler_browser.h"
#include "einvoice/ui/issue_precheck_dialog.h"
#include "einvoice/ui/xrechnung_export_page.h"
#include "forms/ui/data_field_dialog.h"
#include "forms/ui/designer_start.h"
#include "forms/ui/form_preview_page.h"
#include "imports/ui/baufaktura_import.h"
#include "imports/ui/csv_partner_import.h"
#include "imports/ui/excel_partner_import.h"
#include "incoming/ui/incoming_editor.h"
#include "incoming/ui/incoming_invoices_widget.h"
#include "incoming/ui/incoming_payments_dialog.h"
#include "masterdata/bank_accounts.h"
#include "masterdata/company_schema.h"
#include "masterdata/ui/company_settings_widget.h"
#include "masterdata/ui/document_texts_widget.h"
#include "masterdata/ui/item_editor.h"
#include "masterdata/ui/item_manager_widget.h"
#include "masterdata/ui/item_picker_dialog.h"
#include "masterdata/ui/partner_editor.h"
#include "masterdata/ui/partner_page.h"
#include "masterdata/ui/salutation_section.h"
#include "masterdata/ui/tax_periods_page.h"
#include "output/ui/document_browser.h"
#include "payments/ui/open_items_dialog.h"
#include "payments/ui/payment_manager_dialog.h"
#include "payments/ui/payment_overview_widget.h"
#include "sales/ui/document_view.h"
#include "sales/ui/draft_editor.h"
#include "sales/ui/invoice_manager_widget.h"
#include "sales/ui/issue_dialog.h"
#include "sales/ui/offer_editor.h"
#include "sales/ui/offer_manager_widget.h"
#include "sales/ui/offer_takeover.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/test_env.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QJsonObject>
#include <QLayout>
#include <QListWidget>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>

#include <functional>
#include <memory>

using namespace InvoiceFixture;

using Opener = std::function<void()>;
// QTest keeps column values by meta type, so a std::function can stand in a data row only when its
// type is declared here; the same goes for TableOf.
Q_DECLARE_METATYPE(Opener)
using TableOf = std::function<QTableWidget *()>;
Q_DECLARE_METATYPE(TableOf)

namespace {

// Used for the screen that the test program is started with and for the check in initTestCase. The
// start sizes in the rows are meant for this screen.
const QSize kLaptop(1366, 768);

// What a dialog looked like when it was shown.
struct Fit
{
    // The tests find the dialog of their row by this title.
    QString title;
    QSize start;   // before it was shown: what the dialog asked for
    QSize minimum; // what its layout needs
    QRect frame;   // on the screen, frame included
    // Texts of the buttons that lay outside, were squeezed or could scroll away; the test wants
    // this empty.
    QStringList cutButtons;
};

// Climbs from the widget to the dialog and looks for a scroll area on the way. The dialog itself
// is not examined, and a button placed straight on it has no parent in between, so the answer for
// it is false.
bool scrolls(const QWidget *widget, const QWidget *dialog)
{
    for (const QWidget *up = widget->parentWidget(); up && up != dialog; up = up->parentWidget())
        if (qobject_cast<const QAbstractScrollArea *>(up))
            return true;
    return false;
}

// Shows the dialog without running it, takes its measures and hides it again, so no event loop
// waits for an answer. The order matters: the requested size is read before show(), which may
// change it, and the rest after the events of showing have been handled and the layout has placed
// its widgets.
Fit measure(QDialog *dialog)
{
    Fit fit;
    fit.title = dialog->windowTitle();
    fit.start = dialog->size();
    dialog->show();
    QCoreApplication::processEvents();
    if (dialog->layout())
        dialog->layout()->activate();
    // The larger of the two in each direction: a hint of 500 × 300 and a set minimum of 400 × 350
    // give 500 × 350.
    fit.minimum = dialog->minimumSizeHint().expandedTo(dialog->minimumSize());
    fit.frame = dialog->frameGeometry();
    // Buttons inside a scrolled area move with it; every other one must be whole and inside. The
    // dialog's own OK and Cancel must never scroll out of view.
    const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        // Buttons that stay hidden while the dialog is open, such as those on a tab at the back,
        // have no position worth checking.
        if (!button->isVisibleTo(dialog))
            continue;
        if (scrolls(button, dialog)) {
            // A QDialogButtonBox is the direct parent of its buttons, which is how the dialog's
            // own ones are told from others in a scrolled area.
            if (qobject_cast<QDialogButtonBox *>(button->parentWidget()))
                fit.cutButtons << button->text() + QStringLiteral(" (scrolls)");
            continue;
        }
        // In the dialog's coordinates, so it can be compared with the dialog's rectangle. In a
        // dialog 700 high, a button of height 38 at 680 ends at 718 and is reported. One that lies
        // inside but is smaller than its minimum hint is reported too.
        const QRect area(button->mapTo(dialog, QPoint(0, 0)), button->size());
        if (!dialog->rect().contains(area) || button->height() < button->minimumSizeHint().height() ||
            button->width() < button->minimumSizeHint().width())
            fit.cutButtons << button->text();
    }
    dialog->hide();
    return fit;
}

// Double-clicks the first cell of that text as a mouse does; false when it is not on screen.
bool doubleClickCell(QTableWidget *table, const QString &text)
{
    // The text must be the whole cell; of several hits the first is used.
    const QList<QTableWidgetItem *> hits = table->findItems(text, Qt::MatchExactly);
    if (hits.isEmpty())
        return false;
    table->scrollToItem(hits.first());
    // The rectangle is in viewport coordinates, so the clicks go to the viewport and not to the
    // table. A centre outside it means that scrolling did not bring the cell into view.
    const QPoint center = table->visualItemRect(hits.first()).center();
    if (!table->viewport()->rect().contains(center))
        return false;
    // QTest's double click alone sends no first press, which the view needs.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, center);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, center);
    return true;
}

// Streams the values in the order of the columns declared in fitsTheLaptop_data: open, title,
// start.
void addRow(const char *name, const QString &title, const QSize &start, const Opener &open)
{
    QTest::newRow(name) << open << title << start;
}

// Takes the first table found below the page, so it suits pages where that one is the list.
QTableWidget *tableOf(QWidget *page)
{
    return page->findChild<QTableWidget *>();
}

// Marks the first row with a cell of that text.
bool markRow(QTableWidget *table, const QString &text)
{
    // Goes row by row and passes over cells without an item. Current cell and selection are both
    // set, so a page function finds the row whichever of the two it asks for.
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < table->columnCount(); ++column)
            if (table->item(row, column) && table->item(row, column)->text() == text) {
                table->setCurrentCell(row, column);
                table->selectRow(row);
                return true;
            }
    return false;
}

} // namespace

// One database and one main window serve all rows; they are made in initTestCase, and the window
// is released in cleanupTestCase. Dialogs that go through TlPrompt do not run: init installs a
// handler that measures them into m_fits and answers Rejected, and cleanup takes it away again.
// fitsTheLaptop checks the measures of the dialog named by its row, while the two double-click
// tests check which dialogs were opened. The texts that the rows look for have to be those that
// fillDatabase writes.
class TestDialogFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void fitsTheLaptop_data();
    void fitsTheLaptop();
    void doubleClickOpens_data();
    void doubleClickOpens();
    void doubleClickInDialogs_data();
    void doubleClickInDialogs();

private:
    // Writes the records that the dialogs need. It runs once, after the pages have made their
    // tables and before the window under test is built.
    void fillDatabase(QSqlDatabase db);
    // Selects the page in the navigation and lets the pending events run, so the page is up when
    // it is asked for.
    void showRow(int row);
    // Most pages have no meta object of their own, so findChild<T> would take any widget.
    template <typename T> T *page() const
    {
        // Returns the first match in the widget tree, or null when there is no such page. Callers
        // use the result straight away, so the page has to exist by then.
        const QList<QWidget *> widgets = m_window->findChildren<QWidget *>();
        for (QWidget *widget : widgets)
            if (auto *found = dynamic_cast<T *>(widget))
                return found;
        return nullptr;
    }
    QComboBox *supplierBox();

    // The database file behind both windows; the backup dialog is opened for it too.
    QString m_path;
    std::unique_ptr<MainWindow> m_window;
    // Filled by the dialog handlers in the order of measuring, and emptied by init.
    QList<Fit> m_fits;
    // Row ids of the records from fillDatabase, 0 until it has run; openers pass some of them on
    // to the dialogs.
    qint64 m_customer = 0;
    qint64 m_supplier = 0;
    qint64 m_draft = 0;
    qint64 m_issued = 0;
    qint64 m_incoming = 0;
};

void TestDialogFit::initTestCase()
{
    // A skip in initTestCase leaves out the tests of the whole class. On a larger screen the
    // limits would be wider and prove nothing about the laptop.
    if (QGuiApplication::primaryScreen()->availableGeometry().size() != kLaptop)
        QSKIP("needs the 1366 × 768 screen that the offscreen platform is given here");
    QSqlDatabase db = freshDatabase(QStringLiteral("dialog_fit"));
    m_path = db.databaseName();
    {
        // A first window makes the schemas of every page.
        MainWindow first(m_path);
        // Goes through every page once, because fillDatabase writes into tables that the pages
        // make. This window is destroyed at the end of the block, before the data comes in.
        for (int row = 0; row < first.navigation->count(); ++row)
            first.navigation->setCurrentRow(row);
    }
    fillDatabase(db);
    // Made after the data, so that its pages find the records when they load.
    m_window = std::make_unique<MainWindow>(m_path);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestDialogFit::fillDatabase(QSqlDatabase db)
{
    QString error;
    QVERIFY2(ensureCompanySchema(db, &error), qPrintable(error));
    mustExec(db,
             QStringLiteral("INSERT INTO business_partners(name,customer_number,street,zip,city,is_customer,"
                            "is_supplier) VALUES('Bäckerei Hoffmann GmbH','K-1001','Hauptstraße 12','79098',"
                            "'Freiburg',1,0)"));
    // last_insert_rowid() belongs to the connection and its latest insert, so it is read before
    // anything else is written.
    m_customer = TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    // Only a supplier: the DATANORM and incoming records refer to this partner, the sales records
    // to the customer above.
    mustExec(db, QStringLiteral("INSERT INTO business_partners(name,street,zip,city,is_customer,is_supplier) "
                                "VALUES('Holz Brandt KG','Sägewerk 3','34117','Kassel',0,1)"));
    m_supplier = TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();

    // Due far ahead: the issue dialog opens only for a draft that is not overdue today.
    m_draft = addDraft(db, QStringLiteral("ENTW-000001"), m_customer, QStringLiteral("Rechnung"),
                       QStringLiteral("2099-12-31"), QStringLiteral("Bäckerei Hoffmann GmbH"));
    mustExec(db,
             QStringLiteral("UPDATE tl_invoices SET customer_street='Hauptstraße 12',customer_zip='79098',"
                            "customer_city='Freiburg' WHERE id=?"),
             {m_draft});
    addLine(db, m_draft, 1, 12500);
    m_issued = addDraft(db, QStringLiteral("ENTW-000002"), m_customer, QStringLiteral("Rechnung"),
                        QStringLiteral("2026-01-31"), QStringLiteral("Bäckerei Hoffmann GmbH"));
    addLine(db, m_issued, 1, 10000);
    // Seller and customer details go in while the invoice is still a draft; issue() below is then
    // given the number that the rows look for.
    mustExec(db,
             QStringLiteral("UPDATE tl_invoices SET seller_name='Tischlerei Kranz GmbH',seller_street="
                            "'Werkstattweg 12',seller_zip='99084',seller_city='Erfurt',seller_tax_id="
                            "'151/123/45678',customer_street='Hauptstraße 12',customer_zip='79098',"
                            "customer_city='Freiburg' WHERE id=?"),
             {m_issued});
    issue(db, m_issued, QStringLiteral("RE-2026-000001"));
    // 5000 against a line of 10000 leaves the invoice partly open, so it serves the open items and
    // the payments journal alike.
    pay(db, m_issued, 5000);

    mustExec(
        db,
        QStringLiteral("INSERT INTO tl_offers(offer_number,partner_id,offer_date,valid_until,customer_name,"
                       "customer_street,customer_zip,customer_city) VALUES('ANG-2026-0001',?,'2026-03-02',"
                       "'2026-04-01','Bäckerei Hoffmann GmbH','Hauptstraße 12','79098','Freiburg')"),
        {m_customer});
    const qint64 offer = TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    // Two hours at 4500 cents make 9000 cents net without a discount; 1900 basis points are 19 %
    // tax, so 1710 cents come on top.
    mustExec(db,
             QStringLiteral("INSERT INTO tl_offer_lines(offer_id,position,sku,description,unit,quantity,"
                            "unit_price_cents,discount_bp,tax_bp,source) VALUES(?,1,'A-1','Leistung','Std',2,"
                            "4500,0,1900,'frei')"),
             {offer});

    mustExec(db, QStringLiteral("INSERT INTO items(sku,description,item_type,active,tax_basis_points,unit,"
                                "purchase_price_cents,net_price_cents) VALUES('ART-77','Eckventil 1/2 Zoll',"
                                "'article',1,1900,'Stk',1050,1990)"));

    // The amounts fit together: 1900 basis points of 10000 are 1900, which makes 11900 gross. The
    // invoice number is the cell that the incoming rows look for.
    mustExec(db,
             QStringLiteral("INSERT INTO tl_incoming_invoices(supplier_name,supplier_id,invoice_number,"
                            "invoice_date,due_date,net_cents,vat_rate_bp,vat_cents,gross_cents,file_path) "
                            "VALUES('Holz Brandt KG',?,'HB-4711','2026-02-03','2026-03-03',10000,1900,1900,"
                            "11900,'')"),
             {m_supplier});
    m_incoming = TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();

    // The name of the bank is the cell that the double-click row for the bank accounts looks for.
    QVERIFY2(saveBankAccount(db,
                             {-1, QStringLiteral("Commerzbank"), QString(),
                              QStringLiteral("DE89370400440532013000"), QStringLiteral("COBADEFFXXX"), true},
                             nullptr, &error),
             qPrintable(error));

    // Filed under the supplier's id, because the catalogue dialogs are opened for that supplier.
    // M50X is the article that the details, the price check and the double click in the catalogue
    // ask for.
    mustExec(
        db,
        QStringLiteral("INSERT INTO datanorm_catalog(supplier_id,supplier_sku,description,unit,raw_price,"
                       "price_cents,discount_group_raw,raw_record,description_extra,group_code,"
                       "matchcode,price_group_raw,source_file) VALUES(?,'M50X','Muffe 50 mm','Stk',"
                       "'1590',1590,'RG1','','','','MC-M50X','PG','k.001')"),
        {m_supplier});
}

// QTest calls this before every data row as well, so each one starts with an empty m_fits and this
// handler, even after a row that installed its own.
void TestDialogFit::init()
{
    TlTest::resetPrompts();
    m_fits.clear();
    // Takes the place of running the dialog: it is measured and reported as cancelled, so the
    // function that opened it goes on at once without a user.
    TlPrompt::setDialogHandler([this](QDialog *dialog) {
        m_fits << measure(dialog);
        return int(QDialog::Rejected);
    });
}

void TestDialogFit::cleanup()
{
    // The handler holds this and, in doubleClickInDialogs, references to locals of the test
    // function, so it must not outlive the test.
    TlPrompt::setDialogHandler({});
}

void TestDialogFit::cleanupTestCase()
{
    // Widgets have to go while the application object still exists; releasing the window here does
    // not depend on when the test object is destroyed.
    m_window.reset();
}

void TestDialogFit::showRow(int row)
{
    m_window->navigation->setCurrentRow(row);
    QCoreApplication::processEvents();
}

QComboBox *TestDialogFit::supplierBox()
{
    // Serves as the supplier choice that several dialogs take. It is made on first use, found
    // again by its object name and belongs to the window, which deletes it. The entry carries the
    // supplier's id as data, and its text is the name that appears in the dialog titles.
    auto *box = m_window->findChild<QComboBox *>(QStringLiteral("tl_test_supplier_box"));
    if (!box) {
        box = new QComboBox(m_window.get());
        box->setObjectName(QStringLiteral("tl_test_supplier_box"));
        box->addItem(QStringLiteral("Holz Brandt KG"), int(m_supplier));
        box->hide();
    }
    return box;
}

void TestDialogFit::fitsTheLaptop_data()
{
    QTest::addColumn<Opener>("open");
    QTest::addColumn<QString>("title");
    // The size it is made for where the screen has room; not checked when empty.
    QTest::addColumn<QSize>("start");

    // Shows the page before fetching it, so a row works whatever page the previous row left open.
    auto invoices = [this] {
        showRow(TlRow::Invoices);
        return page<InvoiceManagerWidget>();
    };
    auto markInvoice = [this, invoices](const QString &text) {
        // The list is reloaded before the row is marked, so the mark is set on what the database
        // holds now and is not lost to a later reload.
        InvoiceManagerWidget *list = invoices();
        reloadInvoiceList(list);
        QVERIFY(markRow(list->invoiceTable(), text));
    };
    auto issueAs = [this, markInvoice](int kind) {
        markInvoice(QStringLiteral("ENTW-000001"));
        // Replaces the handler of init for this row: the kind is set before the dialog is
        // measured, so that the layout for that kind is what gets checked. 0, 1 and 2 are
        // positions in the kind box, in the order of the three rows below.
        TlPrompt::setDialogHandler([this, kind](QDialog *dialog) {
            if (auto *box = dialog->findChild<QComboBox *>(QLatin1String(IssueDialogNames::Kind)))
                box->setCurrentIndex(kind);
            m_fits << measure(dialog);
            return int(QDialog::Rejected);
        });
        issueInvoice(page<InvoiceManagerWidget>());
    };
    const QString issueTitle = QStringLiteral("Ausstellerangaben pruefen – Rechnung endgueltig ausstellen");
    // The openers run after this function has returned, so they capture the helpers by value;
    // references to them would be dangling by then.
    addRow("issue dialog, Rechnung", issueTitle, {760, 718}, [=] { issueAs(0); });
    addRow("issue dialog, Abschlagsrechnung", issueTitle, {760, 718}, [=] { issueAs(1); });
    addRow("issue dialog, Schlussrechnung", issueTitle, {760, 718}, [=] { issueAs(2); });
    // {} makes an invalid QSize, which switches off the comparison of the start size.
    addRow("invoice draft editor", "Rechnungsentwurf", {}, [=] {
        markInvoice(QStringLiteral("ENTW-000001"));
        editInvoiceDraft(page<InvoiceManagerWidget>(), false);
    });
    addRow("draft long text", "Positionstext", {}, [=] {
        QString text = QStringLiteral("Zeile");
        editLongText(invoices(), text, QStringLiteral("Positionstext"));
    });
    addRow("document view", "Beleg: RE-2026-000001", {}, [=] {
        markInvoice(QStringLiteral("RE-2026-000001"));
        showInvoiceDocument(page<InvoiceManagerWidget>());
    });
    addRow("full item text", "Vollständiger Artikeltext", {}, [=] {
        markInvoice(QStringLiteral("RE-2026-000001"));
        // The long text opens from the document view's lines.
        TlPrompt::setDialogHandler([this](QDialog *dialog) {
            if (dialog->windowTitle().startsWith(QStringLiteral("Beleg: "))) {
                dialog->show();
                showFullItemText(dialog->findChild<QTableWidget *>(), 0);
                dialog->hide();
            }
            m_fits << measure(dialog);
            return int(QDialog::Rejected);
        });
        showInvoiceDocument(page<InvoiceManagerWidget>());
    });
    addRow("XRechnung findings", "XRechnung: Angaben prüfen", {}, [=] {
        // Only the connection and the locale are filled in; the rest stays at its defaults, and
        // the row expects the findings dialog for such an input.
        XRechnungPrecheckInput input;
        input.connection_name = m_window->connectionName;
        input.locale = germanLocale();
        EInvoiceExportData kept;
        precheckXRechnungAtIssue(input, invoices(), kept, false);
    });
    addRow("XRechnung buyer data", "XRechnung: Empfängerdaten und Käuferreferenz", {}, [=] {
        markInvoice(QStringLiteral("RE-2026-000001"));
        exportXRechnungTest(page<InvoiceManagerWidget>(), 0);
    });
    addRow("offer to draft", "Angebot als Rechnungsentwurf übernehmen", {},
           [=] { createDraftFromOffer(invoices()); });
    addRow("invoice payments", "Zahlungseingänge und offene Posten", {}, [=] {
        markInvoice(QStringLiteral("RE-2026-000001"));
        openInvoicePayments(page<InvoiceManagerWidget>());
    });

    auto offers = [this] {
        showRow(TlRow::Offers);
        OfferManagerWidget *list = page<OfferManagerWidget>();
        reloadOfferList(list);
        return list;
    };
    addRow("offer editor", "Angebot", {}, [=] {
        OfferManagerWidget *list = offers();
        QVERIFY(markRow(list->offerTable(), QStringLiteral("ANG-2026-0001")));
        editOffer(list, false);
    });
    addRow("offer line", "Angebotsposition – mehrzeiliger Artikeltext", {800, 610}, [=] {
        OfferLine line;
        line.description = QStringLiteral("Leistung");
        editOfferLine(offers(), offerDatabase(page<OfferManagerWidget>()), line);
    });

    addRow("partner editor", "Geschäftspartner bearbeiten", {}, [=] {
        showRow(TlRow::Partners);
        reloadPartnerList(m_window.get());
        QVERIFY(markRow(m_window->partnerTable, QStringLiteral("Bäckerei Hoffmann GmbH")));
        editBusinessPartner(m_window.get(), false);
    });
    addRow("invoice salutation", "Briefanrede für Bäckerei Hoffmann GmbH", {},
           [=] { editInvoiceSalutation(invoices(), m_window->database, m_draft); });

    auto items = [this] {
        showRow(TlRow::Items);
        ItemManagerWidget *list = page<ItemManagerWidget>();
        list->reloadItemList();
        return list;
    };
    addRow("item editor", "Artikel / Leistung bearbeiten", {}, [=] {
        ItemManagerWidget *list = items();
        QVERIFY(markRow(tableOf(list), QStringLiteral("ART-77")));
        editItem(list, false);
    });
    addRow("article picker", "Artikel übernehmen: eigener Stamm / DATANORM", {}, [=] {
        ArticlePick pick;
        pickArticle(items(), m_window->database, pick, QString());
    });

    addRow("DATANORM catalogue manager", "DATANORM – Lieferantenkataloge verwalten", {1050, 718},
           [=] { showCatalogManager(items(), m_window->database); });
    addRow("DATANORM changes", "DATANORM-Änderungen prüfen", {},
           [=] { TlDnChanges0966::show(items(), m_window->database); });
    addRow("DATANORM update", "DATANORM aktualisieren", {},
           [=] { TlDnApply0967::show(items(), m_window->database); });
    addRow("wholesaler browser", "Großhändlerartikel | DATANORM-Katalog", {},
           [=] { showWholesalerBrowser(items(), m_window->database); });
    addRow("supplier browser", "Lieferantenkatalog – Holz Brandt KG", {1346, 718},
           [=] { showSupplierCatalog(supplierBox(), items(), m_window->database); });
    addRow("article details", "Artikel M50X", {}, [=] {
        // A table of one cell takes the part of the catalogue list. The call names no article, so
        // the number has to come from this table: it is set as text and as user data, and its cell
        // is made current.
        QTableWidget table(1, 1);
        auto *cell = new QTableWidgetItem(QStringLiteral("M50X"));
        cell->setData(Qt::UserRole, QStringLiteral("M50X"));
        table.setItem(0, 0, cell);
        table.setCurrentCell(0, 0);
        showDnArticleDetails(&table, items(), m_window->database, int(m_supplier));
    });
    addRow("discount groups", "Rabattgruppen – Holz Brandt KG", {},
           [=] { showDiscountGroups(supplierBox(), items(), m_window->database); });
    addRow("catalogue check", "DATANORM-Katalogpruefung", {},
           [=] { showCatalogCheck(supplierBox(), items(), m_window->database); });
    addRow("check details", "DATANORM-Pruefdetails – Holz Brandt KG", {},
           [=] { showCheckDetails(items(), supplierBox(), m_window->database, int(m_supplier)); });
    addRow("price check", "DATANORM-Artikelpruefung: M50X", {}, [=] {
        // The dialog's title contains the article number, but the call does not pass one. The
        // answer to the question for it has to be waiting before the call.
        TlPrompt::queueAnswer(QStringLiteral("M50X"));
        showPriceCheck(items(), m_window->database, int(m_supplier), supplierBox());
    });
    addRow("unit and group check", "DATANORM – Einheiten- und Warengruppenprüfung – Holz Brandt KG", {}, [=] {
        showUnitGroupCheck(items(), supplierBox(), m_window->database, int(m_supplier), germanLocale());
    });
    addRow("price basis sample", "DATANORM – Preisbasis-Stichprobe – Holz Brandt KG", {},
           [=] { showPriceBasisSample(items(), supplierBox(), m_window->database, int(m_supplier)); });
    addRow("central item groups", "Zentrale Warengruppen", {1240, 718},
           [=] { showCentralItemGroups(m_window->database, items(), int(m_supplier)); });
    addRow("price and discount check", "DATANORM | Preis- und Rabattpruefung", {},
           [=] { showPriceDiscountCheck(m_window.get(), m_window->database); });

    addRow("open items", "Offene Posten und Zahlungserinnerung (Vorschau)", {}, [=] {
        showRow(TlRow::Payments);
        TlPaymentOverviewWidget *journal = page<TlPaymentOverviewWidget>();
        showOpenItemsDialog(journal, m_window->connectionName);
    });
    addRow("incoming editor", "Eingangsrechnung bearbeiten", {}, [=] {
        showRow(TlRow::Incoming);
        editIncomingInvoice(page<TlIncomingInvoicesWidget>(), int(m_incoming));
    });
    addRow("incoming payments", "Zahlungen · HB-4711", {}, [=] {
        showRow(TlRow::Incoming);
        TlIncomingInvoicesWidget *list = page<TlIncomingInvoicesWidget>();
        // The payments dialog is opened for the marked invoice, unlike the editor in the row
        // above, which is given the id.
        list->reloadIncomingInvoices();
        QVERIFY(markRow(list->table, QStringLiteral("HB-4711")));
        manageIncomingPayments(list);
    });

    addRow("document texts", "Einstellungen – Dokumenttexte", {},
           [=] { openDocumentTextsWindow(m_window.get()); });
    addRow("tax periods", "Lumetta | Besteuerungsart und Zeitraeume", {},
           [=] { openTaxPeriodsWindow(m_window.get(), m_window->database); });
    addRow("bank account", "Bankverbindung", {640, 320}, [=] {
        showRow(TlRow::Settings);
        page<TlCompanySettingsWidget>()->editBankAccount(true);
    });
    addRow("backup", "Tolvanis | Datensicherung", {}, [=] { openBackupDialog(m_window.get(), m_path); });
    addRow("document browser", "Tolvanis | PDF- und XML-Dateien", {},
           [=] { showDocumentBrowser(m_window.get(), false); });
    addRow("form designer", "DIN-A4-Formulardesigner", {1190, 718}, [=] { runFormDesigner(m_window.get()); });
    addRow("form preview", "Rechnungsformular als Vorschau", {},
           [=] { showFormPreview(m_window.get(), m_window->database); });
    addRow("data field check", "Formularfelder und Rechnungsdaten pruefen", {}, [=] {
        // Only the number is set, so the check runs with the other invoice fields at their
        // defaults.
        FormInvoiceData data;
        data.number = QStringLiteral("RE-2026-000001");
        showDataFieldCheck(m_window.get(), m_window->database, data, QJsonObject());
    });
    addRow("Baufaktura import", "Huonker BauFaktura · Adressen importieren", {}, [=] {
        // The import dialogs are built here and run through TlPrompt::execDialog, so they reach
        // the same handler as those that a function opens. As locals they are gone when the opener
        // returns.
        TlBaufakturaImport dialog(m_window->database, m_window.get());
        TlPrompt::execDialog(&dialog);
    });
    addRow("CSV import", "CSV-Stammdatenimport | Lumetta", {}, [=] {
        TlCsvPartnerImport dialog(m_window->database, m_window.get());
        TlPrompt::execDialog(&dialog);
    });
    addRow("Excel import", "Excel-Stammdaten importieren | Lumetta", {}, [=] {
        TlExcelPartnerImport dialog(m_window->database, m_window.get());
        TlPrompt::execDialog(&dialog);
    });
}

void TestDialogFit::fitsTheLaptop()
{
    QFETCH(Opener, open);
    QFETCH(QString, title);
    QFETCH(QSize, start);

    // Returns once the handler has dealt with the dialogs, so m_fits is complete for the search
    // below.
    open();
    // A dialog may ask something first (the form designer how to begin): take the one of the row.
    const auto found = std::find_if(m_fits.cbegin(), m_fits.cend(),
                                    [&title](const Fit &fit) { return fit.title.startsWith(title); });
    // With no match, the log of shown prompts tells what came up instead.
    QVERIFY2(found != m_fits.cend(), qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
    const Fit fit = *found;

    // Three limits are checked: the smallest size the layout accepts, the size asked for and the
    // place on the screen. The last one is not covered by the others: a frame at y = 10 with a
    // height of 760 is lower than the screen, but it ends at 770 and fails at 768.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize room = TlWindowSize::roomFor(m_window.get());
    QVERIFY2(fit.minimum.width() <= room.width() && fit.minimum.height() <= room.height(),
             qPrintable(QStringLiteral("needs %1 × %2").arg(fit.minimum.width()).arg(fit.minimum.height())));
    QVERIFY2(fit.start.width() <= room.width() && fit.start.height() <= room.height(),
             qPrintable(QStringLiteral("starts %1 × %2").arg(fit.start.width()).arg(fit.start.height())));
    QVERIFY2(screen.contains(fit.frame), qPrintable(QStringLiteral("%1,%2 %3 × %4")
                                                        .arg(fit.frame.x())
                                                        .arg(fit.frame.y())
                                                        .arg(fit.frame.width())
                                                        .arg(fit.frame.height())));
    QVERIFY2(fit.cutButtons.isEmpty(), qPrintable(fit.cutButtons.join(QStringLiteral(", "))));
    if (start.isValid())
        QCOMPARE(fit.start, start);
}

void TestDialogFit::doubleClickOpens_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<TableOf>("tableOf");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("title");

    // The table is given as a function, because the page is looked up only after doubleClickOpens
    // has shown its navigation row.
    QTest::newRow("invoice list") << int(TlRow::Invoices)
                                  << TableOf([this] { return page<InvoiceManagerWidget>()->invoiceTable(); })
                                  << "RE-2026-000001"
                                  << "Beleg: RE-2026-000001";
    QTest::newRow("offer list") << int(TlRow::Offers)
                                << TableOf([this] { return page<OfferManagerWidget>()->offerTable(); })
                                << "ANG-2026-0001"
                                << "Angebot bearbeiten";
    QTest::newRow("item page") << int(TlRow::Items)
                               << TableOf([this] { return tableOf(page<ItemManagerWidget>()); }) << "ART-77"
                               << "Artikel / Leistung bearbeiten";
    QTest::newRow("partner page") << int(TlRow::Partners)
                                  << TableOf([this] { return m_window->partnerTable; })
                                  << "Bäckerei Hoffmann GmbH"
                                  << "Geschäftspartner bearbeiten";
    QTest::newRow("incoming list") << int(TlRow::Incoming)
                                   << TableOf([this] { return page<TlIncomingInvoicesWidget>()->table; })
                                   << "HB-4711"
                                   << "Eingangsrechnung bearbeiten";
    QTest::newRow("bank accounts") << int(TlRow::Settings) << TableOf([this] {
        auto *table = m_window->findChild<QTableWidget *>(QStringLiteral("tl_bank_accounts_table"));
        auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tl_company_tabs"));
        // The table lies on one of the settings tabs. The tab that contains it is brought to the
        // front, because the test wants a visible table and clicks into it.
        for (int tab = 0; tab < tabs->count(); ++tab)
            if (tabs->widget(tab)->isAncestorOf(table))
                tabs->setCurrentIndex(tab);
        return table;
    }) << "Commerzbank"
                                   << "Bankverbindung bearbeiten";
    // The journal is searched by the number of the invoice, which is there because fillDatabase
    // entered a payment for it.
    QTest::newRow("payments journal")
        << int(TlRow::Payments) << TableOf([this] { return page<TlPaymentOverviewWidget>()->journalTable(); })
        << "RE-2026-000001"
        << "Zahlungseingänge und offene Posten";
}

void TestDialogFit::doubleClickOpens()
{
    QFETCH(int, row);
    QFETCH(TableOf, tableOf);
    QFETCH(QString, cell);
    QFETCH(QString, title);

    showRow(row);
    QTableWidget *table = tableOf();
    QVERIFY(table && table->isVisible());
    QVERIFY(doubleClickCell(table, cell));
    // The list has to match as a whole, so a double click that opens nothing, a further dialog or
    // the same one twice fails.
    QStringList dialogs;
    for (const Fit &fit : std::as_const(m_fits))
        dialogs << fit.title;
    QCOMPARE(dialogs, QStringList{title});
    QVERIFY(TlTest::wasShown(QStringLiteral("dialog"), title));
}

void TestDialogFit::doubleClickInDialogs_data()
{
    // outer begins the title of the dialog that holds the list; title is that of the dialog which
    // the double click must open.
    QTest::addColumn<Opener>("open");
    QTest::addColumn<QString>("outer");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("title");

    QTest::newRow("document view line") << Opener([this] {
        showRow(TlRow::Invoices);
        QVERIFY(markRow(page<InvoiceManagerWidget>()->invoiceTable(), QStringLiteral("RE-2026-000001")));
        showInvoiceDocument(page<InvoiceManagerWidget>());
    }) << "Beleg: RE-2026-000001"
                                        << "Leistung 1"
                                        << "Vollständiger Artikeltext";
    QTest::newRow("draft editor line") << Opener([this] {
        showRow(TlRow::Invoices);
        QVERIFY(markRow(page<InvoiceManagerWidget>()->invoiceTable(), QStringLiteral("ENTW-000001")));
        editInvoiceDraft(page<InvoiceManagerWidget>(), false);
    }) << "Rechnungsentwurf"
                                       << "Leistung 1"
                                       << "Artikeltext der Rechnungsposition";
    QTest::newRow("offer editor line") << Opener([this] {
        showRow(TlRow::Offers);
        QVERIFY(markRow(page<OfferManagerWidget>()->offerTable(), QStringLiteral("ANG-2026-0001")));
        editOffer(page<OfferManagerWidget>(), false);
    }) << "Angebot bearbeiten"
                                       << "Leistung"
                                       << "Angebotsposition – mehrzeiliger Artikeltext";
    QTest::newRow("supplier catalogue article")
        << Opener([this] { showSupplierCatalog(supplierBox(), m_window.get(), m_window->database); })
        << "Lieferantenkatalog – Holz Brandt KG"
        << "M50X"
        << "Artikel M50X";
}

void TestDialogFit::doubleClickInDialogs()
{
    QFETCH(Opener, open);
    QFETCH(QString, outer);
    QFETCH(QString, cell);
    QFETCH(QString, title);

    bool clicked = false;
    // Handles two dialogs in turn. The outer one is shown and double-clicked but not measured. The
    // click opens the inner one, which calls this handler again while the first call is still
    // running, takes the other branch and lands in m_fits.
    TlPrompt::setDialogHandler([&](QDialog *dialog) -> int {
        if (dialog->windowTitle().startsWith(outer)) {
            dialog->show();
            QCoreApplication::processEvents();
            QTableWidget *table = nullptr;
            // A dialog may have several tables, so a visible one that holds the cell is looked
            // for; with more than one match the last is used.
            for (QTableWidget *candidate : dialog->findChildren<QTableWidget *>())
                if (candidate->isVisible() && !candidate->findItems(cell, Qt::MatchExactly).isEmpty())
                    table = candidate;
            // Stays false when no table had the cell or the cell could not be scrolled into view;
            // the check after open() then fails with the log of prompts.
            clicked = table && doubleClickCell(table, cell);
            dialog->hide();
        } else {
            m_fits << measure(dialog);
        }
        return int(QDialog::Rejected);
    });
    open();
    QVERIFY2(clicked, qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
    QStringList dialogs;
    for (const Fit &fit : std::as_const(m_fits))
        dialogs << fit.title;
    // The outer dialog is not recorded, so the inner one must be the only entry.
    QCOMPARE(dialogs, QStringList{title});
}

// Starts the test with a screen of this size, the same constant that initTestCase compares with.
TL_TEST_MAIN_ON_SCREEN(TestDialogFit, kLaptop)

#include "tst_dialog_fit.moc"
