/*
 * Checks the helpers that format money, round amounts, convert dates, fill placeholders, quote
 * text and look up the company e-mail. Most tests come in pairs, where a _data function lists
 * inputs with exact results and the function of the same name runs once per row. The amounts are
 * integers, cents or basis points, and exact halves round away from zero. The last test uses a
 * real database and adds e-mail sources step by step, so its order matters.
 */
#include "core/settings.h"
#include "core/value_helpers.h"
#include "tests/support/test_env.h"

#include <QSqlQuery>

class TestValueHelpers : public QObject
{
    Q_OBJECT
private slots:
    void money_data();
    void money();
    void lineNet_data();
    void lineNet();
    void share_data();
    void share();
    void hundredths_data();
    void hundredths();
    void dates_data();
    void dates();
    void placeholders_data();
    void placeholders();
    void htmlAndQuote();
    void explainAndProfile();
};

void TestValueHelpers::money_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("text");
    QTest::newRow("one euro") << qint64(100) << QStringLiteral("1,00 €");
    QTest::newRow("thousand") << qint64(100000) << QStringLiteral("1.000,00 €");
    QTest::newRow("million") << qint64(100000000) << QStringLiteral("1.000.000,00 €");
    QTest::newRow("negative") << qint64(-150) << QStringLiteral("-1,50 €");
    // The euro part is zero here, so the minus sign would be lost if it were taken from that part
    // alone.
    QTest::newRow("negative cents") << qint64(-5) << QStringLiteral("-0,05 €");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0,00 €");
    // This is 2 to the power of 53 plus 1, which a double cannot hold. A detour through floating
    // point would end in 92 cents, not 93.
    QTest::newRow("beyond double precision")
        << qint64(9007199254740993LL) << QStringLiteral("90.071.992.547.409,93 €");
}

void TestValueHelpers::money()
{
    QFETCH(qint64, cents);
    QFETCH(QString, text);
    QCOMPARE(formatCentsDe(cents), text);
}

void TestValueHelpers::lineNet_data()
{
    QTest::addColumn<qint64>("price");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<int>("discount");
    QTest::addColumn<qint64>("net");
    QTest::newRow("plain") << qint64(999) << 3.0 << 0 << qint64(2997);
    QTest::newRow("half cent up") << qint64(1) << 0.5 << 0 << qint64(1);
    // Minus half a cent becomes -1, not 0, so a negative line mirrors the positive one.
    QTest::newRow("half cent negative") << qint64(1) << -0.5 << 0 << qint64(-1);
    // The discount is in basis points: 10000 is 100 percent, which takes the whole 24690 cents
    // away.
    QTest::newRow("full discount") << qint64(12345) << 2.0 << 10000 << qint64(0);
    // Floating point gives 57 and 61 for these true half cents.
    QTest::newRow("25 x 2.3") << qint64(25) << 2.3 << 0 << qint64(58);
    QTest::newRow("15 x 4.1") << qint64(15) << 4.1 << 0 << qint64(62);
    QTest::newRow("discount half") << qint64(333) << 1.0 << 1500 << qint64(283);   // 283.05
    // 5 cents less 10 percent is 4.5, an exact half that goes up to 5.
    QTest::newRow("discount exact half") << qint64(5) << 1.0 << 1000 << qint64(5); // 4.5
    // The third decimal of the quantity counts: cut to 1.23, the line would come to 2459 cents,
    // and rounded to 1.24 it would come to 2479.
    QTest::newRow("three decimals") << qint64(1999) << 1.235 << 0 << qint64(2469); // 2468.765
    // Leaves little room in 64 bits: the product is 9e14, and multiplied by 10000 basis points it
    // would be 9e18, just under the limit of about 9.22e18.
    QTest::newRow("large") << qint64(900000000000LL) << 1000.0 << 0 << qint64(900000000000000LL);
}

void TestValueHelpers::lineNet()
{
    QFETCH(qint64, price);
    QFETCH(double, quantity);
    QFETCH(int, discount);
    QFETCH(qint64, net);
    QCOMPARE(lineNetCents(price, quantity, discount), net);
}

void TestValueHelpers::share_data()
{
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("share");
    // 250 cents at 19 percent are 47.5, which rounds to 48; the next row expects the same size
    // with a minus sign.
    QTest::newRow("half up") << qint64(250) << 1900 << qint64(48);
    QTest::newRow("half negative") << qint64(-250) << 1900 << qint64(-48);
    QTest::newRow("seven percent") << qint64(1050) << 700 << qint64(74); // 73.5
    QTest::newRow("zero rate") << qint64(1050) << 0 << qint64(0);
    // 19 percent of one cent is 0.19, which rounds down to nothing.
    QTest::newRow("below half") << qint64(1) << 1900 << qint64(0);
}

void TestValueHelpers::share()
{
    QFETCH(qint64, amount);
    QFETCH(int, rate);
    QFETCH(qint64, share);
    QCOMPARE(basisPointShare(amount, rate), share);
}

void TestValueHelpers::hundredths_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("hundredths");
    QTest::newRow("rate") << 19.0 << qint64(1900);
    // The double nearest to 1.005 lies slightly below it, so multiplying by 100 and rounding could
    // give 100. The typed decimal is what counts, hence 101.
    QTest::newRow("typed half cent") << 1.005 << qint64(101);
    QTest::newRow("negative half cent") << -1.005 << qint64(-101);
    // 0.125 is exact in binary, so this is a true half: 12.5 hundredths become 13.
    QTest::newRow("half of a percent point") << 0.125 << qint64(13);
    QTest::newRow("below half") << 2.004 << qint64(200);
    QTest::newRow("large amount") << 123456789.99 << qint64(12345678999LL);
}

