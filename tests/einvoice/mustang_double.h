#pragma once

// The stand-in "java" of tests/einvoice/mustang_double first on PATH and a dummy jar under the
// test's data root, so Mustang and KoSIT runs work without Java, Mustang or the validator.

#include "core/settings.h"
#include "einvoice/kosit_validator.h"
#include "einvoice/mustang_cli.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace MustangDouble {

inline QString &originalPath()
{
    static QString path;
    return path;
}

inline QString logPath()
{
    return TlTest::environmentRoot() + QStringLiteral("/mustang-double.log");
}

inline QString jarPath()
{
    return mustangCliJar();
}

inline void putJar()
{
    QDir().mkpath(QFileInfo(jarPath()).absolutePath());
    QFile jar(jarPath());
    if (!jar.open(QIODevice::WriteOnly))
        qFatal("dummy jar not written");
    jar.write("PK dummy");
}

// Copies the double into a bin folder of the test environment and puts that folder first on PATH.
inline void install()
{
    const QString bin = TlTest::environmentRoot() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    const QString source =
        QStringLiteral(TL_TESTS_DIR "/einvoice/mustang_double/java");
    QFile::remove(bin + QStringLiteral("/java"));
    if (!QFile::copy(source, bin + QStringLiteral("/java")))
        qFatal("Mustang double not found at %s", qPrintable(source));
    QFile::setPermissions(bin + QStringLiteral("/java"), QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ExeOwner | QFile::ReadGroup |
                                                             QFile::ExeGroup);
    originalPath() = qEnvironmentVariable("PATH");
    qputenv("PATH", (bin + QLatin1Char(':') + originalPath()).toLocal8Bit());
    qputenv("MUSTANG_DOUBLE_LOG", logPath().toLocal8Bit());
    putJar();
}

inline void setMode(const QString &mode)
{
    qputenv("MUSTANG_DOUBLE_MODE", mode.toLocal8Bit());
}

inline void clearLog()
{
    QFile::remove(logPath());
}

// One entry per run: the working folder first, then every argument.
inline QList<QStringList> runs()
{
    QList<QStringList> list;
    QFile log(logPath());
    if (!log.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray &line : log.readAll().split('\n'))
        if (!line.isEmpty())
            list << QString::fromUtf8(line).split(QLatin1Char('\t'));
    return list;
}

inline QStringList javaPrefix()
{
    return {QFileInfo(jarPath()).absolutePath(),
            QStringLiteral("-Dfile.encoding=UTF-8"),
            QStringLiteral("-Dstdout.encoding=UTF-8"),
            QStringLiteral("-Dstderr.encoding=UTF-8"),
            QStringLiteral("-jar"),
            jarPath()};
}

// The KoSIT validator's jar and scenarios file, as the user places them.
inline void putKosit()
{
    for (const QString &path : {kositValidatorJar(), kositScenariosPath()}) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("KoSIT dummy not written");
        file.write(path.endsWith(QLatin1String(".jar")) ? "PK dummy" : "<scenarios/>");
    }
}

inline void removeKosit()
{
    QDir(kositFolder()).removeRecursively();
}

inline void setKositMode(const QString &mode)
{
    qputenv("KOSIT_DOUBLE_MODE", mode.toLocal8Bit());
}

} // namespace MustangDouble
