#include "app/DocumentTable.h"
#include "ScriptedAnswerer.h"

#include <QTest>

// The slot table on its own: which slot is handed out, and growth.
class tst_documenttable : public QObject {
    Q_OBJECT
private slots:
    void init() { CreateDocumentTable(); }

    void startsWithOneSlotInUse()
    {
        QCOMPARE(DocumentsUpperBound(), 1);
        QCOMPARE(DocumentStates.size(), Documents.size());
        QVERIFY(AnyDocumentOpen());
    }

    void lowestFreeSlotWins_data()
    {
        QTest::addColumn<int>("size");          // table size before
        QTest::addColumn<QList<int>>("freed");  // slots closed
        QTest::addColumn<QList<int>>("handed"); // what the next allocations return
        QTest::addColumn<int>("finalSize");
        QTest::newRow("grow by one") << 1 << QList<int>{} << QList<int>{2, 3} << 3;
        QTest::newRow("reuse middle") << 3 << QList<int>{2} << QList<int>{2} << 3;
        QTest::newRow("1 and 3 free") << 3 << QList<int>{1, 3} << QList<int>{1, 3, 4} << 4;
    }

    void lowestFreeSlotWins()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, freed);
        QFETCH(QList<int>, handed);
        QFETCH(int, finalSize);
        while (DocumentsUpperBound() < size)
            AllocateDocumentSlot();
        for (int s : freed) {
            DocumentStates[s].Modified = VbTrue;
            DocumentStates[s].Free = VbTrue;
        }
        for (int expected : handed) {
            const int got = AllocateDocumentSlot();
            QCOMPARE(got, expected);
            QCOMPARE(DocumentStates[got].Free, VbFalse);
            QCOMPARE(DocumentStates[got].Modified, VbFalse); // a reused slot starts clean
        }
        QCOMPARE(DocumentsUpperBound(), finalSize);
        QCOMPARE(DocumentStates.size(), Documents.size());
    }

    void anyDocumentOpenFollowsFree()
    {
        DocumentStates[1].Free = VbTrue;
        QVERIFY(!AnyDocumentOpen());
        QCOMPARE(AllocateDocumentSlot(), 1);
        QVERIFY(AnyDocumentOpen());
    }

    void tagNamesTheRecord()
    {
        while (DocumentsUpperBound() < 12)
            AllocateDocumentSlot();
        // The tag is the slot number as text. 13 lies past the end and an empty tag holds no
        // number, so both give a null pointer.
        QCOMPARE(DocumentStateForTag("12"), &DocumentStates[12]);
        QCOMPARE(DocumentStateForTag("13"), nullptr);
        QCOMPARE(DocumentStateForTag(""), nullptr);
    }

    void fullTableSaysSoInsteadOfGrowing()
    {
        while (DocumentsUpperBound() < DocumentTable::MaxSlots)
            AllocateDocumentSlot();
        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::Ok);
        // 0 is no slot number, so a caller can tell the refusal from a slot.
        QCOMPARE(AllocateDocumentSlot(), 0);
        QCOMPARE(DocumentsUpperBound(), DocumentTable::MaxSlots);
        QVERIFY(answers.lastQuestion().text.contains("32767"));
        // A freed slot is handed out again without a message.
        DocumentStates[500].Free = VbTrue;
        QCOMPARE(AllocateDocumentSlot(), 500);
    }
};

QTEST_GUILESS_MAIN(tst_documenttable)
#include "tst_documenttable.moc"
