/*
 * Reads sheet names and cell values of an .xls workbook through FreeXL, after a look at the raw
 * file. XlsFile first has scanWorkbook walk the records of the workbook stream, which CompoundFile
 * digs out of the container sector by sector; a sheet claim that is too large or a broken record
 * refuses the file before FreeXL opens it. Callers must ask open() before using the handle.
 * xlsSheet then turns the typed cells into texts and collects the non-empty ones in the grid,
 * watching the stop flag and the size limits as it goes.
 */
#include "imports/excel_grid.h"
#include "imports/excel_workbook.h"

#include <freexl.h>

#include <QDateTime>
#include <QFile>
#include <QtEndian>

// .xls (BIFF) through FreeXL, which hands out typed cell values; dates come as ISO texts.

namespace {

// FreeXL sets aside room for every cell a sheet's DIMENSION record claims before it reads one value:
// a 6 KB file claiming 65,536 × 256 cells on eight sheets takes 2 GB. The claims are read first.
constexpr qint64 kMaxClaimedCells = 8 * 1024 * 1024;

QString tooManyCellsText()
{
    return QStringLiteral("The worksheets claim more than %1 cells. No file will be imported.")
        .arg(kMaxClaimedCells);
}

QString brokenRecordText(qint64 offset)
{
    return QStringLiteral("A record of the workbook cannot be read (byte %1 of the workbook stream). No file "
                          "will be imported.")
        .arg(offset);
}

// No BIFF record holds more data than this; FreeXL reads a longer one as the end of the sheet's cells.
constexpr quint16 kMaxRecordData = 8224;

// Just enough of the compound file format to walk the "Workbook" stream: sectors chained through the
// allocation table, small streams in the mini stream. Anything it cannot follow is left to FreeXL.
class CompoundFile
{
public:
    explicit CompoundFile(const QString &path) : m_file(path) {}

    // Calls consume with the stream's bytes in order; false when the file is no compound file this
    // reading can follow. wholeStream() then tells whether every byte of the stream was handed on.
    template <typename Consume> bool readWorkbookStream(Consume consume)
    {
        // A second call on the same object fails, because the file stays open after the first.
        m_whole = false;
        if (!m_file.open(QIODevice::ReadOnly) || !readHeader() || !readAllocationTable())
            return false;
        QList<quint32> directory = chain(m_directoryStart, m_fat);
        QByteArray entries;
        for (const quint32 sector : directory)
            entries += readSector(sector);
        // The root entry says where the mini stream lies. It is the first entry of a compound
        // file's directory, so both values are set before the workbook entry needs them.
        quint32 rootStart = 0;
        quint64 rootSize = 0;
        for (qsizetype at = 0; at + 128 <= entries.size(); at += 128) {
            const uchar *entry = reinterpret_cast<const uchar *>(entries.constData() + at);
            const int type = entry[0x42];
            const quint32 start = qFromLittleEndian<quint32>(entry + 0x74);
            // Only the low 32 bits of the size are taken.
            const quint64 size = qFromLittleEndian<quint32>(entry + 0x78);
            if (type == 5) {
                rootStart = start;
                rootSize = size;
                continue;
            }
            // The stored length counts bytes and includes the closing zero: "Workbook" has 18
            // bytes, and 18 / 2 - 1 gives 8 characters. It is capped at the 64 bytes of the name
            // field, and the lower bound matters because fromUtf16 takes -1 as "search for the
            // terminator", which could run past the entry.
            const int nameBytes = std::min<int>(qFromLittleEndian<quint16>(entry + 0x40), 64);
            const QString name =
                QString::fromUtf16(reinterpret_cast<const char16_t *>(entry), std::max(0, nameBytes / 2 - 1));
            // Type 2 is a stream. "Book" is the name used by workbooks older than BIFF8.
            if (type != 2 || (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) != 0 &&
                              name.compare(QLatin1String("Book"), Qt::CaseInsensitive) != 0))
                continue;
            // Streams below the cutoff are stored in 64-byte pieces in the mini stream, and their
            // start counts those pieces, not sectors.
            if (size < m_miniCutoff)
                return readMiniStream(start, size, rootStart, rootSize, consume);
            // Bytes of the stream still to come; they cut the padding off the last sector. A
            // stream of 5000 bytes in 512-byte sectors takes nine full ones (4608 bytes) and 392
            // bytes of the tenth.
            quint64 left = size;
            for (const quint32 sector : chain(start, m_fat)) {
                const QByteArray bytes =
                    readSector(sector).left(qsizetype(std::min<quint64>(left, m_sectorSize)));
                if (bytes.isEmpty())
                    break;
                left -= quint64(bytes.size());
                // The consumer has seen enough. m_whole stays false, since the rest of the stream
                // was not handed on.
                if (!consume(bytes))
                    return true;
            }
            // A chain that ends early or leads outside the file leaves bytes over, and the stream
            // then does not count as whole.
            m_whole = left == 0;
            return true;
        }
        return false;
    }

