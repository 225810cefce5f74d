#include "forms/form_preview_actions.h"
#include "forms/print_release.h"
#include "forms/ui/data_field_dialog.h"
#include "forms/ui/print_release_dialog.h"
#include "tests/forms/release_check_fixture.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QUuid>

using namespace ReleaseCheckFixture;

class TestPrintRelease : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void checks_data();
    void checks();
    void faultlessReport();
    void elementFindingsInOrder();
    void countsFollowFindings();
    void forgedRoleCannotPass_data();
    void forgedRoleCannotPass();
    void refusals_data();
    void refusals();
    void printReleaseDialog();
    void saveReport();
    void saveReportCancelledOrFailing();

private:
    FormCheckReport check(const QJsonArray &extra, const QStringList &drop, const QString &change);
    QSqlDatabase m_db;
    qint64 m_smallIssued = 0;
    qint64 m_blankSnapshot = 0;
    qint64 m_regularIssued = 0;
};

void TestPrintRelease::initTestCase()
{
    m_db = database(QStringLiteral("print_release"));
    m_smallIssued =
        issuedInvoice(m_db, QStringLiteral("RE-2026-000001"), 0, QStringLiteral("Gemäß § 19 UStG"));
    m_blankSnapshot = issuedInvoice(m_db, QStringLiteral("RE-2026-000002"), 0, QStringLiteral("   "));
    m_regularIssued = issuedInvoice(m_db, QStringLiteral("RE-2026-000003"), 1900);
}

void TestPrintRelease::cleanup()
{
    TlTest::resetPrompts();
    TlPrompt::setDialogHandler(nullptr);
}

// The standard template minus the dropped roles ("*" drops all) plus extra elements, checked
// against the standard invoice changed as named.
FormCheckReport TestPrintRelease::check(const QJsonArray &extra, const QStringList &drop,
                                        const QString &change)
{
    QJsonArray items;
    if (!drop.contains(QStringLiteral("*")))
        for (const QJsonValue &item : standardItems())
            if (!drop.contains(item.toObject().value(QStringLiteral("role")).toString()))
                items.append(item);
    for (const QJsonValue &item : extra)
        items.append(item);

    FormInvoiceData data = invoice();
    if (change == QLatin1String("noCustomer"))
        data.customerName = QStringLiteral("  ");
    else if (change == QLatin1String("noZip"))
        data.customerZip.clear();
    else if (change == QLatin1String("noSeller"))
        data.sellerName = QStringLiteral(" ");
    else if (change == QLatin1String("noIban"))
        data.sellerIban.clear();
    else if (change == QLatin1String("noLines"))
        data.lines.clear();
    else if (change == QLatin1String("badDate"))
        data.invoiceDate = QStringLiteral("01.03.2026");
    else if (change == QLatin1String("cancelled"))
        data.status = QStringLiteral("Storniert");
    else if (change == QLatin1String("issuedSmall") || change == QLatin1String("issuedBlank") ||
             change == QLatin1String("issuedRegular")) {
        data.status = QStringLiteral("Ausgestellt");
        data.id = change == QLatin1String("issuedSmall")   ? m_smallIssued
                  : change == QLatin1String("issuedBlank") ? m_blankSnapshot
                                                           : m_regularIssued;
        if (change != QLatin1String("issuedRegular"))
            data.lines[0].tax_bp = 0;
    } else if (change == QLatin1String("smallDraft") || change == QLatin1String("smallDraftZero")) {
        data.invoiceDate = QStringLiteral("2030-06-01");
        data.lines.append(data.lines.first());
        if (change == QLatin1String("smallDraftZero"))
            data.lines[0].tax_bp = data.lines[1].tax_bp = 0;
    } else if (change == QLatin1String("zeroQuantity"))
        data.lines[0].quantity = 0;
    else if (change == QLatin1String("negativePrice"))
        data.lines[0].unit_price_cents = -1;
    else if (change == QLatin1String("discount")) {
        data.lines[0].quantity = 3;
        data.lines[0].unit_price_cents = 3333;
        data.lines[0].discount_bp = 1050;
    } else if (!change.isEmpty())
        qFatal("unknown change %s", qPrintable(change));
    return checkFormTemplate(m_db, data, form(items));
}

