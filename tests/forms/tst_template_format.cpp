/*
 * Runs template files through four readers that share a format but differ in strictness, and
 * through the writers that produce such files. Tests build JSON with item and rootBytes, or put a
 * pipe, link, oversized file or folder into the template folder; readAll then collects each
 * reader's refusal text for comparison with a table row. Later tests look at what an accepted file
 * yields: defaults, limits, page settings, and whether elements placed on a scene and written
 * again keep their values. Messages are mostly compared as whole texts, so rewording one in the
 * program means changing it here as well.
 */
#include "core/file_checks.h"
#include "forms/template_format.h"
#include "forms/ui/sheet_element.h"
#include "output/template_elements.h"
#include "output/template_page.h"
#include "output/template_store.h"
#include "tests/support/pipe_release.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/resource.h>

#include <memory>

namespace {

// Each of the texts ending in Invalid belongs to one reader, which gives it for several different
// causes.
const QString kStrictInvalid = QStringLiteral("Die Datei ist keine gültige DIN-A4-Formularvorlage.");
const QString kLoaderInvalid =
    QStringLiteral("Das ist keine gültige A4-Vorlage aus dem Tolvanis-Formulardesigner.");
const QString kDesignerInvalid = QStringLiteral("Keine gültige Formularvorlage.");
const QString kImportInvalid = QStringLiteral("Keine gültige Tolvanis-Vorlage.");
// Shared by the strict reader and the loader. The designer and the import check do not name the
// size as the cause; past their own limit they give their general refusal.
const QString kTooLarge = QStringLiteral("Vorlage ist ungewöhnlich groß.");
// Comes from the loader alone, for a well-formed template that leaves it nothing to print.
const QString kNothingUsable = QStringLiteral("In der Vorlage sind keine nutzbaren Elemente enthalten.");

// Writes the bytes to a new file and returns its path. The counter gives every call its own name,
// so a test can write several files without one replacing another.
QString writeBytes(const QByteArray &bytes)
{
    static int counter = 0;
    const QString path = TlTest::environmentRoot() + QStringLiteral("/format_%1.json").arg(++counter);
    // A failed write ends the whole program, as any reader result after it would be meaningless.
    // QVERIFY is no choice here, since it returns without a value.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Builds one template item. Entries in extra are inserted after the role and replace a key of the
// same name.
QJsonObject item(const QString &role, const QJsonObject &extra = {})
{
    QJsonObject object{{QStringLiteral("role"), role}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Builds the bytes of a template that is valid by default and lets extra bend single keys. A null
// value removes the key instead of writing null: passing null for "page" gives a file with no page
// entry at all, while "A5" gives one with the wrong page.
QByteArray rootBytes(const QJsonArray &items, const QJsonObject &extra = {})
{
    QJsonObject root{{QStringLiteral("format"), QStringLiteral("TolvanisFormular")},
                     {QStringLiteral("version"), 3},
                     {QStringLiteral("page"), QStringLiteral("A4")},
                     {QStringLiteral("items"), items}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (it.value().isNull())
            root.remove(it.key());
        else
            root.insert(it.key(), it.value());
    }
    return QJsonDocument(root).toJson();
}

// A valid template padded with blanks to exactly size bytes.
QByteArray paddedTo(qint64 size)
{
    // JSON permits blanks after the root value, so only the size changes and not the content. The
    // requested size must be at least the length of the unpadded template.
    QByteArray bytes = rootBytes(QJsonArray{item(QStringLiteral("sender"))});
    bytes.append(QByteArray(size - bytes.size(), ' '));
    return bytes;
}

// Collects what the four readers said about one file. Only the text is kept, so a reader that
// refused without giving a text would look as if it had accepted.
struct Outcome
{
    QString strict;   // empty: accepted
    QString loader;   // empty: accepted
    QString designer; // empty: opened
    QString import;   // empty: accepted
};

// Feeds one path to all four readers in turn. Each reports a refusal in its own way: the strict
// reader by an empty object, the loader and the import check by false, the designer by any result
// other than Opened.
Outcome readAll(const QString &path)
{
    Outcome outcome;
    QString error;
    if (readFormTemplate(path, &error).isEmpty())
        outcome.strict = error;
    QList<TemplateElement> elements;
    // error is shared, so it is cleared before each further reader; otherwise an old text could be
    // taken for the next reader's.
    error.clear();
    if (!loadTemplateElements(path, elements, error))
        outcome.loader = error;
    DesignerTemplate designer;
    QString title;
    error.clear();
    if (readDesignerTemplate(path, designer, &title, &error) != DesignerReadResult::Opened)
        outcome.designer = error;
    error.clear();
    if (!checkImportTemplate(path, &error))
        outcome.import = error;
    return outcome;
}

// Bounds the address space while it lives: a reader that runs away fails at once with bad_alloc
// instead of taking the machine's memory.
class AddressSpaceLimit
{
public:
    // Takes the current address space from the VmSize line, given in kB, and allows headroom bytes
    // on top. With 200000 kB in use and 512 MiB of headroom the limit is 204,800,000 + 536,870,912
    // = 741,670,912 bytes. mid(7) skips the label "VmSize:".
    explicit AddressSpaceLimit(qint64 headroom)
    {
        ::getrlimit(RLIMIT_AS, &m_old);
        qint64 used = 0;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmSize:"))
                    used = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
        rlimit bounded = m_old;
        const rlim_t wanted = rlim_t(used + headroom);
        // Only the soft limit changes, because a process without privileges can't raise a lowered
        // hard limit again. If VmSize could not be read, used is 0 and the old limits stay, since
        // a limit of headroom alone could lie below what is already in use.
        if (used > 0 && (m_old.rlim_max == RLIM_INFINITY || wanted < m_old.rlim_max))
            bounded.rlim_cur = wanted;
        ::setrlimit(RLIMIT_AS, &bounded);
    }
    // Puts the old limits back, so the bound ends with the scope of the object.
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &m_old); }

private:
    rlimit m_old{};
};

} // namespace

class TestTemplateFormat : public QObject
{
    Q_OBJECT

private slots:
    void readersAcceptAndRefuse_data();
    void readersAcceptAndRefuse();
    void filesThatAreNoTemplates_data();
    void filesThatAreNoTemplates();
    void designerDefaultsAndClamps();
    void loaderClampsAndDrops();
    void designerPageSettings();
    void designerRefusalsAndTitles();
    void findElementByRoleMatchesExactly();
    void roundTripKeepsAllKeys();
    void standardTemplatesRoundTrip_data();
    void standardTemplatesRoundTrip();
    void versionTwoWriter();
};

void TestTemplateFormat::readersAcceptAndRefuse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("strict");
    QTest::addColumn<QString>("loader");
    QTest::addColumn<QString>("designer");
    QTest::addColumn<QString>("import");