    bool wholeStream() const { return m_whole; }

private:
    static constexpr quint32 kEndOfChain = 0xFFFFFFFE;

    bool readHeader()
    {
        const QByteArray header = m_file.read(512);
        if (header.size() < 512 || !header.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
            return false;
        const uchar *h = reinterpret_cast<const uchar *>(header.constData());
        const int shift = qFromLittleEndian<quint16>(h + 0x1E);
        // Sectors are 512 (shift 9) or 4096 bytes (shift 12). The mini sector shift must be 6,
        // because readMiniStream works with fixed 64-byte pieces.
        if ((shift != 9 && shift != 12) || qFromLittleEndian<quint16>(h + 0x20) != 6)
            return false;
        m_sectorSize = 1u << shift;
        m_fatSectors = qFromLittleEndian<quint32>(h + 0x2C);
        m_directoryStart = qFromLittleEndian<quint32>(h + 0x30);
        m_miniCutoff = qFromLittleEndian<quint32>(h + 0x38);
        m_miniFatStart = qFromLittleEndian<quint32>(h + 0x3C);
        m_difatStart = qFromLittleEndian<quint32>(h + 0x44);
        // The 109 ids of four bytes start at 0x4C (76) and end at byte 512, exactly the end of the
        // header read above.
        for (int i = 0; i < 109; ++i)
            m_fatSectorIds << qFromLittleEndian<quint32>(h + 0x4C + 4 * i);
        return true;
    }

    // An upper bound for sector ids and loop lengths: the header's own place is counted too, which
    // leaves room for a last sector that is cut short. Reading past the end of the file gives an
    // empty array.
    qint64 sectorCount() const { return m_file.size() / m_sectorSize; }

    QByteArray readSector(quint32 sector)
    {
        // Sector 0 follows the header, which fills one whole sector, hence the + 1: with 512-byte
        // sectors, sector 3 starts at byte 2048.
        if (qint64(sector) >= sectorCount() || !m_file.seek((qint64(sector) + 1) * m_sectorSize))
            return QByteArray();
        return m_file.read(m_sectorSize);
    }

    static QList<quint32> entriesOf(const QByteArray &bytes)
    {
        QList<quint32> entries;
        for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4)
            entries << qFromLittleEndian<quint32>(bytes.constData() + at);
        return entries;
    }

    bool readAllocationTable()
    {
        // The ids of the table's own sectors: 109 in the header, the rest in a chain of their own.
        QList<quint32> ids = m_fatSectorIds;
        quint32 difat = m_difatStart;
        // The chain ends at the first id outside the file, which the end marker is too. The guard
        // stops a chain that runs in a circle.
        for (qint64 guard = 0; qint64(difat) < sectorCount() && guard < sectorCount(); ++guard) {
            QList<quint32> more = entriesOf(readSector(difat));
            if (more.isEmpty())
                break;
            // The last entry of such a sector is the id of the next one, not part of the table: a
            // 512-byte sector brings 127 ids and one link.
            difat = more.takeLast();
            ids += more;
        }
        // The count comes from the header, so it is held to what the file can contain; unused ids
        // after it are not followed.
        const qsizetype count = qsizetype(std::min<qint64>(m_fatSectors, sectorCount()));
        for (qsizetype i = 0; i < count && i < ids.size(); ++i)
            m_fat += entriesOf(readSector(ids.at(i)));
        return !m_fat.isEmpty();
    }