void TestPrintRelease::checks_data()
{
    QTest::addColumn<QJsonArray>("extra");
    QTest::addColumn<QStringList>("drop");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("finding");
    QTest::addColumn<bool>("present");

    const QString logo = QStringLiteral("logo");
    auto one = [&logo](double x, double y, double w, double h) {
        return QJsonArray{element(logo, x, y, w, h)};
    };
    QJsonObject noSize{
        {QStringLiteral("role"), logo}, {QStringLiteral("x_mm"), 20}, {QStringLiteral("y_mm"), 20}};
    QJsonObject noHeight = element(logo, 20, 20, 30, 0);
    noHeight.remove(QStringLiteral("height_mm"));
    const QString off = QStringLiteral("[FEHLER] Ein Element liegt außerhalb des DIN-A4-Blattes: ");
    const QString size = QStringLiteral("[FEHLER] Element mit ungueltiger Breite oder Hoehe: logo");
    const QString edge = QStringLiteral("[FEHLER] Element reicht ueber die Blattkante: logo");
    const QString old = QStringLiteral("[HINWEIS] Altes Element ohne vollstaendige Groessenangabe: logo");
    const QStringList none;

    QTest::newRow("1 right of the sheet")
        << one(211, 10, 5, 5) << none << "" << off + "logo (211.0 / 10.0 mm)" << true;
    QTest::newRow("1 above the sheet")
        << one(20, -0.5, 5, 5) << none << "" << off + "logo (20.0 / -0.5 mm)" << true;
    QTest::newRow("1 below the sheet") << one(20, 297.5, 5, 5) << none << "" << off << true;
    QTest::newRow("1 on the corner") << one(210, 297, 0.01, 0.01) << none << "" << off << false;
    QTest::newRow("1 without position")
        << QJsonArray{QJsonObject{{QStringLiteral("role"), logo}}} << none << "" << off << false;
    QTest::newRow("2 zero width") << one(20, 20, 0, 5) << none << "" << size << true;
    QTest::newRow("2 negative height") << one(20, 20, 5, -1) << none << "" << size << true;
    QTest::newRow("2 small sizes") << one(20, 20, 0.1, 0.1) << none << "" << size << false;
    QTest::newRow("3 over the right edge") << one(205, 20, 10, 5) << none << "" << edge << true;
    QTest::newRow("3 over the bottom edge") << one(20, 290, 10, 8) << none << "" << edge << true;
    QTest::newRow("3 within the tolerance") << one(200, 287, 10.04, 10.04) << none << "" << edge << false;
    QTest::newRow("4 no sizes") << QJsonArray{noSize} << none << "" << old << true;
    QTest::newRow("4 no height") << QJsonArray{noHeight} << none << "" << old << true;
    QTest::newRow("4 both sizes") << one(20, 20, 5, 5) << none << "" << old << false;
    QTest::newRow("4 not after a size error")
        << one(20, 20, 0, 5) << none << "" << QStringLiteral("[HINWEIS]") << false;
    QTest::newRow("5 two recipients")
        << QJsonArray{element(QStringLiteral("recipient"), 20, 60, 80, 30)} << none << ""
        << "[HINWEIS] Dynamisches Feld mehrfach vorhanden: recipient. Bitte auf doppelte Ausgabe pruefen."
        << true;
    QTest::newRow("5 two totals") << QJsonArray{element(QStringLiteral("totals"), 20, 60, 80, 30),
                                                element(QStringLiteral("totals"), 20, 90, 80, 30)}
                                  << none << ""
                                  << "Dynamisches Feld mehrfach vorhanden: totals." << true;
    QTest::newRow("5 two senders") << QJsonArray{element(QStringLiteral("sender"), 20, 10, 80, 5),
                                                 element(QStringLiteral("sender"), 20, 10, 80, 5)}
                                   << none << ""
                                   << "Dynamisches Feld" << false;
    QTest::newRow("6 no elements") << QJsonArray{} << QStringList{"*"} << ""
                                   << "[FEHLER] Die Formularvorlage enthält keine Elemente." << true;
    QTest::newRow("6a elements") << QJsonArray{} << none << ""
                                 << "[OK] Formularvorlage enthält 5 Elemente." << true;
    QTest::newRow("7 no table") << QJsonArray{} << QStringList{"positions"} << ""
                                << "[FEHLER] Positionstabelle fehlt. Bitte im Designer einfügen." << true;
    QTest::newRow("7a older table") << QJsonArray{element(QStringLiteral("col_description"), 10, 100, 100,
                                                          80)}
                                    << QStringList{"positions"} << ""
                                    << "[OK] Positionstabelle vorhanden (auch ältere Vorlagen unterstützt)."
                                    << true;
    const QString recipient = QStringLiteral("[HINWEIS] Kein frei positioniertes Empfängerfeld vorhanden.");
    QTest::newRow("8 no recipient") << QJsonArray{} << QStringList{"recipient"} << "" << recipient << true;
    QTest::newRow("8 recipient") << QJsonArray{} << none << "" << recipient << false;
    QTest::newRow("8 capital Recipient") << QJsonArray{element(QStringLiteral("Recipient"), 20, 50, 85, 40)}
                                         << QStringList{"recipient"} << "" << recipient << true;
    const QString company =
        QStringLiteral("[HINWEIS] Kein frei positioniertes Firmen- oder Absenderfeld vorhanden.");
    QTest::newRow("9 no company") << QJsonArray{} << QStringList{"company_name"} << "" << company << true;
    QTest::newRow("9 sender") << QJsonArray{element(QStringLiteral("sender"), 20, 10, 80, 5)}
                              << QStringList{"company_name"} << "" << company << false;
    const QString number =
        QStringLiteral("[HINWEIS] Kein frei positioniertes Rechnungsnummernfeld vorhanden.");
    QTest::newRow("10 no number") << QJsonArray{} << QStringList{"invoice_number"} << "" << number << true;
    QTest::newRow("10 meta") << QJsonArray{element(QStringLiteral("meta"), 120, 50, 70, 20)}
                             << QStringList{"invoice_number"} << "" << number << false;
    const QString gross =
        QStringLiteral("[HINWEIS] Kein eigenes Gesamtsummen-Element vorhanden; die bisherige "
                       "Vorschau ergänzt den Summenblock automatisch.");
    QTest::newRow("11 no gross") << QJsonArray{} << QStringList{"sum_gross"} << "" << gross << true;
    QTest::newRow("11 totals") << QJsonArray{element(QStringLiteral("totals"), 120, 200, 70, 30)}
                               << QStringList{"sum_gross"} << "" << gross << false;
    QTest::newRow("12 no customer") << QJsonArray{} << none << "noCustomer"
                                    << "[FEHLER] Kundenname fehlt." << true;
    QTest::newRow("12 customer") << QJsonArray{} << none << ""
                                 << "Kundenname fehlt." << false;
    QTest::newRow("13 no zip") << QJsonArray{} << none << "noZip"
                               << "[HINWEIS] Die Kundenanschrift ist unvollständig." << true;
    QTest::newRow("13 address") << QJsonArray{} << none << ""
                                << "Kundenanschrift" << false;
    QTest::newRow("14 no seller") << QJsonArray{} << none << "noSeller"
                                  << "[FEHLER] Firmenname fehlt." << true;
    QTest::newRow("14 seller") << QJsonArray{} << none << ""
                               << "Firmenname fehlt." << false;
    QTest::newRow("15 no IBAN") << QJsonArray{} << none << "noIban"
                                << "[HINWEIS] IBAN ist im Rechnungssnapshot leer." << true;
    QTest::newRow("15 IBAN") << QJsonArray{} << none << ""
                             << "IBAN" << false;
    QTest::newRow("16 no lines") << QJsonArray{} << none << "noLines"
                                 << "[FEHLER] Keine Rechnungspositionen vorhanden." << true;
    QTest::newRow("16 lines") << QJsonArray{} << none << ""
                              << "Keine Rechnungspositionen" << false;
    QTest::newRow("17 German date") << QJsonArray{} << none << "badDate"
                                    << "[FEHLER] Das Rechnungsdatum ist ungültig." << true;
    QTest::newRow("17 ISO date") << QJsonArray{} << none << ""
                                 << "Rechnungsdatum ist ungültig" << false;
    QTest::newRow("18 snapshot") << QJsonArray{} << none << "issuedSmall"
                                 << "[OK] Steuerstatus aus gespeichertem Rechnungssnapshot geprüft." << true;
    QTest::newRow("18 no snapshot") << QJsonArray{} << none << "issuedRegular"
                                    << "[OK] Steuerstatus aus gespeichertem Rechnungssnapshot geprüft."
                                    << true;
    QTest::newRow("18a blank snapshot")
        << QJsonArray{} << none << "issuedBlank"
        << "[FEHLER] Der gespeicherte Steuerstatus ist nicht prüfbar: Unbekannter "
           "oder leerer Steuer-Snapshot."
        << true;
    QTest::newRow("18b draft") << QJsonArray{} << none << ""
                               << "[OK] Steuerstatus zum Entwurfsdatum geprüft." << true;
    QTest::newRow("18c date unusable")
        << QJsonArray{} << none << "badDate"
        << "[FEHLER] Steuerstatus zum Rechnungsdatum ist nicht prüfbar: " << true;
    QTest::newRow("18c draft") << QJsonArray{} << none << ""
                               << "Steuerstatus zum Rechnungsdatum" << false;
    QTest::newRow("18d cancelled")
        << QJsonArray{} << none << "cancelled"
        << "[FEHLER] Stornierte oder unbekannte Rechnungsstatus sind nicht prüfbar." << true;
    const QString rate =
        QStringLiteral("[FEHLER] Kleinunternehmer-Position enthält einen Umsatzsteuersatz.\n");
    QTest::newRow("19 small draft at 19 %") << QJsonArray{} << none << "smallDraft" << rate + rate << true;
    QTest::newRow("19 small draft at 0 %") << QJsonArray{} << none << "smallDraftZero" << rate << false;
    QTest::newRow("19 regular at 19 %") << QJsonArray{} << none << "" << rate << false;
    const QString quantity = QStringLiteral("[FEHLER] Position mit ungültiger Menge oder negativem Preis.");
    QTest::newRow("20 zero quantity") << QJsonArray{} << none << "zeroQuantity" << quantity << true;
    QTest::newRow("20 negative price") << QJsonArray{} << none << "negativePrice" << quantity << true;
    QTest::newRow("20 valid line") << QJsonArray{} << none << "" << quantity << false;
    // The notice services never give a blank notice, so this one only ever passes.
    QTest::newRow("21 small snapshot") << QJsonArray{} << none << "issuedSmall"
                                       << "Gesetzlicher Hinweis für Kleinunternehmer fehlt." << false;
    const QString noVat = QStringLiteral("[OK] Kleinunternehmerpositionen ohne ausgewiesene Umsatzsteuer.");
    QTest::newRow("22 small without VAT") << QJsonArray{} << none << "smallDraftZero" << noVat << true;
    QTest::newRow("22 small snapshot") << QJsonArray{} << none << "issuedSmall" << noVat << true;
    QTest::newRow("22 small with VAT") << QJsonArray{} << none << "smallDraft" << noVat << false;
    QTest::newRow("22 regular") << QJsonArray{} << none << "" << noVat << false;
    QTest::newRow("23 sums")
        << QJsonArray{} << none << ""
        << "[OK] 1 Position(en), Leistungsbetrag 200,00 €, rechnerischer Gesamtbetrag 238,00 €." << true;
    // 3 × 33,33 € less 10,5 % = 89,4939 €; VAT 19 % of 89,49 € = 17,0031 €.
    QTest::newRow("23 rounded sums")
        << QJsonArray{} << none << "discount"
        << "[OK] 1 Position(en), Leistungsbetrag 89,49 €, rechnerischer Gesamtbetrag "
           "106,49 €."
        << true;
}