    // One plain item is enough for all four readers, so in the rows built on it the changed key or
    // size is what decides.
    const QJsonArray one{item(QStringLiteral("sender"))};
    QTest::newRow("valid") << rootBytes(one) << QString() << QString() << QString() << QString();
    // The limit itself is still accepted; the next row shows that one more byte is refused by the
    // strict reader and the loader, while the other two go on reading.
    QTest::newRow("exactly 1 MiB") << paddedTo(1048576) << QString() << QString() << QString() << QString();
    QTest::newRow("1 MiB and a byte")
        << paddedTo(1048577) << kTooLarge << kTooLarge << QString() << QString();
    // The designer and the import check have a limit too, above 1 MiB + 1 byte and at most 8 MiB.
    QTest::newRow("over 8 MiB") << paddedTo(8 * 1024 * 1024 + 1) << kTooLarge << kTooLarge << kDesignerInvalid
                                << kImportInvalid;
    // Only the strict reader and the loader insist on A4. The other two open a file with another
    // page or with none, as the next row shows.
    QTest::newRow("A5") << rootBytes(one, {{QStringLiteral("page"), QStringLiteral("A5")}}) << kStrictInvalid
                        << kLoaderInvalid << QString() << QString();
    QTest::newRow("no page") << rootBytes(one, {{QStringLiteral("page"), QJsonValue::Null}}) << kStrictInvalid
                             << kLoaderInvalid << QString() << QString();
    QTest::newRow("format case") << rootBytes(
                                        one, {{QStringLiteral("format"), QStringLiteral("tolvanisformular")}})
                                 << kStrictInvalid << kLoaderInvalid << kDesignerInvalid << kImportInvalid;
    // The readers differ most on an empty list: the strict reader checks the form only and
    // accepts, the loader and the import check want an element, and the designer opens an empty
    // sheet.
    QTest::newRow("empty items") << rootBytes(QJsonArray()) << QString() << kNothingUsable << QString()
                                 << kImportInvalid;
    QTest::newRow("items no array") << rootBytes(one, {{QStringLiteral("items"), QStringLiteral("x")}})
                                    << kStrictInvalid << kLoaderInvalid << kDesignerInvalid << kImportInvalid;
    QTest::newRow("root array") << QByteArray(
                                       "[{\"format\":\"TolvanisFormular\",\"page\":\"A4\",\"items\":[]}]")
                                << kStrictInvalid << kLoaderInvalid << kDesignerInvalid << kImportInvalid;
    QTest::newRow("garbage") << QByteArray("{nicht json") << kStrictInvalid << kLoaderInvalid
                             << kDesignerInvalid << kImportInvalid;
}