    // A chain cannot be longer than its table: a loop ends there.
    static QList<quint32> chain(quint32 start, const QList<quint32> &table)
    {
        // The end marker and the other special values are larger than the table, so the index test
        // ends the chain at them.
        QList<quint32> sectors;
        for (quint32 sector = start; sector < quint32(table.size()) && sectors.size() < table.size();
             sector = table.at(sector))
            sectors << sector;
        return sectors;
    }

    template <typename Consume>
    bool readMiniStream(quint32 start, quint64 size, quint32 rootStart, quint64 rootSize, Consume consume)
    {
        // Two tables are at work here: miniFat links the 64-byte pieces of the stream, m_fat links
        // the full sectors that hold them. Piece 10 lies at offset 640 of the mini stream, which
        // with 512-byte sectors is byte 128 of the second sector in root.
        QList<quint32> miniFat;
        for (const quint32 sector : chain(m_miniFatStart, m_fat))
            miniFat += entriesOf(readSector(sector));
        const QList<quint32> root = chain(rootStart, m_fat);
        quint64 left = size;
        for (const quint32 mini : chain(start, miniFat)) {
            const quint64 offset = quint64(mini) * 64;
            // A piece beyond the mini stream's size or its sector chain ends the reading, which
            // leaves the stream not whole.
            if (offset + 64 > rootSize || offset / m_sectorSize >= quint64(root.size()))
                break;
            const QByteArray bytes =
                readSector(root.at(qsizetype(offset / m_sectorSize)))
                    .mid(qsizetype(offset % m_sectorSize), qsizetype(std::min<quint64>(left, 64)));
            if (bytes.isEmpty())
                break;
            left -= quint64(bytes.size());
            if (!consume(bytes))
                return true;
        }
        m_whole = left == 0;
        return true;
    }

    QFile m_file;
    bool m_whole = false;
    quint32 m_sectorSize = 512;
    quint32 m_fatSectors = 0;
    quint32 m_directoryStart = kEndOfChain;
    quint32 m_miniCutoff = 4096;
    quint32 m_miniFatStart = kEndOfChain;
    quint32 m_difatStart = kEndOfChain;
    QList<quint32> m_fatSectorIds;
    // Maps a sector to the one that follows it in its chain.
    QList<quint32> m_fat;
};

struct WorkbookScan
{
    // The cells the DIMENSION records of all sheets claim together, as far as the stream was read.
    qint64 claimedCells = 0;
    // Stream offset of the first record that cannot be read, or -1.
    qint64 brokenAt = -1;
};

// The record that opens a substream has its own number in each BIFF generation: BIFF5 and BIFF8
// share the first, then come BIFF4, BIFF3 and BIFF2.
bool isBof(quint16 type)
{
    return type == 0x0809 || type == 0x0409 || type == 0x0209 || type == 0x0009;
}

