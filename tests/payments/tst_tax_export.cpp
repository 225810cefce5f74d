#include "core/prompt.h"
#include "core/settings.h"
#include "payments/ui/tax_export_page.h"
#include "payments/ui/tax_overview_widget.h"
#include "tests/payments/tax_fixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTableWidget>

using namespace TaxFixture;

class TestTaxExport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void csvCellGuard_data();
    void csvCellGuard();
    void csvFile();
    void fileNamesFollowThePage();
    void pdfReplacedAtomically();
    void refusedOnDataErrors();
    void storedExportsAndFolder();

private:
    QSqlDatabase m_db;
    int m_round = 0;
};

void TestTaxExport::init()
{
    TlTest::resetPrompts();
    TlDesktop::setTestMode(true);
    TlDesktop::clearOpened();
    m_db = freshDatabase(QStringLiteral("export_%1").arg(++m_round));
    QDir(QDir(dataRootFolder()).filePath(QStringLiteral("Steuerauswertung"))).removeRecursively();
}

void TestTaxExport::csvCellGuard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");
    QTest::newRow("empty") << ""
                           << "\"\"";
    QTest::newRow("plain") << "Holz Brandt"
                           << "\"Holz Brandt\"";
    QTest::newRow("equals") << "=SUMME(A1)"
                            << "\"'=SUMME(A1)\"";
    QTest::newRow("plus") << "+49 1"
                          << "\"'+49 1\"";
    QTest::newRow("at") << "@A1"
                        << "\"'@A1\"";
    QTest::newRow("tab") << "\tx"
                         << "\"'\tx\"";
    QTest::newRow("cr") << "\rx"
                        << "\"'\rx\"";
    QTest::newRow("lf") << "\nx"
                        << "\"'\nx\"";
    QTest::newRow("minus formula") << "-2+3"
                                   << "\"'-2+3\"";
    QTest::newRow("minus command") << "-cmd|' /C calc'!A0"
                                   << "\"'-cmd|' /C calc'!A0\"";
    QTest::newRow("negative money") << "-100,00 €"
                                    << "\"-100,00 €\"";
    QTest::newRow("negative thousands") << "-1.234,56 €"
                                        << "\"-1.234,56 €\"";
    QTest::newRow("negative percent") << "-19,00 %"
                                      << "\"-19,00 %\"";
    QTest::newRow("negative number") << "-5,00"
                                     << "\"-5,00\"";
    QTest::newRow("minus one decimal") << "-5,0 €"
                                       << "\"'-5,0 €\"";
    QTest::newRow("quote") << "Bau \"Nord\""
                           << "\"Bau \"\"Nord\"\"\"";
    QTest::newRow("equals and quote") << "=\"x\""
                                      << "\"'=\"\"x\"\"\"";
}

void TestTaxExport::csvCellGuard()
{
    QFETCH(QString, text);
    QFETCH(QString, cell);
    QCOMPARE(csvCell(text), cell);
}

void TestTaxExport::csvFile()
{
    const QDate reference(2024, 5, 10);
    incoming(m_db, QStringLiteral("E-1"), QStringLiteral("2024-05-03"), 123456, 1900,
             QStringLiteral("=Lieferant"));
    incoming(m_db, QStringLiteral("E-2"), QStringLiteral("2024-05-04"), 10000, 1900,
             QStringLiteral("-2+3 \"Holz\""));
    TlTaxOverviewWidget page(m_db);
    page.basisBox->setCurrentIndex(0);
    page.periodBox->setCurrentIndex(0);
    page.referenceDate->setDate(reference);
    page.refreshTaxEvaluation();
    QVERIFY(page.exportAllowed);

    exportTaxCsv(&page);
    const QString path =
        QDir(dataRootFolder())
            .filePath(QStringLiteral("Steuerauswertung/Steuerauswertung_Soll_Monat_2024-05-01.csv"));
    QVERIFY2(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("CSV-Export"),
                              QStringLiteral("CSV-Datei gespeichert:\n") + path),
             qPrintable(TlTest::shownPrompts().join('\n')));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(!bytes.contains('\r'));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QLatin1Char('\n'));
    QCOMPARE(lines.at(0), QStringLiteral("\"Tolvanis – vorläufige Steuerauswertung\""));
    QCOMPARE(lines.at(1), QStringLiteral("\"Versteuerungsart\";") + csvCell(page.basisBox->currentText()));
    QCOMPARE(lines.at(2), QStringLiteral("\"Zeitraum\";\"01.05.2024 bis 31.05.2024\""));
    QCOMPARE(lines.at(4), QString());
    QCOMPARE(lines.at(5), QStringLiteral("\"Steuerübersicht\""));
    QCOMPARE(lines.at(6), QStringLiteral("\"Steuerart\";\"Netto\";\"Steuerbetrag\";\"Hinweis\""));
    // Money as displayed, names guarded and quoted.
    QVERIFY(bytes.contains("\"1.234,56 €\""));
    QVERIFY(bytes.contains("\"'=Lieferant\""));
    QVERIFY(bytes.contains("\"'-2+3 \"\"Holz\"\"\""));
    const qsizetype notes = lines.indexOf(QStringLiteral("\"Hinweise\""));
    QVERIFY(notes > 0);
    const QStringList noteLines = page.notesLabel->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), notes + 1 + noteLines.size() + 1); // the final line feed
    QCOMPARE(lines.at(notes + 1), csvCell(noteLines.first()));
    QCOMPARE(lines.last(), QString());

    // A second export of the same period replaces the file with the new figures.
    incoming(m_db, QStringLiteral("E-3"), QStringLiteral("2024-05-05"), 77700, 1900,
             QStringLiteral("Dritter"));
    page.refreshTaxEvaluation();
    exportTaxCsv(&page);
    QFile again(path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    const QByteArray second = again.readAll();
    QVERIFY(second.contains("\"Dritter\""));
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files).size(), 1);
}