void TestTemplateFormat::readersAcceptAndRefuse()
{
    QFETCH(QByteArray, bytes);
    const Outcome outcome = readAll(writeBytes(bytes));
    // QTEST compares with the column of the given name in the current row, so no QFETCH is needed
    // for the expected texts.
    QTEST(outcome.strict, "strict");
    QTEST(outcome.loader, "loader");
    QTEST(outcome.designer, "designer");
    QTEST(outcome.import, "import");
}

// Files in "Vorlagen" that must not hang or abort a reader: each is refused before it is opened or
// after one byte past the limit, and none of them runs the program out of memory.
void TestTemplateFormat::filesThatAreNoTemplates_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("strict");
    QTest::addColumn<QString>("loader");
    QTest::addColumn<QString>("designer");
    QTest::addColumn<QString>("import");
    // Whether the template list shows the name. The same value is expected for the logo check, as
    // both go by the file being a regular one after links are followed.
    QTest::addColumn<bool>("listed");

    // A pipe and a device are turned down by their file type. Opening a pipe for reading would
    // wait for a writer, and /dev/zero has no end, so a size limit alone would not be enough. The
    // loader puts its own words before the common text.
    const auto refusal = [](const QString &name) { return notRegularFileText(name); };
    const QString cannotOpen = QStringLiteral("Vorlage kann nicht geöffnet werden: ");
    QTest::newRow("pipe") << "pipe" << refusal("rohr.json") << cannotOpen + refusal("rohr.json")
                          << refusal("rohr.json") << refusal("rohr.json") << false;
    QTest::newRow("link to /dev/zero") << "zero" << refusal("null.json") << cannotOpen + refusal("null.json")
                                       << refusal("null.json") << refusal("null.json") << false;
    // A regular file whose size says 0 and that reads as megabytes of text.
    QTest::newRow("link to /proc/kallsyms")
        << "proc" << kTooLarge << kTooLarge << kDesignerInvalid << kImportInvalid << true;
    QTest::newRow("oversized") << "oversized" << kTooLarge << kTooLarge << kDesignerInvalid << kImportInvalid
                               << true;
    // This is Qt's own error text for opening a folder. The loader prefixes it, the designer and
    // the import check pass it on, and the strict reader replaces it with its fixed message.
    const QString folder = QStringLiteral("file to open is a directory");
    QTest::newRow("folder") << "folder" << QStringLiteral("Vorlage konnte nicht gelesen werden.")
                            << cannotOpen + folder << folder << folder << false;
}

