/*
 * Supplies the naming and file rules that writing, checking and restoring a backup share. The path
 * test works on text alone and touches no file, so it can judge a listed path before anything is
 * opened. The checksum is computed block by block, so memory use does not grow with file size. An
 * empty result from it means failure, since even an empty file has a hash.
 */
#include "backup/backup_format.h"

#include "core/file_checks.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace BackupFormat {

// The order matters: takeOverAdditionalFiles maps the first name to the template folder and the
// others to folders of the data root.
QStringList areaNames()
{
    return {QStringLiteral("Vorlagen"),       QStringLiteral("Angebote"),  QStringLiteral("Rechnungen"),
            QStringLiteral("XRechnung_Test"), QStringLiteral("Mahnungen"), QStringLiteral("Steuerauswertung"),
            QStringLiteral("Importberichte")};
}

QString newBackupFolderPath(const QString &location, const QDateTime &localStart)
{
    // The random part keeps two backups started in the same second apart.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).left(6);
    return QDir(location).filePath(
        QStringLiteral("TL_Backup_%1_%2").arg(localStart.toString(QStringLiteral("yyyyMMdd_HHmmss")), uuid));
}

} // namespace BackupFormat

namespace {

// Lets unique_ptr free the OpenSSL context on each early return of sha256OfFile.
struct DigestContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

const QRegularExpression &deviceNamePattern()
{
    // Built once; optimize() compiles it at once, so concurrent matches only read it.
    static const QRegularExpression pattern = [] {
        // The name must be followed by a dot or the end: "NUL.txt" matches, "Console" does not.
        // Windows also reserves COM and LPT with superscript digits.
        QRegularExpression expression(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9¹²³]|LPT[0-9¹²³])(?:\\.|$)"),
                                      QRegularExpression::CaseInsensitiveOption);
        expression.optimize();
        return expression;
    }();
    return pattern;
}

} // namespace

QString sha256OfFile(const QString &filePath, QString *error)
{
    if (!checkRegularFile(filePath, error))
        return QString();
    QFile file(filePath);
    // Unbuffered: the block goes straight from the kernel into our buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Datei nicht lesbar: %1").arg(filePath);
        return QString();
    }
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        if (error)
            *error = QStringLiteral("Lesefehler: %1").arg(filePath);
        return QString();
    }
    constexpr qint64 blockSize = 1024 * 1024;
    std::vector<char> buffer(blockSize);
    for (;;) {
        const qint64 got = file.read(buffer.data(), blockSize);
        // Zero marks the end of the file, a negative value a read error; mixing them up would give
        // a cut-off file a valid-looking checksum.
        if (got == 0)
            break;
        if (got < 0 || EVP_DigestUpdate(context.get(), buffer.data(), size_t(got)) != 1) {
            if (error)
                *error = QStringLiteral("Lesefehler: %1").arg(filePath);
            return QString();
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        if (error)
            *error = QStringLiteral("Lesefehler: %1").arg(filePath);
        return QString();
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

bool isSafeRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    if (path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')) || path.contains(QChar(0)))
        return false;
    // Empty parts are kept so that "a//b" and "a/" are noticed and refused.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        // The test for a final dot also refuses "." and "..", so a path cannot climb out of its
        // folder.
        if (part.isEmpty() || part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' ')))
            return false;
        if (deviceNamePattern().match(part).hasMatch())
            return false;
    }
    return true;
}