// One walk over the records of the workbook stream. A stream the compound reading cannot follow is
// left to FreeXL, whose own refusal then stands.
WorkbookScan scanWorkbook(const QString &path)
{
    WorkbookScan scan;
    // Sectors end anywhere within a record, so the unread tail waits here until the next bytes
    // arrive.
    QByteArray pending;
    qint64 base = 0; // stream offset of pending's first byte
    int depth = 0;   // open BOF ... EOF substreams
    bool done = false;
    CompoundFile file(path);
    const bool followed = file.readWorkbookStream([&](const QByteArray &bytes) {
        if (done)
            return false;
        pending += bytes;
        qsizetype at = 0;
        // A record is a type and a data length of two bytes each, then the data; the header must
        // be complete before it is read.
        while (at + 4 <= pending.size()) {
            const uchar *record = reinterpret_cast<const uchar *>(pending.constData() + at);
            const quint16 type = qFromLittleEndian<quint16>(record);
            const quint16 length = qFromLittleEndian<quint16>(record + 2);
            // After the last substream's end only padding may follow.
            if (depth == 0 && at + base > 0 && !isBof(type)) {
                done = true;
                break;
            }
            if (length > kMaxRecordData) {
                scan.brokenAt = base + at;
                done = true;
                break;
            }
            // The data is not all here yet: a record with 20 data bytes needs 24 in pending.
            if (at + 4 + length > pending.size())
                break;
            // The claim is the end row times the end column. The longer BIFF8 form has 32-bit
            // rows, the older one 16-bit rows, so the fields lie at different places. A sheet
            // claiming 65536 × 256 cells adds 16777216, which is over the limit by itself.
            if (type == 0x0200 && length >= 14)
                scan.claimedCells +=
                    qint64(qFromLittleEndian<quint32>(record + 8)) * qFromLittleEndian<quint16>(record + 14);
            else if (type == 0x0200 && length >= 10)
                scan.claimedCells +=
                    qint64(qFromLittleEndian<quint16>(record + 6)) * qFromLittleEndian<quint16>(record + 10);
            // An embedded substream, such as a chart in a sheet, opens inside another, so the
            // depth is counted instead of kept as a flag.
            if (isBof(type))
                ++depth;
            else if (type == 0x000A && depth > 0)
                --depth;
            at += 4 + length;
        }
        // base moves by what is removed, so base + at remains an offset in the stream.
        pending.remove(0, at);
        base += at;
        // Reading ends as soon as the claims pass the limit; the total then is enough for the
        // refusal.
        return !done && scan.claimedCells <= kMaxClaimedCells;
    });
    // A record that runs past the end of the stream inside a substream.
    if (followed && file.wholeStream() && !done && depth > 0 && !pending.isEmpty())
        scan.brokenAt = base;
    return scan;
}

// Owns the FreeXL handle for its lifetime. The constructor does the work and keeps the result, as
// a refusal text or a FreeXL status, for open() to report.
class XlsFile
{
public:
    explicit XlsFile(const QString &path)
    {
        const WorkbookScan scan = scanWorkbook(path);
        if (scan.claimedCells > kMaxClaimedCells) {
            m_refusal = tooManyCellsText();
            return;
        }
        // FreeXL would read the sheet as empty from there on, and the import find no rows.
        if (scan.brokenAt >= 0) {
            m_refusal = brokenRecordText(scan.brokenAt);
            return;
        }
        m_status = freexl_open(QFile::encodeName(path).constData(), &m_handle);
    }
    ~XlsFile()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    // A copy would close the same handle a second time.
    XlsFile(const XlsFile &) = delete;
    XlsFile &operator=(const XlsFile &) = delete;

    // Opens nothing itself. The refusal is looked at first, because m_status still says FREEXL_OK
    // when FreeXL was never called.
    bool open(QString *error) const
    {
        if (m_refusal.isEmpty() && m_status == FREEXL_OK && m_handle)
            return true;
        *error = m_refusal.isEmpty() ? ExcelRead::notAWorkbookText() : m_refusal;
        return false;
    }
    const void *handle() const { return m_handle; }

private:
    const void *m_handle = nullptr;
    int m_status = FREEXL_OK;
    QString m_refusal;
};

// The position in the list is FreeXL's sheet index, which xlsSheet later uses to select the sheet.
bool names(const XlsFile &file, QStringList *result, QString *error)
{
    unsigned int count = 0;
    if (freexl_get_info(file.handle(), FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
        *error = ExcelRead::notAWorkbookText();
        return false;
    }
    result->clear();
    for (unsigned short index = 0; index < count; ++index) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(file.handle(), index, &name) != FREEXL_OK || !name) {
            *error = ExcelRead::notAWorkbookText();
            return false;
        }
        *result << QString::fromUtf8(name);
    }
    return true;
}

