/*
 * Fills a database with invoices of several kinds and runs outside tools over the XML files made
 * from them. seed() creates and issues the invoices and returns their row ids; assemble() turns
 * such an id into export data, answering the questions the assembly puts on the way. The check
 * functions take a finished file and send it through runTool() twice, first against the XML schema
 * and then through the rules script. A failed database set-up ends the test program, while a
 * failed check comes back as the tool's own output.
 */
#pragma once

// Invoices for the ZUGFeRD tests and the outside checks their CII goes through.

#include "einvoice/export_assembly.h"
#include "masterdata/company_schema.h"
#include "sales/invoice_issue.h"
#include "tests/einvoice/einvoice_fixture.h"
#include "tests/support/reference_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace ZugferdFixture {

inline const QString kSmallNotice =
    QStringLiteral("Steuerfreier Umsatz gemäß § 19 UStG (Kleinunternehmerregelung). "
                   "Es wird keine Umsatzsteuer ausgewiesen.");

// The official schemas and rules; cases using them start with TL_NEED_REFERENCE.
inline QString einvoiceReference()
{
    return TlReference::folder();
}

struct ToolRun
{
    // Stays -1 until the process has ended normally, so a tool that never started, ran too long or
    // crashed cannot be taken for exit code 0.
    int exitCode = -1;
    QString output;
};

// PATH is given apart because the Mustang tests put a stand-in "java" first on it.
inline ToolRun runTool(const QString &program, const QStringList &args, const QString &path = QString())
{
    QProcess process;
    // xmllint writes its findings to stderr; merging the channels lets the one readAll() below
    // return them together with stdout.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!path.isEmpty()) {
        // Starts from the system environment so that the tool keeps all other variables and only
        // PATH changes. With an empty path the process simply inherits the environment of the
        // test.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), path);
        process.setProcessEnvironment(env);
    }
    process.start(program, args);
    ToolRun run;
    // The tool gets one minute to start and two to finish, and both kinds of failure end here.
    // kill() only sends the signal, so the short wait lets the process go away before the local
    // QProcess is destroyed.
    if (!process.waitForStarted(60000) || !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        run.output = program + QStringLiteral(" did not run: ") + process.errorString();
        return run;
    }
    // After a crash exitCode() has no meaning, so a crash is reported as -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

// Empty when the file passes its schema (UBL 2.1 invoice or CII D16B, syntax "ubl" or "cii") and the
// EN 16931 rules without a fatal finding.
inline QString checkAgainstRules(const QString &syntax, const QString &file, const QString &path = QString())
{
    // Whatever is not "ubl" takes the CII schema, while the rules script further down receives the
    // syntax string unchanged.
    const QString xsd =
        syntax == QLatin1String("ubl")
            ? QStringLiteral("/xsd/ubl-2.1/maindoc/UBL-Invoice-2.1.xsd")
            : QStringLiteral("/xsd/cii-d16b/CII/uncefact/data/standard/CrossIndustryInvoice_100pD16B.xsd");
    // The schema comes first, and a file that breaks it never reaches the rules script. --noout
    // keeps xmllint from printing the whole document, which leaves just its messages as output.
    const ToolRun schema = runTool(
        QStringLiteral("xmllint"),
        {QStringLiteral("--noout"), QStringLiteral("--schema"), einvoiceReference() + xsd, file}, path);
    if (schema.exitCode != 0)
        return schema.output;
    const ToolRun rules =
        runTool(QStringLiteral("bash"), {einvoiceReference() + "/en16931/check.sh", syntax, file}, path);
    // Exit code 0 alone is not enough: the line with the count of fatal findings must be there
    // too, so a script that stops early without counting does not pass.
    if (rules.exitCode != 0 || !rules.output.contains(QLatin1String("EN16931: fatal=0")))
        return rules.output;
    return QString();
}

inline QString checkCii(const QString &file, const QString &path = QString())
{
    return checkAgainstRules(QStringLiteral("cii"), file, path);
}

struct Invoices
{
    // Row ids as seed() sets them; 0 means not created. The invoice that the cancellation refers
    // to has no field here.
    qint64 standard = 0;
    qint64 small = 0;
    qint64 advance = 0;
    qint64 finalInvoice = 0;
    qint64 cancellation = 0;
};

inline void storeBuyerData(QSqlDatabase db, qint64 invoiceId)
{
    QString error;
    // Creates the table on demand, so seed() can call this for one invoice after another without a
    // separate set-up step.
    if (!ensureInvoiceXRechnungTable(db, &error))
        qFatal("%s", qPrintable(error));
    // The insert names no columns, so the seven values must stay in the column order of the table.
    InvoiceFixture::mustExec(db, QStringLiteral("INSERT INTO tl_invoice_xrechnung VALUES(?,?,?,?,?,?,?)"),
                             {invoiceId, QStringLiteral("info@tischlerei-kranz.de"),
                              QStringLiteral("sabine.krueger@gmx.de"), QStringLiteral("K-000003"),
                              QStringLiteral("0361 5550123"), QStringLiteral("Tischlerei Kranz GmbH"),
                              QStringLiteral("BYLADEM1001")});
}

