#pragma once

#include "einvoice/export_data.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QTemporaryDir;
class QWidget;

// How a ZUGFeRD test export ended where the window side has more to show.
struct ZugferdTestOutcome
{
    QString saved_path;   // the checked file was saved here: the saved-PDF box follows
    bool refused = false; // Mustang did not confirm the file: its text and report for the refusal box
    QString error;
    QByteArray output;
};

// The ZUGFeRD test file of one issued standard invoice, in the steps between which the window asks
// for the target and draws the invoice PDF (einvoice/ui/zugferd_export_page.h): CII XML and the
// invoice PDF as PDF/A-1b, combined, extracted and compared, validated by Mustang, and only then
// copied to the new file the user chose. Each failure is a warning over parent and ends the run;
// the working folder goes with the object, whatever the outcome.
class ZugferdTestRun
{
public:
    explicit ZugferdTestRun(QWidget *parent);
    ~ZugferdTestRun();
    ZugferdTestRun(const ZugferdTestRun &) = delete;
    ZugferdTestRun &operator=(const ZugferdTestRun &) = delete;

    // The tools are there and the folder "ZUGFeRD_Test" is made: the suggested target in it, named
    // after baseName; "" after a box. Asked before the user picks a file.
    QString suggestedTarget(const QString &baseName);
    // The chosen target is a new file; the working folder and the CII XML of data are made.
    bool prepare(const QString &target, const EInvoiceExportData &data);
    // Where the invoice PDF is drawn as PDF/A-1b between prepare() and finish().
    QString invoicePdfPath() const;
    // Combines, extracts, compares, validates and saves the checked file at the target.
    ZugferdTestOutcome finish();

private:
    QString workFile(const char *name) const;
    void failure(const QString &text) const;

    QWidget *m_parent = nullptr;
    QString m_target;
    std::unique_ptr<QTemporaryDir> m_work;
};
