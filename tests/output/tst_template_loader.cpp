/*
 * Checks which form template files loadTemplateElements() accepts, how it turns their JSON items
 * into TemplateElement values, and what happens to the caller's list on failure. Most tests build
 * the JSON with templateBytes(), write it with writeTemplate() and load that path; the last one
 * loads the standard templates that lie beside the program. The list is often filled with marker()
 * beforehand, so a test can see whether a failed load left it alone or emptied it.
 */
#include "output/template_elements.h"
#include "tests/support/test_env.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// One message covers broken JSON, a wrong format or page, and items that are not an array.
// kNothingUsable is for files that pass those checks but hold no item with a print role.
const QString kInvalid =
    QStringLiteral("Das ist keine gültige A4-Vorlage aus dem Tolvanis-Formulardesigner.");
const QString kNothingUsable = QStringLiteral("In der Vorlage sind keine nutzbaren Elemente enthalten.");

// Returns the path of a new file for each call, numbered by the static counter, so a test can
// write several templates without overwriting one. A failed or short write ends the run through
// qFatal(), because QVERIFY returns without a value and cannot be used in a function that returns
// one.
QString writeTemplate(const QByteArray &bytes)
{
    static int counter = 0;
    const QString path = TlTest::environmentRoot() + QStringLiteral("/vorlage_%1.json").arg(++counter);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The defaults make a valid header, so a test can change the format or the page alone and know
// what caused the refusal.
QByteArray templateBytes(const QJsonArray &items, const QString &format = QStringLiteral("TolvanisFormular"),
                         const QString &page = QStringLiteral("A4"))
{
    return QJsonDocument(QJsonObject{{QStringLiteral("format"), format},
                                     {QStringLiteral("version"), 3},
                                     {QStringLiteral("page"), page},
                                     {QStringLiteral("items"), items}})
        .toJson();
}

// A list that a failing load must leave alone.
QList<TemplateElement> marker()
{
    TemplateElement element;
    element.role = QStringLiteral("vorher");
    return {element};
}

} // namespace

class TestTemplateLoader : public QObject
{
    Q_OBJECT
private slots:
    void sizeLimit();
    void refusedFiles_data();
    void refusedFiles();
    void unreadableFile();
    void onlyPrintRolesInFileOrder();
    void valuesAndClamps_data();
    void valuesAndClamps();
    void standardTemplatesLoad_data();
    void standardTemplatesLoad();
};

void TestTemplateLoader::sizeLimit()
{
    QByteArray bytes = templateBytes({QJsonObject{{QStringLiteral("role"), QStringLiteral("heading")}}});
    // Spaces after the closing brace are legal JSON, so the padding changes the size and not the
    // content. The result is exactly 1048576 bytes (1024 * 1024), the largest size still accepted.
    bytes.append(QByteArray(kTemplateMaxBytes - bytes.size(), ' '));
    QCOMPARE(bytes.size(), 1048576);
    QList<TemplateElement> elements = marker();
    QString error;
    QVERIFY2(loadTemplateElements(writeTemplate(bytes), elements, error), qPrintable(error));
    QCOMPARE(elements.size(), 1);
    QVERIFY(error.isEmpty());

    elements = marker();
    // One byte more, 1048577, is refused, and the caller's list keeps its old element.
    QVERIFY(!loadTemplateElements(writeTemplate(bytes + ' '), elements, error));
    QCOMPARE(error, QStringLiteral("Vorlage ist ungewöhnlich groß."));
    QCOMPARE(elements.first().role, QStringLiteral("vorher"));
}

void TestTemplateLoader::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    // Tells the two kinds of failure apart: a file refused as invalid leaves the list as it was,
    // while a valid file without usable items leaves it empty.
    QTest::addColumn<bool>("listKept");
    const QJsonArray heading = {QJsonObject{{QStringLiteral("role"), QStringLiteral("heading")}}};
    // The format is compared with regard to letter case: a small t at the start is enough for a
    // refusal.
    QTest::newRow("format in other letter case")
        << templateBytes(heading, QStringLiteral("tolvanisFormular")) << kInvalid << true;
    QTest::newRow("page A5") << templateBytes(heading, QStringLiteral("TolvanisFormular"),
                                              QStringLiteral("A5"))
                             << kInvalid << true;
    QTest::newRow("page missing") << QByteArray(
                                         R"({"format":"TolvanisFormular","items":[{"role":"heading"}]})")
                                  << kInvalid << true;
    QTest::newRow("items as an object")
        << QByteArray(R"({"format":"TolvanisFormular","page":"A4","items":{"role":"heading"}})") << kInvalid
        << true;
    QTest::newRow("broken JSON") << QByteArray(R"({"format":"TolvanisFormular","page":"A4","items":[)")
                                 << kInvalid << true;
    // The inner object would be a valid header, but the top level has to be the object itself.
    QTest::newRow("array at the top")
        << QByteArray(R"([{"format":"TolvanisFormular","page":"A4","items":[]}])") << kInvalid << true;
    QTest::newRow("empty items") << templateBytes({}) << kNothingUsable << false;
    // None of the four entries is usable: two roles are not print roles, "Heading" differs in
    // letter case, and the last entry is a bare string, not an object with a role.
    QTest::newRow("designer-only roles")
        << templateBytes({QJsonObject{{QStringLiteral("role"), QStringLiteral("company_name")}},
                          QJsonObject{{QStringLiteral("role"), QStringLiteral("page_number")}},
                          QJsonObject{{QStringLiteral("role"), QStringLiteral("Heading")}},
                          QStringLiteral("heading")})
        << kNothingUsable << false;
}

