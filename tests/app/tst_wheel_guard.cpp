/*
 * Checks that a wheel turn over an unfocused spin, date or combo box scrolls the surrounding form
 * or table and leaves the value alone. The scrolling tests open a real dialog, take the scroll bar
 * around one field, send a synthetic wheel event and compare the bar, the field values and the
 * focus before and after. Another test covers the opposite case, a focused field that takes the
 * wheel itself. The last one only looks at focus policies in further dialogs. Databases come from
 * the fixtures under a name that differs per run, and modal dialogs are driven by handlers that
 * must be installed before the call that opens them.
 */
#include "core/prompt.h"
#include "forms/ui/form_designer.h"
#include "forms/ui/sheet_element.h"
#include "incoming/incoming_store.h"
#include "incoming/ui/incoming_editor.h"
#include "incoming/ui/incoming_invoices_widget.h"
#include "sales/ui/draft_editor.h"
#include "sales/ui/invoice_manager_widget.h"
#include "sales/ui/issue_dialog.h"
#include "sales/ui/offer_editor.h"
#include "sales/ui/offer_manager_widget.h"
#include "tests/sales/issue_fixture.h"
#include "tests/sales/offer_fixture.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGraphicsScene>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

using namespace IssueFixture;
using OfferFixture::onDialogs;

namespace {

// A missing button fails the test, but QVERIFY2 returns only from this helper, so the caller
// carries on after it.
void click(QWidget *root, const QString &text)
{
    QPushButton *button = TlTest::buttonByText(root, text);
    QVERIFY2(button, qPrintable(text));
    button->click();
}

// The spin, date and combo boxes below root that Qt would still focus from a wheel turn.
QStringList wheelFocusTakers(QWidget *root)
{
    QStringList takers;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        // QDateEdit derives from QAbstractSpinBox, so this one cast covers the date fields too.
        if (!qobject_cast<QAbstractSpinBox *>(widget) && !qobject_cast<QComboBox *>(widget))
            continue;
        // WheelFocus contains the bits of StrongFocus (15 against 11), so the whole mask is
        // compared. A mere non-zero test would also report fields that take focus by Tab or click
        // alone.
        if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            takers << QStringLiteral("%1 %2").arg(QLatin1String(widget->metaObject()->className()),
                                                  widget->objectName());
    }
    return takers;
}

// One notch over the middle of target as a mouse gives it: to the innermost widget there and marked
// spontaneous, so that Qt runs its wheel focus and hands an ignored event on to the parents.
void turnWheel(QWidget *target, int notches)
{
    const QPoint centre = target->rect().center();
    QWidget *receiver = target->childAt(centre);
    if (!receiver)
        receiver = target;
    // The event needs the position in the receiver's own coordinates. mapFrom() requires target to
    // be an ancestor of receiver, which childAt() guarantees.
    const QPointF local = receiver == target ? QPointF(centre) : QPointF(receiver->mapFrom(target, centre));
    // One notch is an angle delta of 120. Positive notches turn the wheel up, which lowers a
    // vertical bar's value or raises a spin box; negative ones do the reverse.
    QWheelEvent event(local, receiver->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent() would clear the mark again; QTest delivers its key events the same way.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(receiver, &event);
}

QString valueText(QWidget *widget)
{
    // The date must be tried before the general spin box, since a QDateEdit matches both casts.
    // ISO text keeps the comparison independent of the field's display format.
    if (auto *date = qobject_cast<QDateEdit *>(widget))
        return date->date().toString(Qt::ISODate);
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->currentText();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
        return spin->text();
    return QString();
}

// Every value the dialog's fields show, to compare before and after.
QStringList values(QWidget *root)
{
    // The list has no names, only the order of findChildren(), so two lists compare properly only
    // while the dialog keeps the same child widgets.
    QStringList shown;
    for (QWidget *widget : root->findChildren<QWidget *>())
        if (qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QComboBox *>(widget))
            shown << valueText(widget);
    return shown;
}

// The defaults of scrolled and kept count as failure: a test whose dialog handler never runs fails
// on them instead of passing unnoticed.
struct WheelOutcome
{
    int scrolled = 0;     // how far the bar moved
    bool kept = false;    // no field of the dialog changed its value
    bool focused = false; // the field took the focus
};

// Turns the wheel over field, towards the end of bar that is still free.
WheelOutcome turnWheelOver(QWidget *root, QWidget *field, QScrollBar *bar)
{
    const QStringList before = values(root);
    const int start = bar->value();
    // A bar at 0 of 200 gets a turn down and moves by a positive amount; one already at 200 gets a
    // turn up and moves by a negative one. Callers therefore test scrolled only for being
    // non-zero.
    turnWheel(field, start < bar->maximum() ? -1 : 1);
    QCoreApplication::processEvents();
    return {bar->value() - start, values(root) == before, field->hasFocus()};
}

// Returns the nearest enclosing QScrollArea, or null if there is none. A QTableWidget is not a
// QScrollArea, so the table test passes the table's own bar instead.
QScrollArea *scrollAreaAround(QWidget *widget)
{
    for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(parent))
            return area;
    return nullptr;
}