// format is a tag, not a pattern: "date", "time", and anything else for date with time. 2024-03-05
// becomes 03/05/2024 00:00:00, and the time 08:30:00 gets day zero of the 1900 system: 12/30/1899
// 08:30:00. A text that does not parse is passed on unchanged.
QString isoText(const char *text, const QString &format)
{
    const QString value = QString::fromUtf8(text ? text : "");
    if (format == QLatin1String("date")) {
        const QDate date = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
        return date.isValid() ? QDateTime(date, QTime(0, 0)).toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"))
                              : value;
    }
    if (format == QLatin1String("time")) {
        const QTime time = QTime::fromString(value, QStringLiteral("HH:mm:ss"));
        return time.isValid()
                   ? QDateTime(QDate(1899, 12, 30), time).toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"))
                   : value;
    }
    const QDateTime moment = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return moment.isValid() ? moment.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")) : value;
}

QString cellText(const FreeXL_CellValue &cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return excelNumberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return QString::fromUtf8(cell.value.text_value ? cell.value.text_value : "");
    case FREEXL_CELL_DATE:
        return isoText(cell.value.text_value, QStringLiteral("date"));
    case FREEXL_CELL_DATETIME:
        return isoText(cell.value.text_value, QStringLiteral("datetime"));
    case FREEXL_CELL_TIME:
        return isoText(cell.value.text_value, QStringLiteral("time"));
    default:
        // Empty and unknown cell types give an empty text, which xlsSheet leaves out of the row.
        return QString();
    }
}

} // namespace

bool ExcelRead::xlsSheetNames(const QString &path, QStringList *result, QString *error)
{
    const XlsFile file(path);
    return file.open(error) && names(file, result, error);
}

bool ExcelRead::xlsSheet(const QString &path, int sheet, int maxRows, ExcelGrid *grid, QString *error,
                         const std::atomic_bool *stop)
{
    const XlsFile file(path);
    QStringList sheets;
    if (!file.open(error) || !names(file, &sheets, error))
        return false;
    // Checked before the cast to unsigned short below, which would turn a negative index into a
    // valid-looking one.
    if (sheet < 0 || sheet >= sheets.size()) {
        *error = QStringLiteral("Selected worksheet not found.");
        return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(file.handle(), (unsigned short)sheet) != FREEXL_OK ||
        freexl_worksheet_dimensions(file.handle(), &rows, &columns) != FREEXL_OK) {
        *error = ExcelRead::notAWorkbookText();
        return false;
    }
    // The CSV written from the rows is at least this long; see the .xlsx reader.
    qint64 csvBytes = 3;
    // maxRows limits the rows kept, so blank rows in between do not use it up.
    for (unsigned int row = 0; row < rows && grid->rows.size() < maxRows; ++row) {
        QMap<int, QString> cells;
        for (unsigned short column = 0; column < columns; ++column) {
            // Asked at each cell, so that a large area of empty cells can be stopped too.
            if (ExcelRead::stopped(stop)) {
                *error = excelStoppedText();
                return false;
            }
            FreeXL_CellValue cell;
            // A cell FreeXL cannot deliver is treated like an empty one.
            if (freexl_get_cell_value(file.handle(), row, column, &cell) != FREEXL_OK)
                continue;
            const QString text = cellText(cell);
            if (text.size() > kExcelMaxCellText) {
                *error = ExcelRead::cellTooLongText();
                return false;
            }
            if (text.isEmpty())
                continue;
            // Counts the header and the first 20000 records. Rows after that are kept just to show
            // that there are too many, so writeGrid can report the record limit instead of the
            // size.
            if (grid->rows.size() <= kExcelMaxRecords) {
                // The text ab alone in its row counts 2 + 0 + 3 + 1 = 6 bytes: two letters, two
                // quotes and CR LF.
                csvBytes += ExcelRead::csvFieldBytes(text) + (cells.isEmpty() ? 1 : 0);
                if (csvBytes > kExcelMaxBytes) {
                    *error = ExcelRead::csvTooLargeText();
                    return false;
                }
            }
            cells.insert(column, text);
        }
        // Rows without a value are dropped here, so positions in the grid are not the row numbers
        // of the sheet.
        if (!cells.isEmpty())
            grid->rows.append(cells);
    }
    return true;
}
