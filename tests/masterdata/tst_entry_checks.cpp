/*
 * Checks the text rules for entry fields with tables of examples: where a forbidden character
 * stands, what form a VAT id has, and which country code a typed text means. Each test runs once
 * per row of its _data slot and needs neither a widget nor a database. Two of the tests also tie
 * functions together, so that a VAT form and its message, or a found code and the list of known
 * codes, cannot drift apart.
 */
#include "masterdata/country_codes.h"
#include "masterdata/entry_checks.h"
#include "tests/support/test_env.h"

// Lets the enum travel through the QVariant based data table; addColumn and QFETCH need the type
// to be known to the meta type system.
Q_DECLARE_METATYPE(VatIdForm)

class TestEntryChecks : public QObject
{
    Q_OBJECT

private slots:
    void forbiddenCharacters_data();
    void forbiddenCharacters();
    void vatIdForms_data();
    void vatIdForms();
    void countryTexts_data();
    void countryTexts();
};

void TestEntryChecks::forbiddenCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::newRow("plain with umlauts") << QStringLiteral("Nägel, Ösen & Stück") << -1;
    // Tab, line feed and carriage return are the control characters that pass; -1 means that
    // nothing forbidden was found.
    QTest::newRow("tab, line feed, carriage return") << QStringLiteral("a\tb\nc\r\nd") << -1;
    QTest::newRow("NUL") << QStringLiteral("ab") + QChar(0x00) << 2;
    // The index counts from 0 and names the forbidden character itself: "Zeile" fills 0 to 4, so
    // the vertical tab is at 5.
    QTest::newRow("vertical tab") << QStringLiteral("Zeile") + QChar(0x0B) + QStringLiteral("zwei") << 5;
    QTest::newRow("form feed") << QString(QChar(0x0C)) << 0;
    QTest::newRow("unit separator") << QStringLiteral("x") + QChar(0x1F) << 1;
    QTest::newRow("U+FFFE") << QStringLiteral("x") + QChar(0xFFFE) << 1;
    QTest::newRow("U+FFFF") << QStringLiteral("xy") + QChar(0xFFFF) << 2;
    QTest::newRow("DEL is allowed in XML") << QStringLiteral("x") + QChar(0x7F) << -1;
}

void TestEntryChecks::forbiddenCharacters()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    QCOMPARE(forbiddenCharacterIndex(text), qsizetype(index));
}

void TestEntryChecks::vatIdForms_data()
{
    QTest::addColumn<QString>("vatId");
    QTest::addColumn<VatIdForm>("form");
    QTest::newRow("German") << "DE287654321" << VatIdForm::Valid;
    QTest::newRow("lower case with blanks") << " de 123 456 789 " << VatIdForm::Valid;
    QTest::newRow("eight digits") << "DE12345678" << VatIdForm::BadGerman;
    QTest::newRow("ten digits") << "DE1234567890" << VatIdForm::BadGerman;
    // Nine characters follow DE, which is the right length, but the last one is a letter.
    QTest::newRow("letter among the digits") << "DE12345678X" << VatIdForm::BadGerman;
    QTest::newRow("Austrian") << "ATU12345678" << VatIdForm::Valid;
    QTest::newRow("no country prefix") << "12345678901" << VatIdForm::BadFormat;
    // Only five characters follow the prefix FR.
    QTest::newRow("too short") << "FR12345" << VatIdForm::BadFormat;
    QTest::newRow("empty") << "  " << VatIdForm::Empty;
    QTest::newRow("Greece writes EL") << "EL123456789" << VatIdForm::Valid;
    QTest::newRow("Northern Ireland") << "XI123456789" << VatIdForm::Valid;
    // Seven digits are long enough, so the prefix alone is the reason for the refusal.
    QTest::newRow("no country XX") << "XX1234567" << VatIdForm::UnknownPrefix;
    QTest::newRow("UK is no VAT prefix") << "UK123456789" << VatIdForm::UnknownPrefix;
}

void TestEntryChecks::vatIdForms()
{
    QFETCH(QString, vatId);
    QFETCH(VatIdForm, form);
    QCOMPARE(vatIdForm(vatId), form);
    // Holds in both directions: a message exists for the three bad forms, and there is none for a
    // valid or an empty id.
    QCOMPARE(vatIdFormatMessage(vatId).isEmpty(), form == VatIdForm::Valid || form == VatIdForm::Empty);
}

void TestEntryChecks::countryTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("company"); // as the seller's country
    QTest::newRow("code") << "DE"
                          << "DE"
                          << "DE";
    QTest::newRow("code in lower case with blanks") << " at "
                                                    << "AT"
                                                    << "AT";
    QTest::newRow("Deutschland") << "Deutschland"
                                 << "DE"
                                 << "DE";
    QTest::newRow("Österreich in capitals") << QStringLiteral("ÖSTERREICH") << "AT"
                                            << "AT";
    QTest::newRow("Oesterreich") << "Oesterreich"
                                 << "AT"
                                 << "AT";
    QTest::newRow("Schweiz") << "Schweiz"
                             << "CH"
                             << "CH";
    QTest::newRow("Northern Ireland") << "XI"
                                      << "XI"
                                      << "XI";
    // No code is found, yet the seller's country keeps the text as typed. Only blank input, as in
    // the last row, turns into DE.
    QTest::newRow("a city") << "Wien"
                            << ""
                            << "Wien";
    QTest::newRow("not a code") << "XX"
                                << ""
                                << "XX";
    QTest::newRow("empty: the field's placeholder Deutschland") << " "
                                                                << ""
                                                                << "DE";
}

void TestEntryChecks::countryTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(QString, company);
    QCOMPARE(countryCodeFromText(text), code);
    QCOMPARE(companyCountryCode(text), company);
    if (!code.isEmpty())
        QVERIFY(isKnownCountryCode(code));
}

TL_TEST_MAIN(TestEntryChecks)
#include "tst_entry_checks.moc"
