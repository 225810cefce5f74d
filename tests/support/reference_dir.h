#pragma once

// The official e-invoice material (samples, schemas, EN 16931 rules) lives outside the repository:
// in the folder TL_REFERENCE_DIR names, else in ../shared/einvoice beside the clone. Cases that
// need it skip where it is absent and say how to provide it; with TL_REQUIRE_REFERENCE=1 (CI)
// an absent folder fails them instead, so they never go unrun there.

#include <QString>
#include <QStringList>
#include <QtTest>

namespace TlReference {

// The reference folder, cleaned; it need not exist.
QString folder();
// A file or folder in it, e.g. "samples/01.01a-INVOICE_ubl.xml" or "xsd".
QString path(const QString &relative);
// Empty when every named part exists; else one line naming the first missing one and how to
// provide the material.
QString missingText(const QStringList &parts);
// TL_REQUIRE_REFERENCE is set to 1.
bool required();
// Appends "program function[tag]" to the file TL_REFERENCE_SKIP_LOG names (scripts/test.sh
// counts its lines); nothing without it.
void recordSkip(const char *function, const char *dataTag);

} // namespace TlReference

// At the start of a test function: skips the running case (fails it under TL_REQUIRE_REFERENCE=1)
// when one of the named parts of the reference folder is missing.
#define TL_NEED_REFERENCE(...)                                                                               \
    do {                                                                                                     \
        const QString tlMissingReference = TlReference::missingText(QStringList{__VA_ARGS__});               \
        if (!tlMissingReference.isEmpty()) {                                                                 \
            if (TlReference::required())                                                                     \
                QFAIL(qPrintable(tlMissingReference));                                                       \
            TlReference::recordSkip(QTest::currentTestFunction(), QTest::currentDataTag());                  \
            QSKIP(qPrintable(tlMissingReference));                                                           \
        }                                                                                                    \
    } while (false)