std::unique_ptr<TlIssueDialog> issueDialog(QSqlDatabase db)
{
    const qint64 id =
        addAddressedDraft(db, QStringLiteral("ENTW-000001"), addPartner(db, QStringLiteral("Kunde")),
                          QDate::currentDate().addDays(30).toString(Qt::ISODate));
    addLine(db, id, 1, 100000);
    IssueDraft draft;
    IssueRefusal refusal;
    // QVERIFY cannot be used here because it returns without a value, so a refused draft aborts
    // the whole program.
    if (!checkIssueDraft(db, id, QDate::currentDate(), &draft, &refusal))
        qFatal("draft refused: %s", qPrintable(refusal.text));
    auto dialog = std::make_unique<TlIssueDialog>(db, draft);
    // Low enough that the form scrolls, as on a small laptop screen.
    dialog->resize(760, 360);
    dialog->show();
    QCoreApplication::processEvents();
    return dialog;
}

const QString kDraftEditor = QStringLiteral("tl_invoice_draft_editor");

} // namespace

// Spin, date and combo boxes change their value from the wheel only with focus; otherwise the wheel
// scrolls the form or table around them.
class TestWheelGuard : public QObject
{
    Q_OBJECT

private slots:
    void init() { TlTest::resetPrompts(); }
    // Runs after a failed test as well, so a handler left behind by an early return does not reach
    // the next test.
    void cleanup() { TlPrompt::setDialogHandler({}); }

    void issueDialogScrolls_data();
    void issueDialogScrolls();
    void focusedFieldTakesTheWheel();
    void designerPropertyPanelScrolls();
    void draftLineTableScrolls();
    void noFieldTakesWheelFocus_data();
    void noFieldTakesWheelFocus();

private:
    // Counts up across tests and data rows to keep database names apart: a full run gives issue1
    // to issue3, focus4, draft5, fields6 and fields7.
    int m_run = 0;
};

void TestWheelGuard::issueDialogScrolls_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("service date") << QString::fromLatin1(IssueDialogNames::ServiceDate);
    QTest::newRow("document kind") << QString::fromLatin1(IssueDialogNames::Kind);
    QTest::newRow("cash discount") << QString::fromLatin1(IssueDialogNames::SkontoPercent);
}

