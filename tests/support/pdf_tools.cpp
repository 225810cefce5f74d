#include "tests/support/pdf_tools.h"

#include <QProcess>
#include <QRegularExpression>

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

QList<PdfWord> pdfWords(const QString &path, int page)
{
    constexpr double kPtPerMm = 72.0 / 25.4;
    const QString html = pdfTool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                  QStringLiteral("-l"), QString::number(page), path, QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QPointF topLeft(match.captured(1).toDouble(), match.captured(2).toDouble());
        const QPointF bottomRight(match.captured(3).toDouble(), match.captured(4).toDouble());
        words.append({match.captured(5), QRectF(topLeft / kPtPerMm, bottomRight / kPtPerMm)});
    }
    return words;
}

} // namespace TlTest
