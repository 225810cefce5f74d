/*
 * Feeds the customer combo from a list model that reads blocks of 200 rows, and fills the VAT
 * combo from fixed rates. load() starts the list, keepPartner() may then put the document's
 * partner on top, and fillCustomerCombo() selects by row. Scrolling (fetchMore) and keyboard
 * search (match) both extend the list through appendBlock(), which continues from the shared
 * cursor m_last.
 */
#include "sales/ui/editor_combos.h"

#include "sales/ui/draft_editor.h"

#include <QComboBox>
#include <QVariant>

namespace {

constexpr int kCustomerBlock = 200;

} // namespace

EditorCustomerModel::EditorCustomerModel(QSqlDatabase db, QObject *parent)
    : QAbstractListModel(parent), m_db(db)
{
}

bool EditorCustomerModel::load(QString *error)
{
    QList<EditorCustomer> block;
    if (!loadEditorCustomerBlock(m_db, nullptr, kCustomerBlock, &block, error))
        return false;
    beginResetModel();
    m_rows = block;
    // A reload drops the pinned row together with the old rows, so keepPartner() has to be called
    // after load(), not before.
    m_pinned = 0;
    m_customers = !block.isEmpty();
    // A full block is taken as a sign of more rows. With exactly 200 customers, one further read
    // comes back empty and ends the paging.
    m_more = block.size() == kCustomerBlock;
    if (!block.isEmpty())
        m_last = block.last();
    endResetModel();
    return true;
}

void EditorCustomerModel::keepPartner(qint64 partnerId)
{
    EditorCustomer partner;
    if (rowOf(partnerId) >= 0 || !loadEditorCustomer(m_db, partnerId, &partner))
        return;
    beginInsertRows({}, 0, 0);
    m_pinned = partnerId;
    m_rows.prepend(partner);
    endInsertRows();
}

int EditorCustomerModel::rowOf(qint64 partnerId) const
{
    for (int row = 0; row < m_rows.size(); ++row)
        if (m_rows.at(row).id == partnerId)
            return row;
    return -1;
}

int EditorCustomerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EditorCustomerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const EditorCustomer &customer = m_rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return editorCustomerText(customer);
    if (role == Qt::UserRole)
        return QVariant::fromValue<qlonglong>(customer.id);
    return {};
}

bool EditorCustomerModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_more;
}

void EditorCustomerModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    QList<EditorCustomer> block;
    if (!loadEditorCustomerBlock(m_db, &m_last, kCustomerBlock, &block, nullptr)) {
        // A failed read ends the paging until the next load(); the rows already read stay usable.
        m_more = false;
        return;
    }
    m_more = block.size() == kCustomerBlock;
    appendBlock(block);
}

void EditorCustomerModel::appendBlock(QList<EditorCustomer> block)
{
    if (block.isEmpty())
        return;
    // The cursor is taken before the pinned partner is filtered out; otherwise a block ending with
    // that partner would leave it short of what was read.
    m_last = block.last();
    block.removeIf([this](const EditorCustomer &customer) { return customer.id == m_pinned; });
    if (block.isEmpty())
        return;
    // The last row is inclusive: 201 rows (one pinned) plus a block of 199 announce 201 to 399.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + block.size() - 1));
    m_rows += block;
    endInsertRows();
}

bool EditorCustomerModel::fetchThroughPrefix(const QString &prefix)
{
    QList<EditorCustomer> block;
    if (!m_more ||
        !loadEditorCustomersThroughPrefix(m_db, m_last.id > 0 ? &m_last : nullptr, prefix, &block, nullptr) ||
        block.isEmpty())
        return false;
    // m_more stays set here, so a later fetchMore() finds out whether the list has ended.
    appendBlock(block);
    return true;
}

QModelIndexList EditorCustomerModel::match(const QModelIndex &start, int role, const QVariant &value,
                                           int hits, Qt::MatchFlags flags) const
{
    QModelIndexList found = QAbstractListModel::match(start, role, value, hits, flags);
    // Only a case-insensitive prefix search on the display text that found nothing reads further
    // rows.
    if (!found.isEmpty() || role != Qt::DisplayRole || (flags & Qt::MatchTypeMask) != Qt::MatchStartsWith ||
        (flags & Qt::MatchCaseSensitive))
        return found;
    // Rows are only appended, so the start index stays valid.
    if (!const_cast<EditorCustomerModel *>(this)->fetchThroughPrefix(value.toString()))
        return found;
    return QAbstractListModel::match(start, role, value, hits, flags);
}

void fillCustomerCombo(QComboBox *combo, EditorCustomerModel *customers, qint64 partnerId)
{
    combo->setModel(customers);
    const int row = customers->rowOf(partnerId);
    combo->setCurrentIndex(row >= 0 ? row : 0);
}

void fillVatRateCombo(QComboBox *combo, int storedRateBp, bool keepStoredRate)
{
    combo->clear();
    for (int rate : {1900, 700, 0})
        combo->addItem(vatRateText(rate), rate);
    // A stored 1600 becomes a fourth entry when kept; otherwise it is not found below and index 0,
    // 19 %, is selected.
    if (keepStoredRate && combo->findData(storedRateBp) < 0)
        combo->addItem(vatRateText(storedRateBp), storedRateBp);
    const int index = combo->findData(storedRateBp);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}
