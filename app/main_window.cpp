/*
 * Builds the main window: a sidebar with the navigation, a stack of nine pages, the menus and
 * title bar around them, and the feature widgets inside the pages. The constructor runs the build
 * steps in order and passes their shared pointers along in a WindowFrame. Navigation row, page
 * index and pageTexts index are the same number, and much of the code relies on that. The shell is
 * built before the database connection is opened, so a failed open still leaves a window that can
 * explain the error. The feature widgets share that connection, and the destructor deletes them
 * before removing it.
 */
#include "app/main_window.h"

#include "app/button_colors.h"
#include "app/database_setup.h"
#include "app/details_panel.h"
#include "app/manage_panel.h"
#include "app/title_bar.h"
#include "app/top_menu.h"
#include "app/ui_refinement.h"
#include "backup/ui/backup_page.h"
#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "datanorm/dn_run_log.h"
#include "datanorm/ui/dn_price_discount_check.h"
#include "incoming/ui/incoming_invoices_widget.h"
#include "masterdata/ui/company_settings_widget.h"
#include "masterdata/ui/document_texts_widget.h"
#include "masterdata/ui/item_manager_widget.h"
#include "masterdata/ui/partner_page.h"
#include "masterdata/ui/turnover_dialog.h"
#include "payments/ui/payment_overview_widget.h"
#include "payments/ui/tax_overview_widget.h"
#include "sales/ui/invoice_manager_widget.h"
#include "sales/ui/offer_manager_widget.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QSqlError>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// The version also stands in brandCaption, in the window title and in the status bar label; the
// four literals have to be changed together.
const QString versionText = QStringLiteral("0.10.0");
const QString brandCaption = QStringLiteral("Lumetta\nVersion 0.10.0");

// The texts are UTF-8 and pass through QString::fromUtf8 before use. The navigation text is more
// than a label: showInvoicesFirst finds its rows by the texts "Übersicht" and "Rechnungen", so
// renaming one of them here means renaming it there.
struct PageText
{
    const char *navigation;
    const char *title;
    const char *description;
};

// Row i shows page i.
const PageText pageTexts[] = {
    {"Übersicht", "Dashboard", "Willkommen bei Tolvanis!"},
    {"Kunden & Lieferanten", "Kunden- und Lieferantenverwaltung",
     "Verwalte Geschäftspartner, Kontakte, E-Rechnungsdaten sowie Zahlungs- und Rabattkonditionen."},
    {"Artikel & Leistungen", "Artikel und Leistungen",
     "Artikel und Leistungen erfassen, suchen und mit Netto-Einkaufs- und Verkaufspreisen kalkulieren."},
    {"Angebote", "Angebote", "Angebote erfassen, bearbeiten und mit Kunden sowie Artikeln verknüpfen."},
    {"Rechnungen", "Rechnungen", "Rechnungsentwuerfe pruefen, ausstellen und als PDF speichern."},
    {"Zahlungen", "Zahlungen", "Zahlungseingänge aller ausgestellten Rechnungen im Überblick."},
    {"Einstellungen", "Einstellungen", "Hier entstehen Firmenprofil, Vorlagen und Datensicherung."},
    {"Eingangsrechnungen", "Eingangsrechnungen",
     "Lieferantenbelege erfassen, ablegen und Zahlung sowie Vorsteuer im Blick behalten."},
    {"Steuerauswertung", "Umsatzsteuer / Vorsteuer",
     "Vorläufige Steuerauswertung mit Soll- und Istversteuerung."},
};

// 'Segoe UI' exists on Windows only; elsewhere the metric-compatible families stand in.
const QString fontFamilies = QStringLiteral("'Segoe UI', 'Liberation Sans', 'Carlito', 'DejaVu Sans'");