void TestTemplateFormat::filesThatAreNoTemplates()
{
    QFETCH(QString, kind);
    QFETCH(bool, listed);
    // The files go into the real template folder of the test environment, because
    // listTemplateFiles looks there.
    const QDir folder(templatesFolder());
    const QMap<QString, QString> names{{"pipe", "rohr.json"},
                                       {"zero", "null.json"},
                                       {"proc", "kern.json"},
                                       {"oversized", "riesig.json"},
                                       {"folder", "ordner.json"}};
    const QString path = folder.filePath(names.value(kind));
    // Stays null except in the pipe row. It is set up before the readers run, so it is in place if
    // one of them opens the pipe.
    std::unique_ptr<TlTest::PipeRelease> guard;
    if (kind == QLatin1String("pipe")) {
        QVERIFY(TlTest::makePipe(path));
        guard = std::make_unique<TlTest::PipeRelease>(path);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("proc")) {
        QFile symbols(QStringLiteral("/proc/kallsyms"));
        // The size of this file reads as 0, so its real length is tested by reading one byte more
        // than the limit. The skip comes before the link is made and leaves nothing behind in the
        // folder.
        if (!symbols.open(QIODevice::ReadOnly) ||
            symbols.read(kTemplateMaxBytes + 1).size() <= kTemplateMaxBytes)
            QSKIP("/proc/kallsyms is not readable here or holds less than 1 MiB");
        QVERIFY(QFile::link(symbols.fileName(), path));
    } else if (kind == QLatin1String("oversized")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Sets the length to 3 GiB without writing any data. Reading it whole would go far beyond
        // the 512 MiB that the address space limit leaves.
        QVERIFY(file.resize(3LL * 1024 * 1024 * 1024));
    } else {
        QVERIFY(folder.mkdir(names.value(kind)));
    }

    Outcome outcome;
    bool logo = false;
    {
        // The block keeps the bound to the readers and the logo check; the listing and the
        // comparisons run with the old limits again.
        const AddressSpaceLimit limit(512LL * 1024 * 1024);
        outcome = readAll(path);
        logo = !templateLogoPath(path).isEmpty();
    }
    // The folder has to be listed while the file is still in it.
    const QStringList templates = listTemplateFiles();
    // release() gives false if a reader opened the pipe. Rows without a guard count as released.
    const bool released = !guard || guard->release();
    guard.reset();
    // Cleaning up comes before the comparisons, because a failing check leaves the method at once
    // and the file would stay in the folder for the following rows. Removing a link deletes the
    // link and not its target.
    if (kind == QLatin1String("folder"))
        QVERIFY(folder.rmdir(names.value(kind)));
    else
        QVERIFY(QFile::remove(path));

    QVERIFY2(released, "a reader opened the pipe");
    QTEST(outcome.strict, "strict");
    QTEST(outcome.loader, "loader");
    QTEST(outcome.designer, "designer");
    QTEST(outcome.import, "import");
    QCOMPARE(templates.contains(names.value(kind)), listed);
    // A logo is a regular file or nothing.
    QCOMPARE(logo, listed);
}

void TestTemplateFormat::designerDefaultsAndClamps()
{
    // Nine entries, of which six survive: the item with an empty role, the one without a role and
    // the bare number are dropped. A role that is not printed, company_name, is kept by this
    // reader.
    const QJsonArray items{
        item(QStringLiteral("sender"), {{QStringLiteral("x_mm"), -5}, {QStringLiteral("y_mm"), 296}}),
        item(QStringLiteral("custom"), {{QStringLiteral("x_mm"), 250},
                                        {QStringLiteral("font_pt"), QStringLiteral("12")},
                                        {QStringLiteral("bold"), 1},
                                        {QStringLiteral("color"), QStringLiteral("red")}}),
        item(QStringLiteral("rule_thick")),
        item(QStringLiteral("rule_thin"), {{QStringLiteral("line_thickness_mm"), 0}}),
        item(QStringLiteral("frame"),
             {{QStringLiteral("height_mm"), 400}, {QStringLiteral("color"), QStringLiteral("keine Farbe")}}),
        item(QStringLiteral("company_name")),
        item(QString()),
        QJsonObject{{QStringLiteral("text"), QStringLiteral("ohne Rolle")}},
        QJsonValue(7),
    };
    DesignerTemplate result;
    QString title, error;
    QCOMPARE(readDesignerTemplate(writeBytes(rootBytes(items)), result, &title, &error),
             DesignerReadResult::Opened);
    QCOMPARE(result.elements.size(), 6);
    const FormElementValues &sender = result.elements.at(0);
    // -5 is raised to 0, while 296 lies within the height of the page and stays.
    QCOMPARE(sender.xMm, 0.0);
    QCOMPARE(sender.yMm, 296.0);
    // The values from here on are absent from the file and come from the reader's defaults.
    QCOMPARE(sender.widthMm, 80.0);
    QCOMPARE(sender.fontFamily, QStringLiteral("Arial"));
    QVERIFY(!sender.italic && !sender.underline);
    QCOMPARE(sender.heightMm, 25.0);
    QCOMPARE(sender.color.name(), QStringLiteral("#263b52"));
    const FormElementValues &custom = result.elements.at(1);
    // 250 is cut to the page width of 210.
    QCOMPARE(custom.xMm, 210.0);
    // A value of the wrong JSON type counts as missing: the string "12" gives the default of 10,
    // and the number 1 does not make bold true.
    QCOMPARE(custom.fontPt, 10.0);
    QCOMPARE(custom.bold, false);
    QCOMPARE(custom.color.name(), QStringLiteral("#ff0000"));
    QCOMPARE(result.elements.at(2).lineThicknessMm, 1.0);
    // An explicit 0 is raised to the minimum of 0.1, whereas a missing thickness depends on the
    // role, as the 1.0 for rule_thick shows.
    QCOMPARE(result.elements.at(3).lineThicknessMm, 0.1);
    // 400 is cut to 260, and a colour name that cannot be read gives the default colour.
    QCOMPARE(result.elements.at(4).heightMm, 260.0);
    QCOMPARE(result.elements.at(4).color.name(), QStringLiteral("#263b52"));
    QCOMPARE(result.elements.at(5).role, QStringLiteral("company_name"));

    // Written back, the colour name becomes its hexadecimal form.
    QGraphicsScene scene;
    // Serializing works on elements of a scene, so the values that were read have to be placed
    // first.
    const QList<TlLayout::Element *> elements = placeTemplateElements(&scene, result.elements);
    QCOMPARE(serializeElement(elements.at(1)).value(QStringLiteral("color")).toString(),
             QStringLiteral("#ff0000"));
}

