// A verified row says every way it falls short of the plan, and says none exactly when it
// matches.

#include "operations/Commissioning.h"
#include "operations/RegisterMap.h"

#include <QTest>

using namespace operations;

// QTest carries the row through its data table by metatype, so the type is declared to Qt here.
// The macro specializes a Qt template and has to stand at global scope, with the qualified type
// name.
Q_DECLARE_METATYPE(operations::TVerifyRow)

namespace {

using M = TMismatch;

// The baseline that falls short in nothing: both serials are 1001 and the wanted parameters were
// checked. The cases below change a copy of it.
TVerifyRow Matching()
{
    TVerifyRow row;
    row.index = 1;
    row.address = 6;
    row.expectedSerial = 1001;
    row.foundSerial = 1001;
    row.parametersWanted = true;
    row.parametersChecked = true;
    return row;
}

// Keeps the order, so the comparison also fixes the sequence in which mismatches are reported.
QList<int> Codes(const std::vector<TMismatch>& mismatches)
{
    QList<int> codes;
    for (const TMismatch mismatch : mismatches)
        codes << int(mismatch);
    return codes;
}

}  // namespace

class TestVerifyRows : public QObject {
    Q_OBJECT

private slots:
    void mismatchesNameEachShortfall_data()
    {
        QTest::addColumn<TVerifyRow>("row");
        QTest::addColumn<QList<int>>("mismatches");
        // Each call edits a fresh baseline and returns it by value, so no change carries over to
        // another case.
        const auto with = [](auto change) {
            TVerifyRow row = Matching();
            change(row);
            return row;
        };
        QTest::newRow("matching") << Matching() << QList<int>{};
        // Unchecked parameters count only when a file was wanted.
        QTest::newRow("no file wanted") << with([](TVerifyRow& r) {
            r.parametersWanted = false;
            r.parametersChecked = false;
        }) << QList<int>{};
        // Silent: its parameters unread go without saying.
        QTest::newRow("no answer") << with([](TVerifyRow& r) {
            r.foundSerial.reset();
            r.parametersChecked = false;
        }) << QList<int>{int(M::NoAnswer)};
        QTest::newRow("not commissioned, silent") << with([](TVerifyRow& r) {
            r.expectedSerial.reset();
            r.foundSerial.reset();
            r.parametersChecked = false;
        }) << QList<int>{int(M::NoAnswer), int(M::NotCommissioned)};
        QTest::newRow("not commissioned, answering")
            << with([](TVerifyRow& r) { r.expectedSerial.reset(); }) << QList<int>{int(M::NotCommissioned)};
        QTest::newRow("another sensor, other parameters") << with([](TVerifyRow& r) {
            r.foundSerial = 2002;
            r.differences = {regmap::ParameterNamed("LaserBrightness")};
        }) << QList<int>{int(M::OtherSensor), int(M::ParametersDiffer)};
        // The found serial still equals the expected one, so the duplicate flag alone must raise
        // the mismatch, and it also stands in for the unread parameters.
        QTest::newRow("two sensors") << with([](TVerifyRow& r) {
            r.duplicate = true;
            r.parametersChecked = false;
        }) << QList<int>{int(M::TwoSensors)};
        // A default-constructed error is enough: its presence counts, not its content.
        QTest::newRow("file refused") << with([](TVerifyRow& r) {
            r.fileError = json::TFileError{};
            r.parametersChecked = false;
        }) << QList<int>{int(M::FileRefused)};
        QTest::newRow("parameters not read")
            << with([](TVerifyRow& r) { r.parametersChecked = false; }) << QList<int>{int(M::ParametersNotRead)};
        // The missing expected serial would give NotCommissioned on a planned row; here Unplanned
        // replaces it.
        QTest::newRow("unplanned") << with([](TVerifyRow& r) {
            r.unplanned = true;
            r.index = -1;
            r.expectedSerial.reset();
            r.parametersWanted = r.parametersChecked = false;
        }) << QList<int>{int(M::Unplanned)};
    }
    void mismatchesNameEachShortfall()
    {
        QFETCH(TVerifyRow, row);
        QFETCH(QList<int>, mismatches);
        QCOMPARE(Codes(MismatchesOf(row)), mismatches);
        QCOMPARE(row.Matches(), mismatches.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestVerifyRows)
#include "test_verify_rows.moc"
