/*
 * Locates the official e-invoice material, words the message for a missing part and logs skipped
 * cases. folder() reads the environment on each call and path() builds on it, so missingText()
 * checks the same place that path() names to the tests.
 */
#include "tests/support/reference_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TlReference {

QString folder()
{
    const QString named = qEnvironmentVariable("TL_REFERENCE_DIR");
    // A relative value is resolved against the working directory; an unset or empty one falls
    // through to the place beside the clone.
    if (!named.isEmpty())
        return QDir::cleanPath(QDir::current().absoluteFilePath(named));
    return QDir::cleanPath(QStringLiteral(TL_TESTS_DIR "/../../shared/einvoice"));
}

QString path(const QString &relative)
{
    return QDir(folder()).filePath(relative);
}

QString missingText(const QStringList &parts)
{
    // An absent folder is named as such rather than by the first file looked for in it.
    QStringList wanted;
    wanted << folder();
    for (const QString &part : parts)
        wanted << path(part);
    for (const QString &item : wanted) {
        if (QFileInfo::exists(item))
            continue;
        return QStringLiteral("official e-invoice material missing: %1 - set TL_REFERENCE_DIR to the folder "
                              "with samples/, xsd/ and en16931/ or place it at ../shared/einvoice beside "
                              "the clone")
            .arg(item);
    }
    return QString();
}

bool required()
{
    return qEnvironmentVariable("TL_REQUIRE_REFERENCE") == QLatin1String("1");
}

void recordSkip(const char *function, const char *dataTag)
{
    const QString log = qEnvironmentVariable("TL_REFERENCE_SKIP_LOG");
    if (log.isEmpty())
        return;
    QFile file(log);
    // Logging is best effort: a file that cannot be opened loses the line but does not disturb the
    // test.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QString line = QCoreApplication::applicationName() + QLatin1Char(' ') + QString::fromUtf8(function);
    // A function without data rows has a null or empty tag and gets no brackets.
    if (dataTag && *dataTag)
        line += QLatin1Char('[') + QString::fromUtf8(dataTag) + QLatin1Char(']');
    // One write per line: parallel test programs append to the same file.
    file.write((line + QLatin1Char('\n')).toUtf8());
}

} // namespace TlReference
