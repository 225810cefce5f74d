/*
 * Checks that Qt's own standard buttons carry German labels after the catalogue has been
 * installed. The catalogue is loaded once before the other tests, which then build a button box
 * and a message box and read the labels back. Nothing is shown on screen, since the texts are set
 * when the buttons are created.
 */
#include "core/translations.h"
#include "tests/support/test_env.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

// Standard buttons speak German once Qt's catalogue is loaded, as the program does at start.
class TstTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the other test functions, so a missing catalogue is
        // reported once, with its package name, and not as a series of wrong labels.
        QVERIFY2(installGermanQtTranslations(), "qtbase_de fehlt (Paket qt6-translations-l10n)");
    }

    void standardButtons_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("Abbrechen");
        QTest::newRow("yes") << int(QDialogButtonBox::Yes) << QStringLiteral("Ja");
        QTest::newRow("no") << int(QDialogButtonBox::No) << QStringLiteral("Nein");
        QTest::newRow("close") << int(QDialogButtonBox::Close) << QStringLiteral("Schließen");
    }

    void standardButtons()
    {
        QFETCH(int, button);
        QFETCH(QString, text);
        QDialogButtonBox box{QDialogButtonBox::StandardButtons(button)};
        // A label may carry an ampersand that marks its keyboard shortcut; it is removed so that
        // only the word is compared.
        QCOMPARE(box.button(QDialogButtonBox::StandardButton(button))->text().remove(QLatin1Char('&')), text);
    }

    void questionBoxSaysJaNein()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Rechnung verbindlich ausstellen"),
                        QStringLiteral("Wirklich?"), QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Ja"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Nein"));
    }
};

TL_TEST_MAIN(TstTranslations)
#include "tst_translations.moc"
