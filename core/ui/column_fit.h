#pragma once

#include <QList>

class QTableView;

// Keeps every column of a list in view beside a side panel: whenever the view's width changes, the
// elastic columns share what the other columns leave, in proportion to their widths at this call,
// never narrower than the header's minimum. The other columns keep their widths, a stretching one
// its width at this call and whatever is left over. A cell whose text no longer fits shows it whole
// as its tooltip. Columns stay resizable by hand until the view's width changes again.
void fitColumnsToView(QTableView *view, const QList<int> &elasticColumns);
