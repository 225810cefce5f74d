/*
 * Plans how a table row is spread over pages without drawing anything. The loop either takes as
 * many lines as fit at y or moves to a fresh page and tries again; since a fresh page must accept
 * a chunk, each retry is followed by progress.
 */
#include "output/row_split.h"

#include <algorithm>
#include <cmath>

QList<RowChunk> splitRowAtLines(int lineCount, double y, const RowSplitMetrics &m)
{
    QList<RowChunk> chunks;
    int left = std::max(lineCount, 1);
    int firstLine = 0;
    bool first = true;
    bool breakBefore = false;
    while (left > 0) {
        const double minimum = first ? m.firstMinimum : m.laterMinimum;
        // Only a page that already holds something can be left; a fresh one takes the chunk.
        const bool fresh = y <= m.freshTop + 1e-9;
        auto pageBreak = [&] {
            y = m.freshTop;
            breakBefore = true;
        };
        if (m.bottom - y < std::max(minimum, m.laterMinimum) && !fresh) {
            pageBreak();
            continue;
        }
        // With step 5, padding 2, no minimums, bottom 100, freshTop 20 and y 80, ten lines give 3
        // lines (height 17), then 7 lines at y 20 (height 37).
        int k = std::min(int(std::floor((m.bottom - y - m.padding) / m.step + 1e-9)), left);
        if (k < 1) {
            if (!fresh) {
                pageBreak();
                continue;
            }
            k = 1;
        }
        const double height = std::max(m.step * k + m.padding, minimum);
        if (y + height > m.bottom + 1e-9 && !fresh) {
            pageBreak();
            continue;
        }
        chunks.append({breakBefore, first, firstLine, k, y, height});
        y += height;
        left -= k;
        firstLine += k;
        first = false;
        breakBefore = false;
        if (left > 0)
            pageBreak();
    }
    return chunks;
}
