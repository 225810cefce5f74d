#pragma once

// Printouts are always made from a PDF already on disk: its pages are rendered to images and
// drawn onto the chosen printer. The print dialog is in output/ui/pdf_print_dialog.h.

class QPdfDocument;
class QPrinter;

struct PdfPageRange
{
    int first = 0; // zero-based, inclusive
    int last = 0;
};

// Zero-based pages of a one-based choice (from, to) in a document of pageCount pages: a range
// past the end stops at the last page, one starting past it prints the last page only, and an
// end before the start prints the start page.
PdfPageRange printPageRange(int pageCount, int fromPage, int toPage);

enum class PdfPrintResult { Printed, NotStarted, Incomplete };

// Draws pages first..last of the document onto the printer, one page image at a time and at most
// 250 dpi, each fitted into the printable area with its aspect ratio kept.
PdfPrintResult printPdfPages(QPdfDocument &document, QPrinter &printer, int first, int last);