// Many rules select by object name, so a name set in code and its selector here have to change
// together. The details panel depends on this: invoiceDetails, invoiceNumber and invoicePrimary
// are the names attachDetailsPanel gives to its widgets. The %1 in the first rule is filled with
// the font families.
QString windowStyleSheet()
{
    return QStringLiteral(R"(
QMainWindow, QWidget { background:#f7f9fc; color:#1f2937; font-family:%1; font-size:14px; }
QMenu { background:white; color:#192c46; border:1px solid #bdcbdc; padding:6px; }
QMenu::item { padding:8px 30px 8px 24px; min-width:165px; }
QMenu::item:selected { background:#e4edf8; color:#16263c; }
QMenu::item:disabled { color:#a3adba; }
QMenu::item:disabled:selected { background:transparent; color:#a3adba; }
QMenu::separator { height:1px; background:#d8e1eb; margin:5px 9px; }
QWidget#sidebar[tl_side_bar="true"], QWidget#brandHeader { background:#16263c; }
QLabel#brandTitle { background:transparent; color:white; font-size:13px; font-weight:600; }
QLabel#brandImage { background:transparent; color:white; font-weight:800; font-size:18px; }
QListWidget#navigation { background:#16263c; color:#dce6f1; border:none; outline:none; padding-top:12px; }
QListWidget#navigation::item { padding:10px 12px; border:none; }
QListWidget#navigation::item:selected { background:#294767; color:white; border-left:4px solid #f59e0b; }
QListWidget#navigation::item:hover:!selected { background:#213954; }
QLabel#pageTitle { font-size:27px; font-weight:700; color:#15243a; }
QLabel#description { color:#526277; font-size:14px; }
QWidget#invoiceDetails { background:white; border:1px solid #cad5e1; border-radius:8px; }
QWidget#invoiceDetails QLabel { background:transparent; border:none; }
QLabel#invoiceNumber { font-size:19px; font-weight:700; color:#16263c; }
QLabel#invoiceAmount { font-size:26px; font-weight:700; color:#16263c; }
QWidget#invoiceDetails QToolButton, QToolButton#invoiceFromOffer { background:white; color:#182e48;
    border:1px solid #cbd5e1; border-radius:5px; padding:7px 17px 7px 9px; text-align:left; }
QWidget#invoiceDetails QToolButton:hover, QToolButton#invoiceFromOffer:hover { background:#edf3fa; }
QWidget#invoiceDetails QToolButton#invoicePrimary { background:#ae430e; color:white; font-weight:700; }
QWidget#invoiceDetails QToolButton#invoicePrimary:hover { background:#943907; }
QWidget#invoiceDetails QToolButton:disabled { color:#8a97a8; background:#f3f5f8; }
QWidget#invoiceDetails QToolButton#invoicePrimary:disabled { color:#f6e4da; background:#cf9c82; }
QStatusBar { background:#edf1f7; color:#42526a; }
QStatusBar QLabel { background:transparent; color:#42526a; }
QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox { background:white; border:1px solid #cbd5e1; border-radius:5px;
    padding:7px; }
QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QDateEdit:disabled,
    QPlainTextEdit:disabled, QTextEdit:disabled { background:#f1f3f6; color:#98a3b1; border-color:#dde3ea; }
QCheckBox:disabled, QRadioButton:disabled, QLabel:disabled { color:#98a3b1; }
QCalendarWidget { min-width:310px; min-height:240px; }
QCalendarWidget QWidget { font-size:14px; }
QCalendarWidget QToolButton { background:#e7edf5; color:#14243b; min-height:28px; padding:2px 4px; }
QCalendarWidget QSpinBox { padding:0px; min-height:28px; }
QCalendarWidget QSpinBox QLineEdit { padding:0px; }
QCalendarWidget QAbstractItemView { background:white; selection-background-color:#2d5276;
    selection-color:white; }
QTableWidget { background:white; alternate-background-color:#edf3fa; gridline-color:#e5eaf0;
    border:1px solid #dce4ee; }
QHeaderView::section { background:#e8eef7; color:#14243b; font-weight:bold; padding:8px; border:none;
    border-right:1px solid #d5dde9; }
QTableWidget::item:selected { background:#2d5276; color:white; }
QPushButton { background:#e7edf5; border:1px solid #b9c6d5; border-radius:5px; padding:8px 12px; }
QPushButton:hover { background:#d8e4f1; }
QPushButton#primaryButton { background:#ed881c; color:white; font-weight:bold; border:none; }
QPushButton#primaryButton:hover { background:#d87711; }
QPushButton#quitButton { background:#253e5a; border:1px solid #52647a; color:white; font-weight:bold;
    padding:13px 12px; margin:8px 12px 14px 12px; }
QPushButton#quitButton:hover { background:#415875; }
)")
        .arg(fontFamilies);
}

// Leaves the new layout with exactly two items, the title at index 0 and the description at index
// 1. Later steps build on that: insertWidget(2, ...) lands directly below the description, and
// keepBarePagesTopAligned takes a count of 2 as a page without content. The page is not yet in the
// stack; the caller adds it, which decides its index.
QWidget *makePage(QStackedWidget *stack, const PageText &text, bool wrapDescription, QVBoxLayout **layoutOut)
{
    auto *page = new QWidget(stack);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(30, 26, 30, 26);
    layout->setSpacing(15);
    auto *title = new QLabel(QString::fromUtf8(text.title), page);
    title->setObjectName(QStringLiteral("pageTitle"));
    layout->addWidget(title);
    auto *description = new QLabel(QString::fromUtf8(text.description), page);
    description->setObjectName(QStringLiteral("description"));
    description->setWordWrap(wrapDescription);
    layout->addWidget(description);
    *layoutOut = layout;
    return page;
}

// Fills a page once, when it is first shown, so the window appears before the lists of hidden
// pages are read. The row hook covers a window that is not on screen, whose pages get no show event.
class FirstShowFill : public QObject
{
public:
    // The helper is a child of the page, so a page that is never shown takes it along when it is
    // destroyed.
    FirstShowFill(QWidget *page, std::function<void()> fill)
        : QObject(page), m_page(page), m_fill(std::move(fill))
    {
        page->installEventFilter(this);
    }

    // Can be reached twice for one page change, through the show event and through the navigation
    // row; whichever comes first does the fill.
    void run()
    {
        if (!m_fill)
            return;
        // The function is moved to a local and the member cleared before it is called, so a show
        // event or row change raised during the fill finds nothing left to run.
        const std::function<void()> fill = std::move(m_fill);
        m_fill = nullptr;
        m_page->removeEventFilter(this);
        // Deletion is deferred because this runs inside the object's own event filter or inside a
        // slot connected to it.
        deleteLater();
        fill();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_page && event->type() == QEvent::Show)
            run();
        // The show event is only observed; returning true would keep it from the page.
        return false;
    }

private:
    QWidget *m_page;
    std::function<void()> m_fill;
};

// The row must be the page's own index in the stack. The helper is also the context of the
// connection, so the hook disappears together with it after the first fill.
void fillOnFirstShow(QListWidget *navigation, int row, QWidget *page, std::function<void()> fill)
{
    auto *once = new FirstShowFill(page, std::move(fill));
    QObject::connect(navigation, &QListWidget::currentRowChanged, once, [once, row](int current) {
        if (current == row)
            once->run();
    });
}

// A page whose feature widget is missing (not in this build, or no database) holds only its title
// and description; without a stretch the layout would spread the two over the whole page.
void keepBarePagesTopAligned(QVBoxLayout *const (&layouts)[9])
{
    // A count of 2 means the title and description from makePage are still alone. Without a
    // database the offers page is at 2 and gets a stretch, while the invoices page is at 3 because
    // buildPageStack already gave it one.
    for (QVBoxLayout *layout : layouts)
        if (layout && layout->count() == 2)
            layout->addStretch();
}

} // namespace

// Makes Ctrl+Q close the window on every platform. If the platform's quit keys do not include it,
// as on Windows, where Qt defines none, a plain shortcut does the job; otherwise one action
// carries the platform's whole list of keys.
void installQuitShortcut(QWidget *window, const QList<QKeySequence> &quitKeys)
{
    const QKeySequence ctrlQ(Qt::CTRL | Qt::Key_Q);
    if (!quitKeys.contains(ctrlQ)) {
        auto *shortcut = new QShortcut(ctrlQ, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
        return;
    }
    // Where the platform's Quit key is Ctrl+Q itself, a second Ctrl+Q shortcut beside a Quit
    // action makes both ambiguous and neither fires: the window carries the Quit action alone.
    auto *quit = new QAction(QStringLiteral("Programm beenden"), window);
    quit->setObjectName(QStringLiteral("tl_quit_action"));
    quit->setShortcuts(quitKeys);
    quit->setShortcutContext(Qt::WindowShortcut);
    // Quitting goes through close(), the same path as the sidebar's quit button, so the window's
    // close handling applies to both.
    QObject::connect(quit, &QAction::triggered, window, &QWidget::close);
    // An action's shortcut works only once the action belongs to a widget.
    window->addAction(quit);
}

// Runs the hook each time the navigation changes to the row, unlike fillOnFirstShow, which runs
// once. Selecting the row that is already current emits no change and so does not run it. The
// connection ends when the context object is destroyed, so a hook may use that object; a missing
// navigation, context or hook makes the call do nothing.
void connectRowHook(QListWidget *navigation, int row, QObject *context, std::function<void()> hook)
{
    if (!navigation || !context || !hook)
        return;
    QObject::connect(navigation, &QListWidget::currentRowChanged, context, [row, hook](int current) {
        if (current == row)
            hook();
    });
}

namespace {

// What the constructor's steps hand on to each other.
struct WindowFrame
{
    QIcon icon;
    bool hasIcon = false;
    // The widgets belong to their Qt parents and the frame only points to them. It lives on the
    // constructor's stack, so a lambda that runs later must copy the pointer it needs instead of
    // referring to the frame.
    QWidget *central = nullptr;
    QWidget *sidebar = nullptr;
    QVBoxLayout *sidebarLayout = nullptr;
    // Both arrays are indexed by navigation row, 0 to 8, just like pageTexts.
    QWidget *pageWidgets[9] = {};
    QVBoxLayout *pageLayouts[9] = {};
    QLabel *databaseError = nullptr;
};

void setUpWindow(MainWindow *window, WindowFrame &frame)
{
    // Before anything else, so every widget made from here on is coloured.
    installButtonColorFilter();

    QCoreApplication::setApplicationVersion(versionText);
    window->setWindowTitle(QStringLiteral("Lumetta 0.10.0"));
    frame.icon = QIcon(QStringLiteral(":/tolvanis_brand/icon.png"));
    // An icon made from a path that cannot be loaded need not be null, so the available sizes are
    // checked as well. When the result is false, the sidebar shows the letters "TL" instead of an
    // image.
    frame.hasIcon = !frame.icon.isNull() && !frame.icon.availableSizes().isEmpty();
    if (frame.hasIcon) {
        window->setWindowIcon(frame.icon);
        // The application-wide icon serves the windows and dialogs that set none of their own.
        QApplication::setWindowIcon(frame.icon);
    }
    // On a 1366 × 768 laptop with a task bar the window starts within the free screen area.
    TlWindowSize::resizeWithin(window, 1250, 760);
    window->setMinimumSize(940, 560);
}

// Brand header, navigation, quit button.
void buildSidebar(MainWindow *window, WindowFrame &frame)
{
    // The parent is the central widget, so that has to exist before this step runs.
    auto *sidebar = new QWidget(frame.central);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    // Qt's file dialog names its place list "sidebar" too; the property keeps the dark rule off it.
    sidebar->setProperty("tl_side_bar", true);
    sidebar->setFixedWidth(225);
    auto *sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    sidebarLayout->setSpacing(0);

    auto *brandHeader = new QWidget(sidebar);
    brandHeader->setObjectName(QStringLiteral("brandHeader"));
    auto *brandLayout = new QHBoxLayout(brandHeader);
    brandLayout->setContentsMargins(16, 17, 12, 16);
    brandLayout->setSpacing(11);
    auto *brandImage = new QLabel(brandHeader);
    brandImage->setObjectName(QStringLiteral("brandImage"));
    brandImage->setFixedSize(40, 40);
    brandImage->setAlignment(Qt::AlignCenter);
    if (frame.hasIcon)
        brandImage->setPixmap(frame.icon.pixmap(38, 38));
    else
        brandImage->setText(QStringLiteral("TL"));
    brandLayout->addWidget(brandImage);
    auto *brandTitle = new QLabel(brandCaption, brandHeader);
    brandTitle->setObjectName(QStringLiteral("brandTitle"));
    brandLayout->addWidget(brandTitle, 1);
    sidebarLayout->addWidget(brandHeader);

    // Also stored in the window, because the later steps, the menus and the row hooks reach the
    // navigation through it.
    QListWidget *navigation = window->navigation = new QListWidget(sidebar);
    navigation->setObjectName(QStringLiteral("navigation"));
    navigation->setFixedWidth(225);
    navigation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Adds rows 0 to 6; rows 7 and 8 follow in buildPageStack together with their pages. The order
    // has to stay that of the stack, since a row number is used directly as a page index.
    for (int row = TlRow::Dashboard; row <= TlRow::Settings; ++row)
        navigation->addItem(QString::fromUtf8(pageTexts[row].navigation));
    sidebarLayout->addWidget(navigation, 1);

    auto *quitButton = new QPushButton(QStringLiteral("Programm beenden"), sidebar);
    quitButton->setObjectName(QStringLiteral("quitButton"));
    quitButton->setToolTip(QStringLiteral("Programm schließen (Strg+Q)"));
    QObject::connect(quitButton, &QPushButton::clicked, window, &QWidget::close);
    sidebarLayout->addWidget(quitButton);
    installQuitShortcut(window, QKeySequence::keyBindings(QKeySequence::Quit));

    frame.sidebar = sidebar;
    frame.sidebarLayout = sidebarLayout;
}

// The page stack: pages 0 to 6 in row order with the dashboard's error label and the partner page,
// then pages 7 and 8 with their navigation rows.
void buildPageStack(MainWindow *window, WindowFrame &frame)
{
    QStackedWidget *pages = window->pages = new QStackedWidget(frame.central);
    QWidget **pageWidgets = frame.pageWidgets;
    QVBoxLayout **pageLayouts = frame.pageLayouts;
    // The widgets and layouts of these pages are all made before any content goes in, and they
    // enter the stack only in the loop further down.
    for (int row = TlRow::Dashboard; row <= TlRow::Settings; ++row)
        pageWidgets[row] = makePage(pages, pageTexts[row], true, &pageLayouts[row]);

    auto *databaseError = new QLabel(pageWidgets[TlRow::Dashboard]);
    databaseError->setObjectName(QStringLiteral("tl_database_error"));
    databaseError->setWordWrap(true);
    databaseError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    databaseError->setStyleSheet(
        QStringLiteral("QLabel { color: #9f1d1d; background: #fff0f0; border: 1px solid "
                       "#e8aaaa; border-radius: 5px; padding: 12px; }"));
    // Stays hidden until openUiConnection has an error to show in it.
    databaseError->hide();
    pageLayouts[TlRow::Dashboard]->addWidget(databaseError);
    pageLayouts[TlRow::Dashboard]->addStretch();
    frame.databaseError = databaseError;
    buildPartnerPage(window, pageWidgets[TlRow::Partners], pageLayouts[TlRow::Partners]);
    // These stretches have factor 0. The invoice and payment widgets are appended behind them
    // later with factor 1 and therefore take the free height, while the settings widgets are
    // inserted in front at fixed positions.
    for (int row : {TlRow::Invoices, TlRow::Payments, TlRow::Settings})
        pageLayouts[row]->addStretch();
    // This is where a page gets its index: adding in row order makes index and row agree.
    for (int row = TlRow::Dashboard; row <= TlRow::Settings; ++row)
        pages->addWidget(pageWidgets[row]);

    // Each pass adds one navigation row and one page, so both stay in step. The incoming invoices
    // come first and the tax page second, matching their places in pageTexts.
    for (int row : {TlRow::Incoming, TlRow::Tax}) {
        window->navigation->addItem(QString::fromUtf8(pageTexts[row].navigation));
        pageWidgets[row] = makePage(pages, pageTexts[row], false, &pageLayouts[row]);
        pages->addWidget(pageWidgets[row]);
    }
}

// Menus, panels and the title bar around the pages, then the version in the status bar.
void installWindowChrome(MainWindow *window, WindowFrame &frame)
{
    // Install steps; the compact title bar comes last, since it re-parents the central widget.
    installManagePanel(frame.sidebar, frame.sidebarLayout, window->navigation, window->pages);
    installTopMenu(window, frame.sidebar, window->navigation, window->pages);
    installSectionMenu(window, window->navigation, window->pages);
    installFormsMenu(window);
    installUiRefinement(window);
    scheduleTitleOrder(window);
    installCompactTitleBar(window);
    frame.sidebar->show();

    // The quick-access tool bar exists for its actions only.
    QTimer::singleShot(0, window, [window] {
        // Looked up and hidden on the first turn of the event loop, after the constructor has
        // finished. With the window as context, the call is dropped if the window is destroyed
        // before then.
        if (auto *toolBar = window->findChild<QToolBar *>(QStringLiteral("lum_topmenu_toolbar_v2")))
            toolBar->hide();
    });
    // The caption is found by its object name; if there is none, the text is simply not set.
    if (auto *caption = window->findChild<QLabel *>(QStringLiteral("tl_compact_title_caption_0959")))
        caption->setText(brandCaption);
    QStatusBar *statusBar = window->statusBar();
    // The look-up by name keeps a second version label from being added when one is already there.
    if (!statusBar->findChild<QLabel *>(QStringLiteral("lum_version_status_0968b"))) {
        auto *versionLabel = new QLabel(QStringLiteral("Version 0.10.0"), statusBar);
        versionLabel->setObjectName(QStringLiteral("lum_version_status_0968b"));
        statusBar->addPermanentWidget(versionLabel);
    }
}

// The dashboard row is hidden; the window starts on the invoices.
void showInvoicesFirst(MainWindow *window)
{
    QListWidget *navigation = window->navigation;
    for (int row = 0; row < navigation->count(); ++row) {
        if (navigation->item(row)->text().trimmed() == QStringLiteral("Übersicht")) {
            // The row is hidden, not removed: removing it would shift the rows below by one, and
            // each would then open the wrong page.
            navigation->setRowHidden(row, true);
            break;
        }
    }
    for (int row = 0; row < navigation->count(); ++row) {
        if (navigation->item(row)->text().trimmed() == QStringLiteral("Rechnungen")) {
            navigation->setCurrentRow(row);
            // The row change normally switches the page already through the connected signal.
            // Setting the index as well covers the case that the row was current before and no
            // signal came.
            window->pages->setCurrentIndex(row);
            break;
        }
    }
}

// The UI connection: every page and dialog works on it. When the file cannot be opened the
// dashboard explains why and the result is false.
bool openUiConnection(MainWindow *window, WindowFrame &frame, const QString &databasePath)
{
    // A fresh UUID gives each window its own connection name. Adding a connection under a name
    // already in use would replace the existing one.
    window->connectionName =
        QStringLiteral("tolvanis_ui_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    window->database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), window->connectionName);
    window->database.setDatabaseName(databasePath);
    if (!window->database.open()) {
        const QString driverError = window->database.lastError().text();
        frame.databaseError->setText(
            QStringLiteral("Die Datenbank konnte nicht geöffnet werden.\nSpeicherort: ") + databasePath +
            QStringLiteral("\nFehler: ") + driverError);
        frame.databaseError->show();
        window->statusBar()->showMessage(QStringLiteral("Datenbankfehler"));
        // The explanation stands on the dashboard page, which the navigation cannot reach: show it
        // and leave no navigation row marked.
        window->navigation->setCurrentRow(-1);
        // Row -1 matches no page, so the stack ignores that change and has to be switched here.
        // The order matters: the page is set after the row, with no row change following it.
        window->pages->setCurrentIndex(TlRow::Dashboard);
        TlPrompt::critical(window, QStringLiteral("Datenbankfehler"), driverError, QMessageBox::Ok);
        return false;
    }
    // Done after opening, since the settings apply to this one open connection and not to the one
    // held by DatabaseSetup.
    applyConnectionPragmas(window->database);
    return true;
}

void prepareDatanormLog(MainWindow *window)
{
    QString datanormError;
    // A failure is reported as a warning and the window goes on being built; the other pages do
    // not wait for this step.
    if (!ensureDatanormRunSchema(window->database, &datanormError))
        TlPrompt::warning(window, QStringLiteral("DATANORM-Datenbank"),
                          QStringLiteral("DATANORM-Importprotokoll konnte nicht vorbereitet werden:\n") +
                              datanormError,
                          QMessageBox::Ok);
}

// Settings page: inserted in reverse at fixed positions, giving company settings, document texts,
// turnover, backup.
void buildSettingsPage(MainWindow *window, WindowFrame &frame, const QString &databasePath)
{
    QWidget *settingsPage = frame.pageWidgets[TlRow::Settings];
    QVBoxLayout *settingsLayout = frame.pageLayouts[TlRow::Settings];
    auto *backupButton =
        new QPushButton(QStringLiteral("Datensicherung / Wiederherstellung ..."), settingsPage);
    backupButton->setMinimumHeight(42);
    backupButton->setMinimumWidth(310);
    backupButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    backupButton->setToolTip(QStringLiteral("Datensicherung öffnen"));
    // The path is captured by value, because the constructor's argument is gone by the time the
    // button is clicked.
    QObject::connect(backupButton, &QPushButton::clicked, window,
                     [window, databasePath] { openBackupDialog(window, databasePath); });
    // The page starts as title, description, stretch. Inserting backup at 2, company settings at
    // 2, turnover at 3 and texts at 3 gives title, description, company settings, texts, turnover,
    // backup, stretch. A changed position or call order changes the page.
    settingsLayout->insertWidget(2, backupButton);
    auto *companySettings = new TlCompanySettingsWidget(window->database, settingsPage);
    companySettings->setObjectName(QStringLiteral("tl_company_settings"));
    // With factor 1 the company settings take the free height, and the buttons below keep their
    // own.
    settingsLayout->insertWidget(2, companySettings, 1);
    auto *turnoverButton =
        new QPushButton(QStringLiteral("Gesamtumsatz für E-Rechnungsfrist …"), settingsPage);
    QObject::connect(turnoverButton, &QPushButton::clicked, settingsPage,
                     [settingsPage] { editTurnoverByYear(settingsPage); });
    settingsLayout->insertWidget(3, turnoverButton);
    auto *textsButton = new QPushButton(QStringLiteral("Dokumenttexte bearbeiten ..."), settingsPage);
    textsButton->setObjectName(QStringLiteral("primaryButton"));
    QObject::connect(textsButton, &QPushButton::clicked, settingsPage,
                     [settingsPage] { openDocumentTextsWindow(settingsPage); });
    settingsLayout->insertWidget(3, textsButton);
}

void attachPartnerDetails(MainWindow *window, WindowFrame &frame)
{
    // Runs after buildPartnerPage, which has to have supplied the table and the buttons. Columns
    // 0, 2 and 3 stay in the table, with column 2 as the title. The first two entries act on the
    // selected row and become buttons; the two imports go into the menu.
    attachDetailsPanel(frame.pageWidgets[TlRow::Partners], window->partnerTable, 2, {0, 2, 3},
                       {{QStringLiteral("Bearbeiten"), true},
                        {QStringLiteral("partnerActiveAction"), true},
                        {QStringLiteral("CSV importieren"), false},
                        {QStringLiteral("Excel importieren"), false}});
}

void buildItemPage(MainWindow *window, WindowFrame &frame)
{
    QWidget *itemPage = frame.pageWidgets[TlRow::Items];
    QVBoxLayout *itemLayout = frame.pageLayouts[TlRow::Items];
    // Gets no object name in this code; the destructor finds it by its type.
    auto *itemManager = new ItemManagerWidget(window->database, itemPage, false);
    // The fill helper belongs to the page and can outlive the manager, which the destructor
    // deletes on its own first. The QPointer is null by then, and the fill does nothing.
    fillOnFirstShow(window->navigation, TlRow::Items, itemPage,
                    [itemManager = QPointer<ItemManagerWidget>(itemManager)] {
                        if (itemManager)
                            itemManager->reloadItemList();
                    });
    itemLayout->addWidget(itemManager, 1);
    auto *priceCheckButton =
        new QPushButton(QStringLiteral("DATANORM Preis- und Rabattpruefung ..."), itemPage);
    priceCheckButton->setMinimumHeight(40);
    priceCheckButton->setMinimumWidth(300);
    priceCheckButton->setMaximumWidth(390);
    priceCheckButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QObject::connect(priceCheckButton, &QPushButton::clicked, window,
                     [window] { showPriceDiscountCheck(window, window->database); });
    // Index 2 places the button between the description and the manager that was added before it.
    itemLayout->insertWidget(2, priceCheckButton);
    // Has to follow the creation of the price check button, which the panel takes over as its last
    // entry: the key is the beginning of the button's text, without the trailing dots. The button
    // is then hidden on the page and reached through the menu.
    attachDetailsPanel(itemPage, itemPage->findChild<QTableWidget *>(), 2, {0, 2, 6},
                       {{QStringLiteral("Bearbeiten"), true},
                        {QStringLiteral("Aktiv / Inaktiv"), true},
                        {QStringLiteral("Artikel löschen"), true},
                        {QStringLiteral("DATANORM importieren"), false},
                        {QStringLiteral("Großhändlerartikel anzeigen"), false},
                        {QStringLiteral("DATANORM-Änderungen vergleichen"), false},
                        {QStringLiteral("DATANORM-Änderungen uebernehmen"), false},
                        {QStringLiteral("DATANORM Preis- und Rabattpruefung"), false}});
}

// Before the invoice page: the invoice tables refer to the offer tables it creates.
void buildOfferPage(MainWindow *window, WindowFrame &frame)
{
    auto *offerManager = new OfferManagerWidget(window->database, frame.pageWidgets[TlRow::Offers]);
    // The destructor looks this widget up by its name, so both places have to keep the same text.
    // The same goes for the other feature widgets named in this file's build steps.
    offerManager->setObjectName(QStringLiteral("tolvanis_offer_manager"));
    frame.pageLayouts[TlRow::Offers]->addWidget(offerManager, 1);
    // The manager itself is passed as the page, which limits the search for buttons to its own
    // children. Six of the entries need a selected offer, but only the first two matches become
    // buttons; the rest share the menu.
    attachDetailsPanel(offerManager, offerManager->findChild<QTableWidget *>(), 0, {0, 2, 3},
                       {{QStringLiteral("Angebot bearbeiten"), true},
                        {QStringLiteral("Angebot als PDF"), true},
                        {QStringLiteral("PDF mit Vorlage"), true},
                        {QStringLiteral("Archivieren"), true},
                        {QStringLiteral("Aus Archiv holen"), true},
                        {QStringLiteral("Angebot löschen"), true},
                        {QStringLiteral("Formulardesigner"), false}});
}

void buildInvoicePage(MainWindow *window, WindowFrame &frame)
{
    auto *invoiceManager = new InvoiceManagerWidget(window->database, frame.pageWidgets[TlRow::Invoices]);
    invoiceManager->setObjectName(QStringLiteral("tolvanis_invoice_manager"));
    frame.pageLayouts[TlRow::Invoices]->addWidget(invoiceManager, 1);
    installPreviewMenuEntry(window, window->database);
    // Captures the widget pointer alone, and the timers and the hook below use that widget as
    // their context, so none of them runs after it has been destroyed.
    const auto hideDeleteDrafts = [invoiceManager] { hideDuplicateDraftDeleteButtons(invoiceManager); };
    // The pass runs on the first event-loop turn and again after 300 ms, so it also reaches a
    // state of the page that comes about only after construction.
    QTimer::singleShot(0, invoiceManager, hideDeleteDrafts);
    QTimer::singleShot(300, invoiceManager, hideDeleteDrafts);
    // The window selects the invoices row before this hook is connected, so the two timers above
    // cover the first display and the hook each later return to the page. The inner timer lets the
    // other handlers of the same row change finish first.
    connectRowHook(window->navigation, TlRow::Invoices, invoiceManager, [invoiceManager, hideDeleteDrafts] {
        QTimer::singleShot(0, invoiceManager, hideDeleteDrafts);
    });
}

// Page 7, before the tax page: its constructor makes the incoming tables.
void buildIncomingPage(MainWindow *window, WindowFrame &frame)
{
    auto *incomingPage =
        new TlIncomingInvoicesWidget(window->database, frame.pageWidgets[TlRow::Incoming], false);
    incomingPage->setObjectName(QStringLiteral("tl_incoming_invoices"));
    frame.pageLayouts[TlRow::Incoming]->addWidget(incomingPage, 1);
    // Columns 0, 1, 8 and 9 stay visible and column 0 is the title; the other columns can be read
    // in the panel. Two of the three entries become buttons and the payments entry goes into the
    // menu.
    attachDetailsPanel(incomingPage, incomingPage->findChild<QTableWidget *>(), 0, {0, 1, 8, 9},
                       {{QStringLiteral("Bearbeiten"), true},
                        {QStringLiteral("Beleg öffnen"), true},
                        {QStringLiteral("Zahlungen verwalten"), true}});
    // Reloads on every switch to this row, so entries changed on other pages appear without a
    // restart.
    connectRowHook(window->navigation, TlRow::Incoming, incomingPage,
                   [incomingPage] { incomingPage->reloadIncomingInvoices(); });
}

void buildTaxPage(MainWindow *window, WindowFrame &frame)
{
    auto *taxOverview = new TlTaxOverviewWidget(window->database, frame.pageWidgets[TlRow::Tax], false);
    taxOverview->setObjectName(QStringLiteral("tl_tax_overview"));
    frame.pageLayouts[TlRow::Tax]->addWidget(taxOverview, 1);
    // The sums (four columns) and the single documents (seven) get a details panel each. Unlike the
    // other pages they keep every column: kind, date, net and basis tell counter-bookings apart.
    // Their panels hold no buttons and start at the panel's smallest width, which leaves the seven
    // columns room at 1366 pixels.
    for (QTableWidget *table : taxOverview->findChildren<QTableWidget *>()) {
        QSplitter *splitter = nullptr;
        // The tables are told apart by their number of columns alone. If the widget gains or loses
        // a column, the matching number and column list here must follow, or that table is left
        // without a panel. Titles come from column 0 for the sums and from column 2 for the
        // documents.
        if (table->columnCount() == 4)
            splitter = attachDetailsPanel(taxOverview, table, 0, {0, 1, 2, 3}, {});
        else if (table->columnCount() == 7)
            splitter = attachDetailsPanel(taxOverview, table, 2, {0, 1, 2, 3, 4, 5, 6}, {});
        // Widget 1 is the panel's scroll area, whose minimum width is 215, so the split becomes
        // 630 to 215 instead of the default 630 to 252.
        if (splitter)
            splitter->setSizes({630, splitter->widget(1)->minimumWidth()});
    }
    connectRowHook(window->navigation, TlRow::Tax, taxOverview,
                   [taxOverview] { taxOverview->refreshTaxEvaluation(); });
}

// The page reloads when shown, and the row hook covers a window that is not on screen.
void buildPaymentsPage(MainWindow *window, WindowFrame &frame)
{
    // This widget is given the connection's name instead of a handle, so the name has to stay
    // registered for as long as the widget lives.
    auto *paymentOverview =
        new TlPaymentOverviewWidget(window->connectionName, frame.pageWidgets[TlRow::Payments], false);
    paymentOverview->setObjectName(QStringLiteral("tolvanis_payment_overview"));
    frame.pageLayouts[TlRow::Payments]->addWidget(paymentOverview, 1);
    // The default sizes 630 and 252 add up to 882, and so do the 590 and 292 set below: 40 pixels
    // move from the table to the panel. The call also makes column 1, the title column, stretch,
    // which is why its resize mode is set again afterwards and not before.
    QSplitter *paymentSplitter =
        attachDetailsPanel(paymentOverview, paymentOverview->journalTable(), 1, {0, 1, 2, 3, 4},
                           {{QStringLiteral("Rechnung / Zahlungen öffnen"), true},
                            {QStringLiteral("Mahnungs-PDF öffnen"), true},
                            {QStringLiteral("Offene Posten / Erinnerung"), false}});
    // The panel's longest button text needs more than the default width to show uncut.
    if (paymentSplitter)
        paymentSplitter->setSizes({590, 292});
    // Invoice numbers have one length; the customer column takes the rest.
    paymentOverview->journalTable()->horizontalHeader()->setSectionResizeMode(1,
                                                                              QHeaderView::ResizeToContents);
    connectRowHook(window->navigation, TlRow::Payments, paymentOverview,
                   [paymentOverview] { paymentOverview->visit(); });
}

} // namespace

// Builds the shell first and the database-backed pages second. The steps depend on each other: the
// sidebar provides the navigation that the page stack extends, both must exist before the menus
// are installed, and the central widget must be set before the title bar moves it.
MainWindow::MainWindow(const QString &databasePath, QWidget *parent) : QMainWindow(parent)
{
    WindowFrame frame;
    setUpWindow(this, frame);

    frame.central = new QWidget(this);
    auto *centralLayout = new QHBoxLayout(frame.central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    buildSidebar(this, frame);
    buildPageStack(this, frame);
    centralLayout->addWidget(frame.sidebar, 0);
    centralLayout->addWidget(pages, 1);
    setCentralWidget(frame.central);
    // From here on a change of row switches the page. It is connected after the stack is filled,
    // so the row selected next finds its page.
    connect(navigation, &QListWidget::currentRowChanged, pages, &QStackedWidget::setCurrentIndex);
    navigation->setCurrentRow(TlRow::Dashboard);

    installWindowChrome(this, frame);
    // Comes after the menus and the title bar are installed and before any feature page exists, so
    // the row hooks connected further down do not fire for this first selection.
    showInvoicesFirst(this);
    statusBar()->showMessage(QStringLiteral("Bereit"));
    setStyleSheet(windowStyleSheet());

    // Without a connection the window stays usable as a shell: the pages keep their titles, the
    // dashboard carries the error, and none of the steps below, which need the database, is run.
    if (!openUiConnection(this, frame, databasePath)) {
        keepBarePagesTopAligned(frame.pageLayouts);
        return;
    }
    prepareDatanormLog(this);
    // The partner list is not read here but when its page is first shown; the window has started
    // on the invoices.
    fillOnFirstShow(navigation, TlRow::Partners, frame.pageWidgets[TlRow::Partners],
                    [this] { reloadPartnerList(this); });
    buildSettingsPage(this, frame, databasePath);
    attachPartnerDetails(this, frame);
    buildItemPage(this, frame);
    buildOfferPage(this, frame);
    buildInvoicePage(this, frame);
    buildIncomingPage(this, frame);
    buildTaxPage(this, frame);
    buildPaymentsPage(this, frame);
    // Runs last, because the item counts tell which pages are bare only after the widgets are in.
    keepBarePagesTopAligned(frame.pageLayouts);
}

// Deletes the feature widgets by hand, since Qt would destroy them as children only after this
// body, when the connection has already been removed. After a failed open these widgets do not
// exist; the look-ups then return null, and deleting null does nothing.
MainWindow::~MainWindow()
{
    // Pages holding the connection or its name go first, then the connection itself.
    for (const char *name :
         {"tl_incoming_invoices", "tl_tax_overview", "tolvanis_invoice_manager", "tolvanis_offer_manager"})
        delete findChild<QWidget *>(QLatin1String(name));
    delete findChild<ItemManagerWidget *>();
    // The remaining pages in the order the window would destroy them: they keep copies of the
    // handle too, and a copy alive at the removal leaves the connection "still in use".
    for (const char *name : {"tl_company_settings", "tl_tax_overview", "tolvanis_payment_overview"})
        delete findChild<QWidget *>(QLatin1String(name));
    database.close();
    // The member is itself a handle to the connection, so it is replaced by an empty one before
    // the removal.
    database = QSqlDatabase();
    // Must stay last: it unregisters the name, and no handle or query of this connection may be
    // left by then.
    QSqlDatabase::removeDatabase(connectionName);
}