void TestWheelGuard::issueDialogScrolls()
{
    QFETCH(QString, field);
    QSqlDatabase db = freshDatabase(QStringLiteral("issue%1").arg(++m_run));
    auto dialog = issueDialog(db);
    QCOMPARE(wheelFocusTakers(dialog.get()), QStringList());
    QWidget *target = dialog->findChild<QWidget *>(field);
    QVERIFY(target);
    QScrollArea *area = scrollAreaAround(target);
    QVERIFY(area);
    // With a maximum of 0 the bar could not move, and the scroll check below would fail for the
    // wrong reason.
    QVERIFY2(area->verticalScrollBar()->maximum() > 0, "the form must scroll");
    // This may move the bar itself, so it has to happen before turnWheelOver() reads the starting
    // value.
    area->ensureWidgetVisible(target);
    QCoreApplication::processEvents();
    const WheelOutcome outcome = turnWheelOver(dialog.get(), target, area->verticalScrollBar());
    QVERIFY(outcome.kept);
    QVERIFY(!outcome.focused);
    QVERIFY(outcome.scrolled != 0);
}

void TestWheelGuard::focusedFieldTakesTheWheel()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("focus%1").arg(++m_run));
    auto dialog = issueDialog(db);
    auto *skonto = dialog->findChild<QDoubleSpinBox *>(QLatin1String(IssueDialogNames::SkontoPercent));
    QScrollArea *area = scrollAreaAround(skonto);
    area->ensureWidgetVisible(skonto);
    // hasFocus() is true only inside the active window, so the window must be active before the
    // focus is set and checked.
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    skonto->setFocus();
    QVERIFY(skonto->hasFocus());
    const int scrolled = area->verticalScrollBar()->value();
    // The direction is fixed here, unlike in turnWheelOver(), because the expected value depends
    // on turning up. The 1.0 rests on the value the field opens with and on its step.
    turnWheel(skonto, 1);
    QCOMPARE(skonto->value(), 1.0);
    QCOMPARE(area->verticalScrollBar()->value(), scrolled);
}

void TestWheelGuard::designerPropertyPanelScrolls()
{
    // The constructor below asks through a dialog, so the handler must be in place first. It is
    // removed right afterwards so that it answers nothing later.
    TlPrompt::setDialogHandler([](QDialog *dialog) {
        if (QPushButton *button =
                TlTest::buttonByText(dialog, QStringLiteral("Leeres DIN-A4-Blatt gestalten")))
            button->click();
        return dialog->result();
    });
    auto designer = std::make_unique<FormDesignerDialog>();
    QCoreApplication::processEvents();
    TlPrompt::setDialogHandler({});
    TlLayout::Element *element = designer->add(QStringLiteral("frame"), 30, 112, 50, 10, false);
    // Leaves the new frame as the only selected element, so that the panel's fields show its
    // values.
    designer->scene->clearSelection();
    element->setSelected(true);
    designer->resize(1000, 620);
    designer->show();
    QCoreApplication::processEvents();
    QCOMPARE(wheelFocusTakers(designer.get()), QStringList());
    // Matches the 112 given to add(), which proves that the panel is bound to the frame. Without
    // that, an unmoved element would say nothing about the wheel.
    QCOMPARE(designer->yBox->value(), 112.0);

    QScrollArea *panel = scrollAreaAround(designer->yBox);
    QVERIFY(panel);
    QVERIFY2(panel->verticalScrollBar()->maximum() > 0, "the panel must scroll");
    panel->ensureWidgetVisible(designer->yBox);
    QCoreApplication::processEvents();
    const QPointF position = element->pos();
    const WheelOutcome outcome = turnWheelOver(designer.get(), designer->yBox, panel->verticalScrollBar());
    QVERIFY(outcome.kept);
    QVERIFY(!outcome.focused);
    QVERIFY(outcome.scrolled != 0);
    QCOMPARE(element->pos(), position);
    // Also requires that adding and selecting the element above left the flag unset.
    QVERIFY(!designer->modified);
}