void TestPrintRelease::checks()
{
    QFETCH(QJsonArray, extra);
    QFETCH(QStringList, drop);
    QFETCH(QString, change);
    QFETCH(QString, finding);
    QFETCH(bool, present);
    const FormCheckReport report = check(extra, drop, change);
    QVERIFY2(report.text.contains(finding) == present, qPrintable(report.text));
}

void TestPrintRelease::faultlessReport()
{
    const FormCheckReport report = check({}, {}, {});
    QCOMPARE(report.errors, 0);
    QCOMPARE(report.notes, 0);
    QCOMPARE(
        report.text,
        QStringLiteral("DRUCKFREIGABE-KONTROLLE V45\n"
                       "Nur technische Prüfung der Musteransicht. KEINE steuerrechtliche Freigabe.\n"
                       "Der endgültige Rechnungsdruck bleibt unverändert.\n"
                       "\n"
                       "ERGEBNIS: 0 Fehler, 0 Hinweise\n"
                       "\n"
                       "[OK] Formularvorlage enthält 5 Elemente.\n"
                       "[OK] Positionstabelle vorhanden (auch ältere Vorlagen unterstützt).\n"
                       "[OK] Steuerstatus zum Entwurfsdatum geprüft.\n"
                       "[OK] 1 Position(en), Leistungsbetrag 200,00 €, rechnerischer Gesamtbetrag 238,00 €.\n"
                       "\n"
                       "Noch nicht geprüft: endgültiger PDF-Inhalt, visuelle Überläufe, mehrseitige "
                       "Extremfälle, XRechnung/ZUGFeRD und rechtliche Vollständigkeit.\n"));
}