void TestTemplateLoader::refusedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(bool, listKept);
    QList<TemplateElement> elements = marker();
    QString message;
    QVERIFY(!loadTemplateElements(writeTemplate(bytes), elements, message));
    QCOMPARE(message, error);
    QCOMPARE(elements.size(), listKept ? 1 : 0);
}

void TestTemplateLoader::unreadableFile()
{
    QList<TemplateElement> elements = marker();
    QString error;
    QVERIFY(
        !loadTemplateElements(TlTest::environmentRoot() + QStringLiteral("/fehlt.json"), elements, error));
    // The prefix alone is not enough: the longer size shows that a reason follows it.
    QVERIFY2(error.startsWith(QStringLiteral("Vorlage kann nicht geöffnet werden: ")) &&
                 error.size() > QStringLiteral("Vorlage kann nicht geöffnet werden: ").size(),
             qPrintable(error));
    QCOMPARE(elements.size(), 1);
}

void TestTemplateLoader::onlyPrintRolesInFileOrder()
{
    QJsonArray items;
    // prepend() writes the roles to the file in reverse, and the loop after the load prepends
    // again, which turns them back: A, B, C is stored as C, B, A and compared as A, B, C. A loader
    // that sorted by templatePrintRoles() would fail here.
    for (const QString &role : templatePrintRoles())
        items.prepend(QJsonObject{{QStringLiteral("role"), role}});
    // The three entries put in between have an unusable role, are no object, or lack a role. They
    // must be skipped without ending the load or disturbing the order.
    items.insert(3, QJsonObject{{QStringLiteral("role"), QStringLiteral("rule_thin")}});
    items.insert(5, QStringLiteral("kein Objekt"));
    items.insert(7, QJsonObject{{QStringLiteral("text"), QStringLiteral("ohne Rolle")}});
    QList<TemplateElement> elements;
    QString error;
    QVERIFY2(loadTemplateElements(writeTemplate(templateBytes(items)), elements, error), qPrintable(error));
    QStringList roles;
    for (const TemplateElement &element : elements)
        roles.prepend(element.role);
    QCOMPARE(roles, templatePrintRoles());
    QCOMPARE(roles.size(), 18);
}

void TestTemplateLoader::valuesAndClamps_data()
{
    QTest::addColumn<QJsonObject>("item");
    QTest::addColumn<QString>("expected"); // "x y width pt bold|font|color|text"
    const auto item = [](std::initializer_list<std::pair<QString, QJsonValue>> values) {
        // The item starts with a print role, since an item without one would be dropped before its
        // values could be checked.
        QJsonObject object{{QStringLiteral("role"), QStringLiteral("custom")}};
        for (const auto &value : values)
            object.insert(value.first, value.second);
        return object;
    };
    QTest::newRow("defaults") << item({}) << QStringLiteral("18 18 80 10 0|Arial|#263b52|");
    // Values within the limits come through unchanged, and the colour name is kept as text, not
    // turned into a hex value. The extra key italic does not make the load fail.
    QTest::newRow("values in range") << item({{QStringLiteral("x_mm"), 25.5},
                                              {QStringLiteral("y_mm"), 112},
                                              {QStringLiteral("width_mm"), 160},
                                              {QStringLiteral("font_pt"), 8.5},
                                              {QStringLiteral("bold"), true},
                                              {QStringLiteral("font_family"), QStringLiteral("Carlito")},
                                              {QStringLiteral("color"), QStringLiteral("red")},
                                              {QStringLiteral("text"), QStringLiteral("Zeile 1\nZeile 2")},
                                              {QStringLiteral("image"), QStringLiteral("/bilder/logo.png")},
                                              {QStringLiteral("italic"), true}})
                                     << QStringLiteral("25.5 112 160 8.5 1|Carlito|red|Zeile 1\nZeile 2");
    // Lower limits: 0 for x and y, 10 for the width and 6 for the font size.
    QTest::newRow("below the ranges") << item({{QStringLiteral("x_mm"), -5},
                                               {QStringLiteral("y_mm"), -1},
                                               {QStringLiteral("width_mm"), 3},
                                               {QStringLiteral("font_pt"), 2}})
                                      << QStringLiteral("0 0 10 6 0|Arial|#263b52|");
    // Upper limits: 205, 295, 200 and 36. Each value is limited by itself: x = 205 and width = 200
    // stay together although their sum is beyond the 210 mm of an A4 page.
    QTest::newRow("above the ranges") << item({{QStringLiteral("x_mm"), 250},
                                               {QStringLiteral("y_mm"), 400},
                                               {QStringLiteral("width_mm"), 500},
                                               {QStringLiteral("font_pt"), 72}})
                                      << QStringLiteral("205 295 200 36 0|Arial|#263b52|");
    // Nothing is converted: the string "12" does not become a number, and 1 does not become true.
    // The text given as 7 ends up empty.
    QTest::newRow("wrong types take the defaults") << item({{QStringLiteral("x_mm"), QStringLiteral("12")},
                                                            {QStringLiteral("font_pt"), QStringLiteral("12")},
                                                            {QStringLiteral("bold"), 1},
                                                            {QStringLiteral("color"), 5},
                                                            {QStringLiteral("text"), 7}})
                                                   << QStringLiteral("18 18 80 10 0|Arial|#263b52|");
    // An empty string is still a string, so it is kept; Arial is used when the key is missing.
    QTest::newRow("empty font family stays empty")
        << item({{QStringLiteral("font_family"), QString()}}) << QStringLiteral("18 18 80 10 0||#263b52|");
}