void TestTemplateFormat::loaderClampsAndDrops()
{
    const QJsonArray items{
        item(QStringLiteral("sender"), {{QStringLiteral("x_mm"), 250}, {QStringLiteral("y_mm"), 296}}),
        item(QStringLiteral("company_name")),
        item(QStringLiteral("custom"), {{QStringLiteral("color"), QStringLiteral("red")}}),
    };
    QList<TemplateElement> elements;
    QString error;
    QVERIFY(loadTemplateElements(writeBytes(rootBytes(items)), elements, error));
    // company_name is not a print role and is dropped, so index 1 is the custom element.
    QCOMPARE(elements.size(), 2);
    // The loader's bounds are tighter than the designer's: x 250 becomes 205 and not 210, and y
    // 296 becomes 295 where the designer keeps it.
    QCOMPARE(elements.at(0).xMm, 205.0);
    QCOMPARE(elements.at(0).yMm, 295.0);
    // The colour stays as written here, while the designer turns the name into a colour value.
    QCOMPARE(elements.at(1).color, QStringLiteral("red"));
}

void TestTemplateFormat::designerPageSettings()
{
    DesignerTemplate result;
    QString title, error;
    // A version 2 file has neither margins nor aids.
    QByteArray bytes = rootBytes(QJsonArray{item(QStringLiteral("sender"))},
                                 {{QStringLiteral("document_type"), QStringLiteral("Rechnung")}});
    QCOMPARE(readDesignerTemplate(writeBytes(bytes), result, &title, &error), DesignerReadResult::Opened);
    // rootBytes still writes version 3, so it is the missing keys that bring in these defaults,
    // not the version number.
    QCOMPARE(result.page.leftMm, 20.0);
    QCOMPARE(result.page.rightMm, 20.0);
    QCOMPARE(result.page.topMm, 15.0);
    QCOMPARE(result.page.bottomMm, 15.0);
    QVERIFY(result.page.foldMarks && result.page.addressWindow);
    QCOMPARE(result.page.documentType, QStringLiteral("Rechnung"));

    bytes =
        rootBytes(QJsonArray(),
                  {{QStringLiteral("margins"), QJsonObject{{QStringLiteral("left_mm"), 25},
                                                           {QStringLiteral("right_mm"), 10},
                                                           {QStringLiteral("top_mm"), 5},
                                                           {QStringLiteral("bottom_mm"), 30}}},
                   {QStringLiteral("layout_aids"), QJsonObject{{QStringLiteral("fold_marks"), false},
                                                               {QStringLiteral("address_window"), false}}}});
    // Uses the same result object again. The empty element list and the document type going back
    // to "Angebot" show that nothing of the first file is left in it.
    QCOMPARE(readDesignerTemplate(writeBytes(bytes), result, &title, &error), DesignerReadResult::Opened);
    QVERIFY(result.elements.isEmpty());
    QCOMPARE(result.page.leftMm, 25.0);
    QCOMPARE(result.page.bottomMm, 30.0);
    QVERIFY(!result.page.foldMarks && !result.page.addressWindow);
    QCOMPARE(result.page.documentType, QStringLiteral("Angebot"));
}