void TestPrintRelease::elementFindingsInOrder()
{
    // Per element its position first, then its size; the error list keeps element order, the
    // notes come before the errors.
    const FormCheckReport report =
        check({element(QStringLiteral("logo"), 211, 10, 0, 5), QJsonObject{{QStringLiteral("x_mm"), 300}},
               element(QStringLiteral("frame"), 205, 10, 10, 5)},
              {}, QStringLiteral("noIban"));
    const QString expected =
        QStringLiteral("[HINWEIS] Altes Element ohne vollstaendige Groessenangabe: \n"
                       "[HINWEIS] IBAN ist im Rechnungssnapshot leer.\n"
                       "[FEHLER] Ein Element liegt außerhalb des DIN-A4-Blattes: logo (211.0 / 10.0 mm)\n"
                       "[FEHLER] Element mit ungueltiger Breite oder Hoehe: logo\n"
                       "[FEHLER] Ein Element liegt außerhalb des DIN-A4-Blattes:  (300.0 / 0.0 mm)\n"
                       "[FEHLER] Element reicht ueber die Blattkante: frame\n");
    QVERIFY2(report.text.contains(expected), qPrintable(report.text));
    QCOMPARE(report.errors, 4);
    QCOMPARE(report.notes, 2);
    QVERIFY(report.text.contains(QStringLiteral("ERGEBNIS: 4 Fehler, 2 Hinweise\n")));
}

