#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QString>

// The one way the program writes a file. The bytes go to a temporary file beside the target; every
// write, the flush and the final size are checked against what was meant, the data is synced to disk
// and only then the target is replaced in one rename. On any failure the temporary file is removed,
// the old target stays byte for byte as it was, and the reason comes back in German.
//
// Temporary files are named ".<target>.<pid>-<random>.tlpart". One left by a killed run is removed
// the next time the program writes into that folder.

enum class FileWriteMode {
    Replace,   // an existing target is replaced
    CreateNew, // fails when the name exists, also when another process takes it meanwhile
};

// Writes bytes as the whole content of path. reason: German, without the file name.
bool writeFileWhole(const QString &path, const QByteArray &bytes, QString *reason = nullptr,
                    FileWriteMode mode = FileWriteMode::Replace);

// Copies source to target as a whole file: the bytes written are checked against the bytes read
// and those against the source's size. Like QFile::copy() it keeps an existing target in CreateNew.
bool copyFileWhole(const QString &source, const QString &target, QString *reason = nullptr,
                   FileWriteMode mode = FileWriteMode::Replace);

// A PDF painted in memory (QPdfWriter on a QBuffer, after QPainter::end()): written only when it
// starts with the PDF header and ends with its %%EOF trailer.
bool writePdfFile(const QString &path, const QByteArray &pdf, QString *reason = nullptr,
                  FileWriteMode mode = FileWriteMode::Replace);
bool pdfBytesLookWhole(const QByteArray &pdf);

// "Datei konnte nicht geschrieben werden: " + reason, for writers without a message of their own.
QString fileWriteFailedText(const QString &reason);

// The reason for a system error number (disk full, no permission, ...).
QString fileWriteReason(int errorNumber);

// The streaming form, for output produced bit by bit (QTextStream, QXmlStreamWriter or plain
// write()). Nothing reaches the target before commit(); destroying it uncommitted cancels. After the
// first failed write every further write fails and commit() refuses with that reason.
class TlStreamedFile : public QIODevice
{
    Q_OBJECT
public:
    explicit TlStreamedFile(const QString &path, FileWriteMode mode = FileWriteMode::Replace,
                            QObject *parent = nullptr);
    ~TlStreamedFile() override;
    TlStreamedFile(const TlStreamedFile &) = delete;
    TlStreamedFile &operator=(const TlStreamedFile &) = delete;

    // Creates the temporary file and opens the device for writing.
    bool open(QString *reason = nullptr);
    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }

    // Writes what is still buffered, checks the size, syncs and renames onto the target.
    // A QTextStream on this device must be flushed before.
    bool commit(QString *reason = nullptr);
    // Removes the temporary file; the target stays as it was.
    void cancel();

    bool hasFailed() const { return !m_reason.isEmpty(); }
    QString reason() const { return m_reason; }
    QString targetPath() const { return m_target; }
    QString temporaryPath() const { return m_temporary; }
    // Bytes accepted so far.
    qint64 writtenSize() const { return m_accepted; }

    void close() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool fail(const QString &reason);
    bool flushBuffer();
    void discard();
    void dropTemporary();

    QString m_target;
    QString m_temporary;
    FileWriteMode m_mode;
    int m_fd = -1;
    QByteArray m_buffer;
    qint64 m_accepted = 0;
    qint64 m_onDisk = 0;
    QString m_reason;
};

// The PDF form, for QPdfWriter: open() claims the temporary file beside the target first, so a
// folder that cannot be written is refused before anything is painted. The PDF is painted into
// device() in memory; commit() checks its trailer and writes it whole.
class TlPdfFile
{
public:
    explicit TlPdfFile(const QString &path, FileWriteMode mode = FileWriteMode::Replace);
    bool open(QString *reason = nullptr);
    // Give this to QPdfWriter; valid after open().
    QIODevice *device() { return &m_buffer; }
    const QByteArray &bytes() const { return m_buffer.data(); }
    // After QPainter::end().
    bool commit(QString *reason = nullptr);
    void cancel();

private:
    TlStreamedFile m_file;
    QBuffer m_buffer;
};

// Removes temporary files left in folder by writers that have ended (killed runs). Files of a
// writer that still runs are kept. Returns how many were removed.
int removeLeftoverWrites(const QString &folder);
// True for a name of the pattern above, whether its writer still runs or not.
bool isLeftoverWriteName(const QString &fileName);