void TestTaxExport::fileNamesFollowThePage()
{
    TlTaxOverviewWidget page(m_db);
    page.referenceDate->setDate(QDate(2024, 5, 10));
    page.basisBox->setCurrentIndex(0);
    page.periodBox->setCurrentIndex(1);
    QCOMPARE(taxExportFileName(&page, QStringLiteral("pdf")),
             QStringLiteral("Steuerauswertung_Soll_Quartal_2024-04-01.pdf"));
    page.basisBox->setCurrentIndex(1);
    page.periodBox->setCurrentIndex(2);
    QCOMPARE(taxExportFileName(&page, QStringLiteral("csv")),
             QStringLiteral("Steuerauswertung_Ist_Jahr_2024-01-01.csv"));
    QCOMPARE(taxExportFolder(&page), QDir(dataRootFolder()).filePath(QStringLiteral("Steuerauswertung")));
}

void TestTaxExport::pdfReplacedAtomically()
{
    incoming(m_db, QStringLiteral("E-1"), QDate::currentDate().toString(Qt::ISODate), 10000, 1900);
    TlTaxOverviewWidget page(m_db);
    QVERIFY(page.exportAllowed);
    exportTaxPdf(&page);
    const QString path =
        QDir(taxExportFolder(&page)).filePath(taxExportFileName(&page, QStringLiteral("pdf")));
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("PDF-Export"), path));
    QFile pdf(path);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.readAll().startsWith("%PDF"));
    pdf.close();

    // Replacing works...
    TlTest::resetPrompts();
    exportTaxPdf(&page);
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("PDF-Export"), path));

    // ...and a target that cannot be replaced is reported as a failure, not as saved.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkpath(path + QStringLiteral("/gesperrt")));
    TlTest::resetPrompts();
    exportTaxPdf(&page);
    QVERIFY(TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("PDF-Export"),
                             QStringLiteral("PDF-Datei konnte nicht erstellt werden.")));
    QVERIFY(!TlTest::wasShown(QStringLiteral("information"), QStringLiteral("PDF-Export")));
    // No temporary file is left behind.
    QCOMPARE(QDir(taxExportFolder(&page)).entryList(QDir::Files), QStringList());
}

void TestTaxExport::refusedOnDataErrors()
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    invoice(m_db, QStringLiteral("G-1"), QStringLiteral("Gutschrift"), today, today, {{10000}});
    TlTaxOverviewWidget page(m_db);
    QVERIFY(!page.exportAllowed);
    QVERIFY(page.sumsTable->rowCount() > 0);
    exportTaxCsv(&page);
    exportTaxPdf(&page);
    const QString refusal =
        QStringLiteral("Die Auswertung enthält Datenfehler oder wurde nicht vollständig geladen.");
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("CSV-Export"), refusal));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("PDF-Export"), refusal));
    QVERIFY(!QFileInfo::exists(taxExportFolder(&page)));
}

void TestTaxExport::storedExportsAndFolder()
{
    TlTaxOverviewWidget page(m_db);
    page.basisBox->setCurrentIndex(0);
    exportTaxCsv(&page);
    openStoredTaxExport(&page, QStringLiteral("csv"));
    QCOMPARE(TlDesktop::openedUrls().size(), 1);
    QCOMPARE(TlDesktop::openedUrls().first().toLocalFile(),
             QDir(taxExportFolder(&page)).filePath(taxExportFileName(&page, QStringLiteral("csv"))));

    // The other basis has no file yet.
    page.basisBox->setCurrentIndex(1);
    openStoredTaxExport(&page, QStringLiteral("csv"));
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Datei nicht gefunden"),
                             QStringLiteral("noch keine CSV-Datei gespeichert.\n\n")));
    QCOMPARE(TlDesktop::openedUrls().size(), 1);

    openTaxExportFolder(&page);
    QCOMPARE(TlDesktop::openedUrls().last().toLocalFile(), taxExportFolder(&page));
}

TL_TEST_MAIN(TestTaxExport)
#include "tst_tax_export.moc"