void TestPrintRelease::countsFollowFindings()
{
    QJsonArray many;
    for (int i = 0; i < 10; ++i)
        many.append(element(QStringLiteral("logo"), -10, 10, 5, 5));
    const FormCheckReport report = check(many, {}, {});
    QCOMPARE(report.errors, 10);
    QCOMPARE(report.text.count(QStringLiteral("[FEHLER] ")), 10);
    QVERIFY(report.text.contains(QStringLiteral("ERGEBNIS: 10 Fehler, 0 Hinweise")));
    QVERIFY(!report.text.contains(QStringLiteral("ERGEBNIS: 0 Fehler")));
}

void TestPrintRelease::forgedRoleCannotPass_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("shown");
    QTest::newRow("backslash n") << QStringLiteral("x\\nERGEBNIS: 0 Fehler, 0 Hinweise")
                                 << QStringLiteral("x\\nERGEBNIS: 0 Fehler, 0 Hinweise");
    QTest::newRow("line feed") << QStringLiteral("x\nERGEBNIS: 0 Fehler, 0 Hinweise")
                               << QStringLiteral("x\\nERGEBNIS: 0 Fehler, 0 Hinweise");
    QTest::newRow("carriage return") << QStringLiteral("x\r\n[OK] alles gut")
                                     << QStringLiteral("x\\n[OK] alles gut");
}