void TestTemplateFormat::designerRefusalsAndTitles()
{
    DesignerTemplate result;
    // A marker that must survive both failed reads below: a refusal leaves the caller's data as it
    // was.
    result.page.documentType = QStringLiteral("unverändert");
    QString title, error;
    // A list with entries of which none is usable gives NoElements, unlike an empty list, which
    // opens. This case has its own title.
    QCOMPARE(readDesignerTemplate(writeBytes(rootBytes(QJsonArray{item(QString()), QJsonValue(3)})), result,
                                  &title, &error),
             DesignerReadResult::NoElements);
    QCOMPARE(title, QStringLiteral("Vorlage"));
    QCOMPARE(error, QStringLiteral("Die Vorlage enthält keine lesbaren Elemente."));

    QCOMPARE(readDesignerTemplate(TlTest::environmentRoot() + QStringLiteral("/fehlt.json"), result, &title,
                                  &error),
             DesignerReadResult::Refused);
    QCOMPARE(title, QStringLiteral("Öffnen"));
    // Only the presence of a text is checked; the strict reader further down has a fixed message
    // for the same missing file.
    QVERIFY(!error.isEmpty());
    QCOMPARE(result.page.documentType, QStringLiteral("unverändert"));

    QString strictError;
    QVERIFY(
        readFormTemplate(TlTest::environmentRoot() + QStringLiteral("/fehlt.json"), &strictError).isEmpty());
    QCOMPARE(strictError, QStringLiteral("Vorlage konnte nicht gelesen werden."));
}

void TestTemplateFormat::findElementByRoleMatchesExactly()
{
    const QJsonObject root{
        {QStringLiteral("items"),
         QJsonArray{item(QStringLiteral("Logo")), item(QStringLiteral("logo"), {{QStringLiteral("x_mm"), 1}}),
                    item(QStringLiteral("logo"), {{QStringLiteral("x_mm"), 2}})}}};
    // The first entry differs only in case and is passed over, and of the two exact matches the
    // earlier one wins, hence 1 and not 2.
    QCOMPARE(findElementByRole(root, QStringLiteral("logo")).value(QStringLiteral("x_mm")).toDouble(), 1.0);
    QVERIFY(findElementByRole(root, QStringLiteral("LOGO")).isEmpty());
    // A root without items gives an empty object, the same answer as for a role that is not found.
    QVERIFY(findElementByRole(QJsonObject(), QStringLiteral("logo")).isEmpty());
}

void TestTemplateFormat::roundTripKeepsAllKeys()
{
    QGraphicsScene scene;
    // The fractions used in this test, such as 12.5 and 40.25, have an exact binary form, so the
    // comparison at the end can ask for equality.
    TlLayout::Element *text =
        createSheetElement(&scene, QStringLiteral("custom"), 12.5, 40.25, 90, 11.5, true);
    text->text = QStringLiteral("Zeile 1\nZeile 2");
    text->italic = true;
    text->underline = true;
    text->font_family = QStringLiteral("Calibri");
    text->color = QColor(QStringLiteral("#112233"));
    TlLayout::Element *frame = createSheetElement(&scene, QStringLiteral("frame"), 30, 100, 95, 10, false);
    frame->height_mm = 42;
    frame->line_thickness_mm = 1.25;
    // A role the program does not know has to survive saving and opening, and is not turned into
    // another one.
    createSheetElement(&scene, QStringLiteral("unbekannt"), 1, 2, 50, 8, false);

    FormTemplatePage page;
    // These three settings differ from what the reader fills in for missing keys (20, true,
    // "Angebot"), so a key lost in writing would show.
    page.leftMm = 25;
    page.foldMarks = false;
    page.documentType = QStringLiteral("Mahnung");
    const QJsonObject root = designerTemplateJson(page, sheetElements(&scene));
    QCOMPARE(root.value(QStringLiteral("version")).toInt(), 3);
    const QJsonArray items = root.value(QStringLiteral("items")).toArray();
    QCOMPARE(items.size(), 3);
    for (const QJsonValue &value : items)
        QCOMPARE(value.toObject().keys().size(), 14);

    const QString path = TlTest::environmentRoot() + QStringLiteral("/rundreise.json");
    QString error;
    QVERIFY2(writeFormTemplateFile(path, root, &error), qPrintable(error));
    DesignerTemplate read;
    QString title;
    QCOMPARE(readDesignerTemplate(path, read, &title, &error), DesignerReadResult::Opened);
    QCOMPARE(read.page.leftMm, 25.0);
    QVERIFY(!read.page.foldMarks);
    QCOMPARE(read.page.documentType, QStringLiteral("Mahnung"));

    // A second scene keeps the reopened elements apart from the ones they are compared with.
    QGraphicsScene again;
    const QList<TlLayout::Element *> reopened = placeTemplateElements(&again, read.elements);
    QCOMPARE(reopened.size(), 3);
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(QJsonValue(serializeElement(reopened.at(i))), items.at(i));
}