void TestValueHelpers::hundredths()
{
    QFETCH(double, value);
    QFETCH(qint64, hundredths);
    QCOMPARE(hundredthsFromDecimal(value), hundredths);
}

void TestValueHelpers::dates_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("german");
    QTest::addColumn<QString>("isoOrEmpty");
    QTest::newRow("leap day") << "2024-02-29"
                              << "29.02.2024"
                              << "2024-02-29";
    // 2023 has no 29 February. The German conversion hands an invalid date back unchanged, while
    // the ISO check answers with an empty string.
    QTest::newRow("no leap day") << "2023-02-29"
                                 << "2023-02-29"
                                 << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("month 13") << "2024-13-01"
                              << "2024-13-01"
                              << "";
}

void TestValueHelpers::dates()
{
    QFETCH(QString, input);
    QFETCH(QString, german);
    QFETCH(QString, isoOrEmpty);
    QCOMPARE(isoToGermanDate(input), german);
    QCOMPARE(isoDateOrEmpty(input), isoOrEmpty);
}

void TestValueHelpers::placeholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("result");
    // Letter case is ignored when a key is matched, so Kunde also fills {KUNDE}.
    QTest::newRow("capitals from one capital")
        << "Hallo {KUNDE}!" << QVariantMap{{"Kunde", "Meier"}} << "Hallo Meier!";
    QTest::newRow("empty map") << "Hallo {Kunde}" << QVariantMap{} << "Hallo {Kunde}";
    // A placeholder without a key stays visible in the result; it is not blanked.
    QTest::newRow("unknown stays") << "{a} {b}" << QVariantMap{{"a", "1"}} << "1 {b}";
    // Keys are applied in sorted order on the growing text: a turns {a} into {b}, and b then turns
    // that into 2.
    QTest::newRow("later key inside value") << "{a}" << QVariantMap{{"a", "{b}"}, {"b", "2"}} << "2";
    // The reverse case: a finds nothing to replace at first, then b inserts {a}, and no second
    // pass goes back to it.
    QTest::newRow("earlier key inside value") << "{b}" << QVariantMap{{"a", "1"}, {"b", "{a}"}} << "{a}";
    // Keys that differ only in letter case: the one that sorts first fills every spelling.
    QTest::newRow("keys differing in case")
        << "{name} {NAME}" << QVariantMap{{"name", "klein"}, {"Name", "groß"}} << "groß groß";
}

void TestValueHelpers::placeholders()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, values);
    QFETCH(QString, result);
    // A QMap keeps its keys sorted, which the rows above rely on. Capitals sort before small
    // letters, so Name comes before name and its value wins in the last row.
    QMap<QString, QString> map;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        map.insert(it.key(), it.value().toString());
    QCOMPARE(applyPlaceholders(text, map), result);
}

void TestValueHelpers::htmlAndQuote()
{
    // Only the line feed becomes a break; the carriage return of a Windows line end stays in front
    // of it.
    QCOMPARE(htmlWithBreaks(QStringLiteral("a<b\nc & \"d\"\r\n")),
             QStringLiteral("a&lt;b<br>c &amp; &quot;d&quot;\r<br>"));
    QCOMPARE(sqlQuote(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    // A null string becomes a quoted empty text, not the SQL word NULL.
    QCOMPARE(sqlQuote(QString()), QStringLiteral("''"));
}

void TestValueHelpers::explainAndProfile()
{
    QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("helpers.sqlite"));
    QVERIFY(db.isOpen());
    // A marker value: if it is still there after the successful statement, success leaves the
    // caller's error text alone.
    QString error = QStringLiteral("untouched");
    QVERIFY(execOrExplain(db, QStringLiteral("SELECT 1"), error));
    QCOMPARE(error, QStringLiteral("untouched"));
    QVERIFY(!execOrExplain(db, QStringLiteral("SELECT * FROM nowhere"), error));
    // After a failure the statement itself closes the message, so the text shows which SQL was
    // refused.
    QVERIFY(error.endsWith(QStringLiteral("\nSQL: SELECT * FROM nowhere")));
    QVERIFY(error.contains(QStringLiteral("nowhere")));

    // No profile table yet: empty, no error; the e-mail comes from the profile store.
    QCOMPARE(companyProfileValue(db.connectionName(), QStringLiteral("email")), QString());
    QCOMPARE(companyEmail(db.connectionName()), QString());
    {
        TlProfileSettings profile(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        // The space and the tab around the address must be gone when it is read back.
        profile.setValue(QStringLiteral("company/email"), QStringLiteral(" c@x.de\t"));
    }
    QCOMPARE(companyEmail(db.connectionName()), QStringLiteral("c@x.de"));
    QVERIFY(execOrExplain(db,
                          QStringLiteral("CREATE TABLE tl_company_profile (setting_key TEXT PRIMARY KEY, "
                                         "setting_value TEXT)"),
                          error));
    QSqlQuery insert(db);
    QVERIFY(
        insert.exec(QStringLiteral("INSERT INTO tl_company_profile VALUES ('company_email', '  b@x.de ')")));
    // Now that the table has a company_email row, it outranks the address in the profile store,
    // which is still there. Its surrounding spaces are trimmed as well.
    QCOMPARE(companyEmail(db.connectionName()), QStringLiteral("b@x.de"));
    QVERIFY(insert.exec(QStringLiteral("INSERT INTO tl_company_profile VALUES ('email', 'a@x.de')")));
    // The email key in turn outranks company_email. Each source is added after the weaker one, so
    // every check shows that the new source takes over; in another order the weaker ones would
    // never be seen.
    QCOMPARE(companyEmail(db.connectionName()), QStringLiteral("a@x.de"));
}

TL_TEST_MAIN(TestValueHelpers)
#include "tst_value_helpers.moc"