void TestPrintRelease::forgedRoleCannotPass()
{
    // A role of an imported template must not be able to write a line of the report.
    QFETCH(QString, role);
    QFETCH(QString, shown);
    const FormCheckReport report = check({element(role, -10, 10, 5, 5)}, {}, {});
    QCOMPARE(report.errors, 1);
    const QStringList lines = report.text.split(QLatin1Char('\n'));
    QStringList results;
    int okLines = 0;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("ERGEBNIS:")))
            results.append(line);
        okLines += line.startsWith(QLatin1String("[OK]")) ? 1 : 0;
    }
    QCOMPARE(results, QStringList{QStringLiteral("ERGEBNIS: 1 Fehler, 0 Hinweise")});
    QCOMPARE(okLines, 4);
    QVERIFY(lines.contains(QStringLiteral("[FEHLER] Ein Element liegt außerhalb des DIN-A4-Blattes: ") +
                           shown + QStringLiteral(" (-10.0 / 10.0 mm)")));
}

void TestPrintRelease::refusals_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected"); // kind|title|text

    const QStringList actions{QStringLiteral("report"), QStringLiteral("release"), QStringLiteral("fields")};
    const QStringList noRow{"information|Formularpruefung|Bitte zuerst eine Rechnung markieren.",
                            "information|Druckfreigabe|Bitte zuerst eine Rechnung markieren.",
                            "information|Datenfelder prüfen|Bitte zuerst eine Rechnung markieren."};
    const QStringList noTemplate{"information|Formularpruefung|Bitte zuerst eine Formularvorlage auswaehlen.",
                                 "information|Druckfreigabe|Bitte zuerst eine Formularvorlage auswählen.",
                                 "warning|Datenfelder prüfen|Bitte eine Formularvorlage auswählen."};
    const QStringList unreadable{"warning|Formularvorlage|Vorlage konnte nicht gelesen werden.",
                                 "warning|Formularvorlage|Vorlage konnte nicht gelesen werden.",
                                 "warning|Vorlage|Vorlage konnte nicht gelesen werden."};
    const QString advance = QStringLiteral("warning|Rechnung|Für Abschlags-, Schluss- und Stornorechnungen "
                                           "bitte die reguläre PDF-Ausgabe verwenden.");
    for (int i = 0; i < 3; ++i) {
        const QByteArray a = actions.at(i).toLatin1();
        QTest::newRow(a + " no row") << actions.at(i) << "noRow" << noRow.at(i);
        QTest::newRow(a + " no template") << actions.at(i) << "noTemplate" << noTemplate.at(i);
        QTest::newRow(a + " missing file") << actions.at(i) << "missingFile" << unreadable.at(i);
        QTest::newRow(a + " advance invoice") << actions.at(i) << "advance" << advance;
    }
}

