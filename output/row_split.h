#pragma once

// Table rows taller than the room left on a page: split at text-line boundaries, as many lines as
// the room holds on this page and the rest on the next ones, so that no row is cut by the page's
// edge. The units are the caller's (device pixels, millimetres).

#include <QList>

struct RowSplitMetrics
{
    double step = 1;         // one text line
    double padding = 0;      // a chunk's height beyond its lines
    double firstMinimum = 0; // least height of the row's first chunk
    double laterMinimum = 0; // least height of a continued chunk
    double bottom = 0;       // lowest y a chunk may reach
    double freshTop = 0;     // y where a page's rows start after a break
};

struct RowChunk
{
    bool breakBefore = false; // a page break comes first
    bool first = false;       // the row's first chunk
    int firstLine = 0;
    int lineCount = 0;
    double y = 0;
    double height = 0;
};

// The chunks of a row of lineCount text lines (at least one) starting at y. A chunk that cannot fit
// even on a fresh page is placed there anyway, so that nothing loops.
QList<RowChunk> splitRowAtLines(int lineCount, double y, const RowSplitMetrics &metrics);
