/*
 * Runs pdfinfo and pdftotext on a written PDF and turns their output into page counts and words
 * with boxes, which textLayerFindings() compares with what the source held. The readers go through
 * pdfTool(), whose empty result on a timeout or failed start carries on as an empty field, 0 pages
 * or no words. The bounding-box output becomes one word list per page, converted from points to
 * millimetres. The check itself runs no tool and reports its findings as text.
 */
#include "tests/support/pdf_tools.h"

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace TlTest {

QString pdfTool(const QString &tool, const QStringList &args)
{
    QProcess process;
    process.start(tool, args);
    if (!process.waitForFinished(120000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdfInfo(const QString &path, const QString &field)
{
    // Multiline mode lets ^ and $ match at each line of the output, so "Pages" picks the 3 from
    // "Pages:  3". The field goes into the pattern unescaped.
    const QRegularExpressionMatch match =
        QRegularExpression(QLatin1Char('^') + field + QStringLiteral(":\\s*(.*)$"),
                           QRegularExpression::MultilineOption)
            .match(pdfTool(QStringLiteral("pdfinfo"), {path}));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

int pdfPages(const QString &path)
{
    return pdfInfo(path, QStringLiteral("Pages")).toInt();
}

namespace {

QString unescaped(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // Must come last: "&amp;lt;" stands for the text "&lt;", and decoding the ampersand first
    // would turn it into "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

QList<QList<PdfWord>> wordsOfPages(const QString &path, int first, int last)
{
    constexpr double kPtPerMm = 72.0 / 25.4;
    const QString html = pdfTool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(first),
                                  QStringLiteral("-l"), QString::number(last), path, QStringLiteral("-")});
    static const QRegularExpression token(
        QStringLiteral("<page [^>]*>|<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<QList<PdfWord>> pages;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The page alternative captures nothing, so group 1 has no start. Every page tag opens a
        // list, which keeps pages without words in the result and the list index in step with the
        // page number.
        if (match.capturedStart(1) < 0) {
            pages.append(QList<PdfWord>());
            continue;
        }
        if (pages.isEmpty())
            pages.append(QList<PdfWord>());
        const QPointF topLeft(match.captured(1).toDouble(), match.captured(2).toDouble());
        const QPointF bottomRight(match.captured(3).toDouble(), match.captured(4).toDouble());
        pages.last().append(
            {unescaped(match.captured(5)), QRectF(topLeft / kPtPerMm, bottomRight / kPtPerMm)});
    }
    return pages;
}

} // namespace

QList<PdfWord> pdfWords(const QString &path, int page)
{
    const QList<QList<PdfWord>> pages = wordsOfPages(path, page, page);
    return pages.isEmpty() ? QList<PdfWord>() : pages.first();
}

QList<QList<PdfWord>> pdfPageWords(const QString &path)
{
    const int pages = pdfPages(path);
    return pages > 0 ? wordsOfPages(path, 1, pages) : QList<QList<PdfWord>>();
}

QStringList textLayerFindings(const QList<QList<PdfWord>> &pages, const TextLayerCheck &check)
{
    constexpr int kLongWord = 60;
    QHash<QString, int> wanted;
    QStringList breakable; // long words, and words with hyphens, after which a line may break
    for (const QString &word : check.expected) {
        wanted[word] += 1;
        if ((word.size() > kLongWord || word.contains(QLatin1Char('-'))) && !breakable.contains(word))
            breakable << word;
    }
    // A fragment that may begin or continue a broken word.
    auto isFragment = [&breakable](const QString &fragment) {
        // A long word may break anywhere, others only after a hyphen: for "Bau-Leitung" the piece
        // "Bau-" is a fragment and "Bau" is not.
        return std::any_of(breakable.cbegin(), breakable.cend(), [&fragment](const QString &word) {
            return word.size() > fragment.size() && word.startsWith(fragment) &&
                   (word.size() > kLongWord || fragment.endsWith(QLatin1Char('-')));
        });
    };

    QStringList findings;
    QHash<QString, int> seen;
    QStringList pending; // fragments of broken words, in reading order across pages
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const QList<PdfWord> &words = pages.at(p);
        for (const PdfWord &word : words) {
            // The mark is left out of joining and counting, but the overlap and zone checks below
            // still see it.
            if (word.text == QLatin1String("(F.)"))
                continue;
            bool joined = false;
            // Oldest fragment first: with "Bau-" pending, "Leitung" completes "Bau-Leitung", which
            // is counted once while the fragment leaves the list. Unrelated words in between leave
            // it waiting, also over a page change.
            for (qsizetype i = 0; i < pending.size() && !joined; ++i) {
                const QString longer = pending.at(i) + word.text;
                if (wanted.contains(longer) && breakable.contains(longer)) {
                    seen[longer] += 1;
                    pending.removeAt(i);
                    joined = true;
                } else if (isFragment(longer)) {
                    pending[i] = longer;
                    joined = true;
                }
            }
            if (joined)
                continue;
            // A whole match goes before a fragment, so a source word that also begins a longer one
            // is counted as itself.
            if (wanted.contains(word.text))
                seen[word.text] += 1;
            else if (isFragment(word.text))
                pending.append(word.text);
        }

        // Boxes over each other: one word drawn into another, or a line printed twice.
        for (qsizetype i = 0; i < words.size(); ++i)
            for (qsizetype j = i + 1; j < words.size(); ++j) {
                // Both sides must exceed the tolerance: with 0.3 mm, a shared strip 5 mm wide and
                // 0.2 mm high is accepted.
                const QRectF common = words.at(i).mm.intersected(words.at(j).mm);
                if (common.width() > check.tolerance && common.height() > check.tolerance)
                    findings << QStringLiteral("page %1: \"%2\" and \"%3\" overlap at %4 mm")
                                    .arg(p + 1)
                                    .arg(words.at(i).text.left(30), words.at(j).text.left(30))
                                    .arg(common.top(), 0, 'f', 1);
            }

        if (check.zones.isEmpty())
            continue;
        const int page = int(p + 1);
        for (const PdfWord &word : words) {
            const bool inside =
                std::any_of(check.zones.cbegin(), check.zones.cend(), [&](const PdfZone &zone) {
                    // A lastPage of 0 leaves the zone open-ended, and one zone must hold the whole
                    // word; two adjoining zones do not add up.
                    return page >= zone.firstPage && (zone.lastPage == 0 || page <= zone.lastPage) &&
                           zone.mm
                               .adjusted(-check.tolerance, -check.tolerance, check.tolerance, check.tolerance)
                               .contains(word.mm);
                });
            if (!inside)
                findings << QStringLiteral("page %1: \"%2\" outside its zones at %3–%4 mm")
                                .arg(page)
                                .arg(word.text.left(30))
                                .arg(word.mm.top(), 0, 'f', 1)
                                .arg(word.mm.bottom(), 0, 'f', 1);
        }
    }
    // Too many is as wrong as too few. A fragment that was never completed is not reported itself
    // but shows as a word printed too seldom.
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        if (seen.value(it.key()) != it.value())
            findings << QStringLiteral("\"%1\" printed %2 times, the source has it %3 times")
                            .arg(it.key().left(40))
                            .arg(seen.value(it.key()))
                            .arg(it.value());
    return findings;
}

} // namespace TlTest