void TestPrintRelease::refusals()
{
    QFETCH(QString, action);
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    storeTemplate(QStringLiteral("Gut.json"), form(standardItems()));
    Page page(m_db);
    if (setup != QLatin1String("noRow"))
        page.mark(m_regularIssued);
    if (setup == QLatin1String("advance"))
        page.mark(InvoiceFixture::addDraft(m_db, QUuid::createUuid().toString(), 0,
                                           QStringLiteral("Abschlagsrechnung")));
    if (setup != QLatin1String("noTemplate"))
        page.choose(setup == QLatin1String("missingFile") ? QStringLiteral("Fehlt.json")
                                                          : QStringLiteral("Gut.json"));
    TlPrompt::setDialogHandler([](QDialog *) { return int(QDialog::Accepted); });

    if (action == QLatin1String("report"))
        saveCheckReportFromPage(page.context);
    else if (action == QLatin1String("release"))
        showPrintRelease(page.context);
    else
        checkDataFields(page.context);
    QCOMPARE(TlTest::shownPrompts(), QStringList{expected});
}

void TestPrintRelease::printReleaseDialog()
{
    storeTemplate(QStringLiteral("Gut.json"), form(standardItems()));
    Page page(m_db);
    page.mark(m_smallIssued);
    page.choose(QStringLiteral("Gut.json"));
    QString title;
    QString text;
    QSize size;
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        title = dialog->windowTitle();
        size = dialog->size();
        const auto *edit = dialog->findChild<QPlainTextEdit *>();
        if (edit && edit->isReadOnly())
            text = edit->toPlainText();
        return int(QDialog::Accepted);
    });
    showPrintRelease(page.context);
    QCOMPARE(title, QStringLiteral("Druckfreigabe prüfen – technischer Bericht"));
    QCOMPARE(size, QSize(780, 550));
    QVERIFY2(text.startsWith(QStringLiteral("DRUCKFREIGABE-KONTROLLE V45\n")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("[OK] Kleinunternehmerpositionen ohne ausgewiesene Umsatzsteuer.")));
    QVERIFY(TlTest::wasShown(QStringLiteral("dialog"), title));
}

void TestPrintRelease::saveReport()
{
    const QString report = QStringLiteral("DRUCKFREIGABE-KONTROLLE V45\nÄnderung geprüft – ok\n");
    const QString path = QDir(QDir::homePath()).filePath(QStringLiteral("bericht.txt"));
    TlPrompt::queueAnswer(path);
    QVERIFY(saveCheckReport(nullptr, report));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes, report.toUtf8()); // no byte-order mark
    const TlPrompt::Shown dialog = TlPrompt::shown().first();
    QCOMPARE(dialog.kind, QStringLiteral("saveFile"));
    QCOMPARE(dialog.title, QStringLiteral("Druckprüfbericht speichern"));
    QCOMPARE(dialog.text,
             QDir(QDir::homePath()).filePath(QStringLiteral("Rechnungsformular_Pruefbericht.txt")));
    QCOMPARE(dialog.options, QStringList{QStringLiteral("Textdatei (*.txt)")});
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Pruefbericht"),
                             QStringLiteral("Bericht gespeichert:\n") + path));
}

void TestPrintRelease::saveReportCancelledOrFailing()
{
    QVERIFY(!saveCheckReport(nullptr, QStringLiteral("x")));
    QCOMPARE(TlPrompt::shown().size(), 1); // the dialog only
    TlTest::resetPrompts();

    TlPrompt::queueAnswer(QDir(QDir::homePath()).filePath(QStringLiteral("fehlt/bericht.txt")));
    QVERIFY(!saveCheckReport(nullptr, QStringLiteral("x")));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Pruefbericht"),
                             QStringLiteral("Datei konnte nicht geoeffnet werden: ")));
}

TL_TEST_MAIN(TestPrintRelease)
#include "tst_print_release.moc"
