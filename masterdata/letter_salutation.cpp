/*
 * Builds the salutation line of a letter and keeps a word ("Herr", "Frau" or empty) and a surname
 * for each partner in a table of its own. Reading combines the stored row with a surname taken
 * from the partner's name: partnerLetterSalutation returns a line in any case, while
 * applyLetterSalutation puts one into a text and leaves the text alone when no surname is found.
 * Writing goes through saveLetterSalutation for form input or storeLetterSalutation with its own
 * transaction. The table is created on writing, so reading first checks that it exists.
 */
#include "masterdata/letter_salutation.h"

#include "core/db_util.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The statements here and the DELETE in saveLetterSalutation spell the name out again, so a new
// name has to be changed in each of them.
const char *const kTableName = "tl_briefanrede_v42";

const char *const kCreateTable =
    "CREATE TABLE IF NOT EXISTS tl_briefanrede_v42 (partner_id INTEGER PRIMARY KEY, "
    "anrede TEXT NOT NULL DEFAULT '',nachname TEXT NOT NULL DEFAULT '')";

// Relies on partner_id being the primary key: a second save for the same partner replaces both
// texts instead of adding a row.
const char *const kUpsert =
    "INSERT INTO tl_briefanrede_v42(partner_id,anrede,nachname) VALUES(?,?,?) "
    "ON CONFLICT(partner_id) DO UPDATE SET anrede=excluded.anrede,nachname=excluded.nachname";

const char *const kSelect = "SELECT anrede,nachname FROM tl_briefanrede_v42 WHERE partner_id=?";

const char *const kGeneric = "Sehr geehrte Damen und Herren,";

QString collapsed(const QString &name)
{
    // Also turns tabs and line breaks into single blanks, so splitting at a blank finds the words.
    return name.simplified();
}

bool hasSalutationTable(QSqlDatabase db)
{
    return db.isOpen() && db.tables().contains(QString::fromLatin1(kTableName));
}

bool upsertSalutation(QSqlDatabase db, qint64 partnerId, const QString &word, const QString &surname,
                      QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(query, QString::fromLatin1(kUpsert), error))
        return false;
    query.addBindValue(partnerId);
    // "Nicht bekannt" is stored as '', never as NULL.
    query.addBindValue(word.isNull() ? QStringLiteral("") : word);
    query.addBindValue(surname);
    return execPrepared(query, error);
}

} // namespace