void TestTemplateLoader::valuesAndClamps()
{
    QFETCH(QJsonObject, item);
    QFETCH(QString, expected);
    QList<TemplateElement> elements;
    QString error;
    QVERIFY2(loadTemplateElements(writeTemplate(templateBytes({item})), elements, error), qPrintable(error));
    QCOMPARE(elements.size(), 1);
    const TemplateElement &element = elements.first();
    // Folds the fields into one string so that a failure shows them together. Whole numbers print
    // without decimals, 18 and not 18.0. The last three are passed in one arg() call, so a %
    // sequence inside one of them would not be taken for a placeholder.
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5|%6|%7|%8")
                 .arg(element.xMm)
                 .arg(element.yMm)
                 .arg(element.widthMm)
                 .arg(element.fontPt)
                 .arg(int(element.bold))
                 .arg(element.fontFamily, element.color, element.text),
             expected);
    // In rows without an image, value() is undefined and toString() gives an empty string, so the
    // element's image must be empty too.
    QCOMPARE(element.image, item.value(QStringLiteral("image")).toString());
}

void TestTemplateLoader::standardTemplatesLoad_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("heading");
    QTest::newRow("Angebot") << QStringLiteral("Angebot") << QStringLiteral("ANGEBOT");
    QTest::newRow("Rechnung") << QStringLiteral("Rechnung") << QStringLiteral("RECHNUNG");
    // The printed heading is not always the kind in capitals, hence the separate column.
    QTest::newRow("Mahnung") << QStringLiteral("Mahnung") << QStringLiteral("ZAHLUNGSERINNERUNG");
}

void TestTemplateLoader::standardTemplatesLoad()
{
    QFETCH(QString, kind);
    QFETCH(QString, heading);
    // The copies the build puts beside the program.
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../Standardformulare/") +
                         kind + QStringLiteral("-Standard.json");
    QList<TemplateElement> elements;
    QString error;
    QVERIFY2(loadTemplateElements(path, elements, error), qPrintable(error));
    QCOMPARE(elements.size(), 15);
    QStringList roles;
    // Runs parallel to elements, so an index found in roles also holds for elements.
    for (const TemplateElement &element : elements)
        roles << element.role;
    QCOMPARE(roles.first(), QStringLiteral("sender"));
    QCOMPARE(roles.last(), QStringLiteral("footer"));
    const TemplateElement &head = elements.at(roles.indexOf(QStringLiteral("heading")));
    QCOMPARE(head.text, heading);
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(head.xMm)
                 .arg(head.yMm)
                 .arg(head.widthMm)
                 .arg(head.fontPt)
                 .arg(head.bold),
             QStringLiteral("25 112 160 16 1"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Reads the file a second time as plain JSON to check the document type and version in its
    // header, apart from the element list that the loader fills.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(root.value(QStringLiteral("document_type")).toString(), kind);
    QCOMPARE(root.value(QStringLiteral("version")).toInt(), 3);
}

// As the test class is defined in this .cpp file, its moc output is included after it.
TL_TEST_MAIN(TestTemplateLoader)
#include "tst_template_loader.moc"