// A standard invoice with mixed rates, a discount and an item number, a small-business invoice,
// and the kinds the CII writer refuses.
inline Invoices seed(QSqlDatabase db)
{
    using namespace EInvoiceFixture;
    QString error;
    // The tables must exist before the inserts below. The second call is skipped when the first
    // fails, so error holds the text of the call that failed.
    if (!ensureCompanySchema(db, &error) || !ensureSmallBusinessSnapshotSchema(db, &error))
        qFatal("%s", qPrintable(error));
    InvoiceFixture::mustExec(
        db, QStringLiteral("INSERT INTO tl_company_profile(setting_key,setting_value) "
                           "VALUES('email','info@tischlerei-kranz.de'),('phone','0361 5550123')"));
    const qint64 partner =
        addPartner(db, QStringLiteral("Sabine Krüger"), QStringLiteral("sabine.krueger@gmx.de"));
    Invoices ids;

    // After the unit come quantity, price in cents, tax rate and discount in basis points. The
    // fence is 12 x 64.00 = 768.00, less 5 % = 729.60; the plants are 20 x 4.50 = 90.00 at 7 %
    // tax, less 2.5 % = 87.75. Montage leaves rate and discount at their defaults.
    ids.standard = addDraft(db, partner, QStringLiteral("Rechnung"), QStringLiteral("2026-03-02"),
                            {{QStringLiteral("Holzzaun Lärche"), QStringLiteral("m"), 12, 6400, 1900, 500,
                              QStringLiteral("artikelstamm"), QStringLiteral("ZA-12")},
                             {QStringLiteral("Montage"), QStringLiteral("Std"), 2.5, 5200},
                             {QStringLiteral("Heckenpflanzen"), QStringLiteral("Stück"), 20, 450, 700, 250}});
    storeBuyerData(db, ids.standard);
    issue(db, ids.standard, QStringLiteral("RE-2026/000001"), QStringLiteral("2026-02-27"));

    ids.small = addDraft(db, partner, QStringLiteral("Rechnung"), QStringLiteral("2024-06-03"),
                         {{QStringLiteral("Reparatur Gartentor"), QStringLiteral("h"), 3, 4500, 0}});
    // The amount has to match the line above: 3 x 45.00 = 135.00, stored as 13500 cents, with no
    // tax on top. The snapshot is written while the invoice is still a draft.
    InvoiceFixture::mustExec(db,
                             QStringLiteral("INSERT INTO tl_invoice_tax_snapshots_v12(invoice_id,tax_kind,"
                                            "tax_notice,amount_cents) VALUES(?,'small',?,13500)"),
                             {ids.small, kSmallNotice});
    storeBuyerData(db, ids.small);
    issue(db, ids.small, QStringLiteral("RE-2024-000001"), QStringLiteral("2024-06-01"));

    ids.advance = addDraft(db, partner, QStringLiteral("Abschlagsrechnung"), QStringLiteral("2026-03-02"),
                           {{QStringLiteral("1. Abschlag Badsanierung"), QStringLiteral("Stk"), 1, 300000}});
    storeBuyerData(db, ids.advance);
    issue(db, ids.advance, QStringLiteral("RE-2026-000002"), QStringLiteral("2026-04-15"));
    // Pays the advance in full: 3,000.00 net plus 19 % tax is 3,570.00, or 357000 cents.
    pay(db, ids.advance, 357000, QStringLiteral("2026-03-10"));

    // The deducted 300000 cents are the net amount of the advance invoice above. Change one and
    // the other must follow, or the final invoice no longer fits the advance it is linked to.
    ids.finalInvoice = addDraft(
        db, partner, QStringLiteral("Schlussrechnung"), QStringLiteral("2026-05-02"),
        {{QStringLiteral("Badsanierung komplett"), QStringLiteral("Stk"), 1, 1000000}, deduction(300000)});
    link(db, ids.advance, ids.finalInvoice);
    storeBuyerData(db, ids.finalInvoice);
    issue(db, ids.finalInvoice, QStringLiteral("RE-2026-000003"), QStringLiteral("2026-04-30"));

    // Needed just as the target of the cancellation, so its id stays local.
    const qint64 original =
        addDraft(db, partner, QStringLiteral("Rechnung"), QStringLiteral("2026-03-05"),
                 {{QStringLiteral("Fensterbank Granit"), QStringLiteral("ST"), 2, 12900}});
    storeBuyerData(db, original);
    issue(db, original, QStringLiteral("RE-2026-000004"), QStringLiteral("2026-03-05"));
    // Repeats item, quantity and price of the original with positive signs, and passes the
    // original's id as the last argument. Unlike the invoices before it, this one gets no buyer
    // data.
    ids.cancellation = addDraft(db, partner, QStringLiteral("Stornorechnung"), QStringLiteral("2026-03-06"),
                                {{QStringLiteral("Storno: Fensterbank Granit"), QStringLiteral("ST"), 2,
                                  12900, 1900, 0, QStringLiteral("v59_storno")}},
                                original);
    issue(db, ids.cancellation, QStringLiteral("RE-2026-000005"), QStringLiteral("2026-03-05"));
    return ids;
}

// The export data as the XRechnung road assembles them (every kind, answers given).
inline EInvoiceAssembly assemble(QSqlDatabase db, qint64 id)
{
    EInvoiceExportAnswers answers;
    EInvoiceAssembly result;
    // Each round runs the whole assembly again with the answers collected so far. There are three
    // questions, so four rounds are enough for three answers and a last run that uses them all.
    // Any other step, be it a result or a refusal, ends the loop at once.
    for (int round = 0; round < 4; ++round) {
        result = assembleEInvoiceExport(db.connectionName(), id, false, answers);
        if (result.step == EInvoiceAssemblyStep::AskPrepayment)
            answers.prepayment = true;
        else if (result.step == EInvoiceAssemblyStep::AskCancelledExport)
            answers.export_cancelled = true;
        else if (result.step == EInvoiceAssemblyStep::AskSellerIdentifier)
            answers.seller_identifier = QStringLiteral("LIEF-4711");
        else
            break;
    }
    return result;
}

} // namespace ZugferdFixture