// Without a surname the word is ignored and the general line is used. "herr" with "Muster" gives
// "Sehr geehrter Herr Muster,"; an empty or other word gives the form for both. Each line ends
// with its own comma.
QString letterSalutation(const QString &word, const QString &surname)
{
    const QString name = surname.trimmed();
    if (name.isEmpty())
        return QString::fromLatin1(kGeneric);
    if (word.compare(QStringLiteral("Herr"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Sehr geehrter Herr ") + name + QLatin1Char(',');
    if (word.compare(QStringLiteral("Frau"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Sehr geehrte Frau ") + name + QLatin1Char(',');
    return QStringLiteral("Sehr geehrte/r Frau/Herr ") + name + QLatin1Char(',');
}

// Returns a surname only if the whole name looks like a person's, otherwise an empty text: "Eva
// Maria Muster" gives "Muster", a name with a digit, a comma or "&" gives nothing. The company
// parts match anywhere in the name, whereas guessSurnameForSalutation looks for whole words.
QString surnameFromPartnerName(const QString &partnerName)
{
    const QString name = collapsed(partnerName);
    if (name.isEmpty())
        return QString();
    for (const QChar c :
         {QLatin1Char(','), QLatin1Char('&'), QLatin1Char('/'), QLatin1Char('('), QLatin1Char(')')})
        if (name.contains(c))
            return QString();
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    if (name.contains(digit))
        return QString();
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2 || words.size() > 4)
        return QString();
    if (words.last().size() == 1)
        return QString();
    const QString lower = name.toLower();
    static const char *const companyParts[] = {"gmbh", "ag",  "kg",    "ug",     "e.v.",  "mbh",
                                               "ohg",  "gbr", "firma", "praxis", "verein"};
    for (const char *part : companyParts)
        if (lower.contains(QLatin1String(part)))
            return QString();
    return words.last();
}

// Looser than surnameFromPartnerName: there is no upper limit on the words, and a digit matters
// only in the last one, so "Lager 12" gives nothing.
QString guessSurnameForSalutation(const QString &partnerName)
{
    const QString name = collapsed(partnerName);
    if (name.isEmpty() || name.contains(QLatin1Char('@')))
        return QString();
    const QString lower = name.toLower();
    static const char *const companyWords[] = {"gmbh", "ag",   "ug",   "kg",           "ohg",
                                               "gbr",  "e.k.", "e.v.", "gesellschaft", "firma"};
    for (const char *word : companyWords) {
        // \W without Unicode properties: umlauts and ß count as non-word characters.
        const QRegularExpression whole(QStringLiteral("(^|\\W)") +
                                       QRegularExpression::escape(QString::fromLatin1(word)) +
                                       QStringLiteral("($|\\W)"));
        if (lower.contains(whole))
            return QString();
    }
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return QString();
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    if (words.last().size() < 2 || words.last().contains(digit))
        return QString();
    return words.last();
}

bool readLetterSalutation(QSqlDatabase db, qint64 partnerId, QString *word, QString *surname)
{
    if (partnerId < 1 || !hasSalutationTable(db))
        return false;
    QSqlQuery query(db);
    query.prepare(QString::fromLatin1(kSelect));
    query.addBindValue(partnerId);
    // A failed query and a missing row look the same to the caller. The outputs are then
    // untouched, so callers pass in empty strings and go on with those.
    if (!query.exec() || !query.next())
        return false;
    if (word)
        *word = query.value(0).toString().trimmed();
    if (surname)
        *surname = query.value(1).toString().trimmed();
    return true;
}

bool ensureLetterSalutationTable(QSqlDatabase db, QString *error)
{
    QSqlQuery query(db);
    if (query.exec(QString::fromLatin1(kCreateTable)))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

QString partnerLetterSalutation(QSqlDatabase db, qint64 partnerId, const QString &partnerName)
{
    QString word;
    QString surname;
    readLetterSalutation(db, partnerId, &word, &surname);
    // A stored surname goes before one taken from the name. With no row, "Eva Muster" leads to
    // "Sehr geehrte/r Frau/Herr Muster,", and a name without a usable surname to the general line.
    if (surname.isEmpty())
        surname = surnameFromPartnerName(partnerName);
    return letterSalutation(word, surname);
}

QString replaceGenericSalutation(const QString &text, const QString &line)
{
    if (text.isEmpty())
        return text;
    // Only blanks and tabs may go before the punctuation: the line breaks after the phrase
    // separate it from the next paragraph and must stay.
    static const QRegularExpression generic(
        QStringLiteral("(^|\\n)([ \\t]*)(Sehr geehrte Damen und Herren[ \\t]*[,!]?)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = generic.match(text);
    if (!match.hasMatch())
        return text;
    QString result = text;
    // Replaces group 3 alone, so the line break and indentation before the phrase stay. The old
    // punctuation belongs to the group, since the new line brings its own comma. Only the first
    // match is changed.
    result.replace(match.capturedStart(3), match.capturedLength(3), line);
    return result;
}

QString applyLetterSalutation(QSqlDatabase db, qint64 partnerId, const QString &customerName,
                              const QString &text)
{
    QString word;
    QString surname;
    readLetterSalutation(db, partnerId, &word, &surname);
    if (surname.isEmpty())
        surname = guessSurnameForSalutation(customerName);
    if (surname.isEmpty())
        return text;
    const QString line = letterSalutation(word, surname);
    // As on the PDF road, line breaks after "Herren" belong to the next paragraph.
    static const QRegularExpression generic(
        QStringLiteral("Sehr\\s+geehrte\\s+Damen\\s+und\\s+Herren[ \\t]*,?"),
        QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    result.replace(generic, line);
    // The double braces must go first: replacing "{Briefanrede}" earlier would hit the inside of
    // "{{Briefanrede}}" and leave a brace on each side.
    result.replace(QStringLiteral("{{Briefanrede}}"), line);
    result.replace(QStringLiteral("{Briefanrede}"), line);
    return result;
}

bool saveLetterSalutation(const SalutationInput &input, QSqlDatabase db, int partnerId, QString *error)
{
    if (!input.present)
        return true;
    if (partnerId < 1) {
        if (error)
            *error = QStringLiteral("Ungültiger Geschäftspartner.");
        return false;
    }
    const QString word = input.word;
    const QString surname = input.surname.trimmed();
    // Unchanged input ends here, before the checks below, and neither writes nor creates the
    // table.
    if (word == input.storedSalutation && surname == input.storedSurname)
        return true;
    if (!word.isEmpty() && surname.isEmpty()) {
        if (error)
            *error = QStringLiteral("Bitte für 'Herr' oder 'Frau' auch den Nachnamen eintragen.");
        return false;
    }
    // Two empty fields mean that the partner's row is removed. If none was loaded there is nothing
    // to delete, and the table may not even exist.
    if (word.isEmpty() && surname.isEmpty()) {
        if (!input.rowLoaded)
            return true;
        QSqlQuery query(db);
        if (!prepareQuery(query, QStringLiteral("DELETE FROM tl_briefanrede_v42 WHERE partner_id=?"), error))
            return false;
        query.addBindValue(partnerId);
        return execPrepared(query, error);
    }
    if (!ensureLetterSalutationTable(db, error))
        return false;
    return upsertSalutation(db, partnerId, word, surname, error);
}

// If the query fails or finds no invoice, partnerId is 0 and customerName stays as it was.
// readLetterSalutation treats 0 as a partner without a stored row.
void invoiceSalutationPartner(QSqlDatabase db, qint64 invoiceId, qint64 *partnerId, QString *customerName)
{
    *partnerId = 0;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT partner_id,customer_name FROM tl_invoices WHERE id=?"));
    query.addBindValue(invoiceId);
    if (query.exec() && query.next()) {
        *partnerId = query.value(0).toLongLong();
        *customerName = query.value(1).toString();
    }
}

bool storeLetterSalutation(QSqlDatabase db, qint64 partnerId, const QString &word, const QString &surname,
                           QString *error)
{
    // Creating the table and writing the row share one transaction, so a failed write does not
    // leave a half-finished change. error must not be null here.
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        *error = transaction.errorText();
        return false;
    }
    QString writeError;
    if (!ensureLetterSalutationTable(db, &writeError)) {
        transaction.rollback();
        *error = writeError;
        return false;
    }
    QString commitError;
    // The commit runs only if the write succeeded, so at most one of the two texts is filled by
    // its own step; without a commit text the connection's last error is added.
    if (!upsertSalutation(db, partnerId, word, surname, &writeError) || !transaction.commit(&commitError)) {
        transaction.rollback();
        *error =
            writeError + QLatin1Char(' ') + (commitError.isEmpty() ? db.lastError().text() : commitError);
        return false;
    }
    return true;
}