void TestWheelGuard::draftLineTableScrolls()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("draft%1").arg(++m_run));
    const qint64 id =
        addAddressedDraft(db, QStringLiteral("ENTW-000001"), addPartner(db, QStringLiteral("Kunde")));
    // Forty lines make the table overflow, and row 20 used below lies near the middle.
    for (int position = 1; position <= 40; ++position)
        addLine(db, id, position, 1000 * position, 2.5);
    InvoiceManagerWidget page(db);
    reloadInvoiceList(&page);
    page.invoiceTable()->setCurrentCell(0, 1);
    QCOMPARE(selectedInvoiceId(&page), id);

    WheelOutcome outcome;
    QStringList takers;
    // The handler runs while editInvoiceDraft() is still busy, and it must return an int, so
    // QVERIFY cannot be used inside. The results are carried out through the captured variables
    // and checked after the call.
    onDialogs({{kDraftEditor, [&](QDialog *dialog) {
                    dialog->show();
                    QCoreApplication::processEvents();
                    takers = wheelFocusTakers(dialog);
                    auto *lines = dialog->findChild<QTableWidget *>(QLatin1String(DraftEditorNames::Lines));
                    lines->scrollToItem(lines->item(20, DraftColumn::Description));
                    QCoreApplication::processEvents();
                    auto *quantity =
                        qobject_cast<QDoubleSpinBox *>(lines->cellWidget(20, DraftColumn::Quantity));
                    outcome = turnWheelOver(dialog, quantity, lines->verticalScrollBar());
                    return int(QDialog::Rejected);
                }}});
    editInvoiceDraft(&page, false);
    QCOMPARE(takers, QStringList());
    QVERIFY(outcome.kept);
    QVERIFY(!outcome.focused);
    QVERIFY(outcome.scrolled != 0);
}

void TestWheelGuard::noFieldTakesWheelFocus_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("offer editor and its line dialog") << "offer";
    QTest::newRow("incoming editor") << "incoming";
}

void TestWheelGuard::noFieldTakesWheelFocus()
{
    QFETCH(QString, dialog);
    QSqlDatabase db = freshDatabase(QStringLiteral("fields%1").arg(++m_run));
    QMap<QString, QStringList> takers;
    // Records an entry even when no field is at fault, so the map also shows which dialogs were
    // really opened.
    const auto inspect = [&takers](QDialog *shown) {
        shown->show();
        QCoreApplication::processEvents();
        takers.insert(shown->objectName(), wheelFocusTakers(shown));
    };
    if (dialog == QLatin1String("offer")) {
        addPartner(db, QStringLiteral("Kunde"));
        mustExec(db, QStringLiteral("UPDATE business_partners SET is_customer=1"));
        OfferManagerWidget page(db);
        onDialogs({{QLatin1String(OfferEditorNames::LineDialog),
                    [&](QDialog *line) {
                        inspect(line);
                        return int(QDialog::Rejected);
                    }},
                   {QLatin1String(OfferEditorNames::Dialog), [&](QDialog *editor) {
                        inspect(editor);
                        click(editor, QStringLiteral("+ Freie Position"));
                        return int(QDialog::Rejected);
                    }}});
        click(&page, QStringLiteral("+ Neues Angebot"));
        // An empty map would pass the loop below, so both dialogs must have been seen. QMap
        // returns its keys sorted, which fixes the order of the expected list.
        QCOMPARE(takers.keys(), (QStringList{QLatin1String(OfferEditorNames::Dialog),
                                             QLatin1String(OfferEditorNames::LineDialog)}));
    } else {
        QVERIFY(createIncomingSchema(db));
        TlIncomingInvoicesWidget page(db);
        TlIncomingInvoiceEditor editor(&page, -1);
        inspect(&editor);
        QCOMPARE(takers.size(), 1);
    }
    for (auto it = takers.cbegin(); it != takers.cend(); ++it)
        QVERIFY2(it.value().isEmpty(), qPrintable(it.key() + QStringLiteral(": ") + it.value().join(", ")));
}

TL_TEST_MAIN(TestWheelGuard)
#include "tst_wheel_guard.moc"