void TestTemplateFormat::standardTemplatesRoundTrip_data()
{
    QTest::addColumn<QString>("resource");
    // The shipped templates lie beside the folder of the test program, so the test depends on that
    // build layout.
    for (const char *name : {"Angebot-Standard.json", "Rechnung-Standard.json", "Mahnung-Standard.json"})
        QTest::newRow(name) << QCoreApplication::applicationDirPath() +
                                   QStringLiteral("/../Standardformulare/") + QString::fromLatin1(name);
}

void TestTemplateFormat::standardTemplatesRoundTrip()
{
    QFETCH(QString, resource);
    QFile file(resource);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Parsed here without any of the readers, so a value that a reader changes or drops is
    // noticed.
    const QJsonObject original = QJsonDocument::fromJson(file.readAll()).object();

    DesignerTemplate read;
    QString title, error;
    QCOMPARE(readDesignerTemplate(resource, read, &title, &error), DesignerReadResult::Opened);
    QGraphicsScene scene;
    const QJsonObject written = designerTemplateJson(read.page, placeTemplateElements(&scene, read.elements));
    const QJsonArray before = original.value(QStringLiteral("items")).toArray();
    const QJsonArray after = written.value(QStringLiteral("items")).toArray();
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        const QJsonObject a = before.at(i).toObject();
        const QJsonObject b = after.at(i).toObject();
        QCOMPARE(b.keys().size(), 14);
        // Walks the keys of the original only. The rewritten item may hold more, since it is
        // always brought to 14 keys, but may not lose or change one that was there.
        for (auto it = a.begin(); it != a.end(); ++it) {
            const QJsonValue got = b.value(it.key());
            // Numbers may differ by rounding in floating point, so they get a small tolerance;
            // everything else has to be equal.
            if (it.value().isDouble())
                QVERIFY2(qAbs(got.toDouble() - it.value().toDouble()) < 1e-9, qPrintable(it.key()));
            else
                QCOMPARE(got, it.value());
        }
    }
    for (const char *key : {"margins", "layout_aids", "document_type"}) {
        const QString name = QString::fromLatin1(key);
        // Settings absent from the original are left out, as the designer puts its defaults in
        // their place.
        if (original.contains(name))
            QCOMPARE(written.value(name), original.value(name));
    }
}

void TestTemplateFormat::versionTwoWriter()
{
    const QJsonObject item2 = elementToJson(QStringLiteral("sender"), QStringLiteral("A"), 1, 2, 3, 9, true,
                                            QStringLiteral("#263b52"));
    // The older form has 10 keys per element, four fewer than the designer writes.
    QCOMPARE(item2.keys().size(), 10);
    QCOMPARE(item2.value(QStringLiteral("image")).toString(), QString());
    QCOMPARE(item2.value(QStringLiteral("font_family")).toString(), QStringLiteral("Arial"));
    const QJsonObject root = standardTemplateJson({item2});
    QCOMPARE(root.value(QStringLiteral("version")).toInt(), 2);
    // Without margins in the file, the designer falls back on its defaults, as
    // designerPageSettings shows.
    QVERIFY(!root.contains(QStringLiteral("margins")));
    QString error;
    const QString path = TlTest::environmentRoot() + QStringLiteral("/v2.json");
    QVERIFY(writeFormTemplateFile(path, root, &error));
    // The older version still has to pass the strict reader, whose answer for a refused file is an
    // empty object.
    QVERIFY(!readFormTemplate(path, &error).isEmpty());
}

// As the test class is declared in this .cpp, its moc output has to be included after it.
TL_TEST_MAIN(TestTemplateFormat)
#include "tst_template_format.moc"
