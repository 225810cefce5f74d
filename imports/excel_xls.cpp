#include "imports/excel_grid.h"
#include "imports/excel_workbook.h"

#include <freexl.h>

#include <QDateTime>
#include <QFile>

// .xls (BIFF) through FreeXL, which hands out typed cell values; dates come as ISO texts.

namespace {

class XlsFile
{
public:
    explicit XlsFile(const QString &path)
    {
        m_status = freexl_open(QFile::encodeName(path).constData(), &m_handle);
    }
    ~XlsFile()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    XlsFile(const XlsFile &) = delete;
    XlsFile &operator=(const XlsFile &) = delete;

    bool open(QString *error) const
    {
        if (m_status == FREEXL_OK && m_handle)
            return true;
        *error = ExcelRead::notAWorkbookText();
        return false;
    }
    const void *handle() const { return m_handle; }

private:
    const void *m_handle = nullptr;
    int m_status = FREEXL_OK;
};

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
    for (unsigned int row = 0; row < rows && grid->rows.size() < maxRows; ++row) {
        if (ExcelRead::stopped(stop)) {
            *error = excelStoppedText();
            return false;
        }
        QMap<int, QString> cells;
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(file.handle(), row, column, &cell) != FREEXL_OK)
                continue;
            const QString text = cellText(cell);
            if (!text.isEmpty())
                cells.insert(column, text);
        }
        if (!cells.isEmpty())
            grid->rows.append(cells);
    }
    return true;
}
